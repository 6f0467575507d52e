#include "maintenance/backup_store.h"

#include <algorithm>

#include "common/text.h"
#include "common/utf8.h"

bool is_coreldraw_version_folder(std::u16string_view name) {
    // FindFirstFileW matches its pattern without regard to case; so does this.
    return starts_with_ignoring_case(name, u"CorelDRAW Graphics Suite ") && name.find(u'_') == std::u16string_view::npos;
}

std::u16string coreldraw_version_tag(std::u16string_view folder_name) {
    const size_t space = folder_name.rfind(u' ');
    return std::u16string(space == std::u16string_view::npos ? folder_name : folder_name.substr(space + 1));
}

std::u16string backup_run_folder_name(std::u16string_view timestamp, std::u16string_view version_tag) {
    return std::u16string(timestamp) + u"_" + std::u16string(version_tag);
}

std::string format_manifest(const std::vector<std::u16string>& lines) {
    std::string out = "\xEF\xBB\xBF";
    for (const std::u16string& line : lines) out += wide_to_utf8(line) + "\r\n";
    return out;
}

std::vector<std::u16string> parse_manifest(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<std::u16string> lines;
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        lines.push_back(utf8_to_wide(line));
    }
    return lines;
}

std::vector<std::u16string> newest_first(std::vector<std::u16string> names) {
    std::erase_if(names, [](const std::u16string& n) { return n.empty() || n[0] == u'.'; });
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

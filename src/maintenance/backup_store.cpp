#include "maintenance/backup_store.h"

#include <algorithm>
#include <ctime>

#include "common/text.h"
#include "slim/slim_text.h"

std::u16string make_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &local);
    return ascii_to_u16(std::string_view(buffer, n));
}

namespace {

char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

}  // namespace

bool is_coreldraw_version_folder(std::u16string_view name) {
    // FindFirstFileW matches its pattern without regard to case; so does this.
    constexpr std::u16string_view prefix = u"CorelDRAW Graphics Suite ";
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ascii_upper(name[i]) != ascii_upper(prefix[i])) return false;
    return name.find(u'_') == std::u16string_view::npos;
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
    for (const std::u16string& line : lines) out += encode_utf8(line) + "\r\n";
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
        lines.push_back(decode_utf8_lossy(line));
    }
    return lines;
}

std::vector<std::u16string> newest_first(std::vector<std::u16string> names) {
    std::erase_if(names, [](const std::u16string& n) { return n.empty() || n[0] == u'.'; });
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

#if !defined(_WIN32)
// POSIX version for the native build; Windows uses backup_store_win32.cpp.
#include <sys/stat.h>

#include <cerrno>

bool ensure_directory(std::u16string_view path) {
    if (path.empty()) return false;
    const std::string p = encode_utf8(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) return true;
    const size_t slash = path.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos && slash >= 1) ensure_directory(path.substr(0, slash));
    return ::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST;
}
#endif

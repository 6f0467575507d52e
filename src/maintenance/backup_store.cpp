/*
 * Turns version folder names into backup run names, groups those names back into Cleans, and
 * converts manifests and paths between stored and working forms. It works on strings alone and
 * touches no disk. The naming functions depend on one another: a version folder with an underscore
 * is refused, so its tag holds none, and cutting a run name at its last underscore gives back the
 * clean id that went in. Path normalization gives Restore one spelling to compare, whatever
 * separators or dots a manifest line used.
 */
#include "maintenance/backup_store.h"

#include <algorithm>
#include <map>
#include <tuple>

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

std::u16string backup_run_folder_name(std::u16string_view clean_id, std::u16string_view version_tag) {
    return std::u16string(clean_id) + u"_" + std::u16string(version_tag);
}

std::u16string clean_id_of(std::u16string_view run_name) {
    const size_t cut = run_name.rfind(u'_');
    return std::u16string(cut == std::u16string_view::npos ? run_name : run_name.substr(0, cut));
}

std::u16string fresh_clean_id(std::u16string_view timestamp, const std::vector<std::u16string>& run_names) {
    const auto taken = [&](const std::u16string& id) {
        return std::any_of(run_names.begin(), run_names.end(),
                           [&](const std::u16string& name) { return clean_id_of(name) == id; });
    };
    std::u16string id(timestamp);
    // With runs T_2023 and T-2_2023 present, both T and T-2 are taken, so the loop stops at T-3.
    for (uint64_t n = 2; taken(id); ++n) id = std::u16string(timestamp) + u"-" + u16_decimal_unsigned(n);
    return id;
}

namespace {

// How clean ids sort: by their timestamp, then by the number after "-" (none counts as 1).
std::tuple<std::u16string_view, uint64_t> clean_order(std::u16string_view id) {
    const size_t dash = id.rfind(u'-');
    // Only one to nine digits after the dash count as a number, so n cannot overflow; the length
    // compared with 10 includes the dash itself. Any other ending leaves the whole id as the
    // timestamp, with number 1.
    if (dash == std::u16string_view::npos || dash + 1 == id.size() || id.size() - dash > 10) return {id, 1};
    uint64_t n = 0;
    for (char16_t c : id.substr(dash + 1)) {
        if (c < u'0' || c > u'9') return {id, 1};
        n = n * 10 + (c - u'0');
    }
    return {id.substr(0, dash), n};
}

}  // namespace

std::vector<BackupClean> cleans_newest_first(std::vector<std::u16string> run_names) {
    std::erase_if(run_names, [](const std::u16string& n) { return n.empty() || n[0] == u'.'; });
    // Sorting before grouping leaves each Clean's runs in name order, since they are appended to
    // their group in this order.
    std::sort(run_names.begin(), run_names.end());
    std::map<std::u16string, std::vector<std::u16string>> runs_by_id;
    for (std::u16string& name : run_names) runs_by_id[clean_id_of(name)].push_back(std::move(name));
    std::vector<BackupClean> cleans;
    for (auto& [id, runs] : runs_by_id) cleans.push_back({id, std::move(runs)});
    // As plain text "T-10" sorts below "T-2"; clean_order compares 10 with 2 and so puts T-10
    // first, as the newer Clean.
    std::sort(cleans.begin(), cleans.end(),
              [](const BackupClean& a, const BackupClean& b) { return clean_order(a.id) > clean_order(b.id); });
    return cleans;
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
        // "a\r\n\r\nb" gives "a", "" and "b". Text after the last line feed is a line of its own,
        // but a file that ends in a line feed gets no extra empty line.
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        lines.push_back(utf8_to_wide(line));
    }
    return lines;
}

namespace {

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string normalized_path(std::u16string_view path) {
    std::u16string p(path);
    std::replace(p.begin(), p.end(), u'/', u'\\');
    // The UNC form is tested first because the general "\\?\" prefix matches it too. Its 8
    // characters become the two that open a share: \\?\UNC\srv\data becomes \\srv\data.
    if (starts_with_ignoring_case(p, u"\\\\?\\UNC\\")) p = u"\\\\" + p.substr(8);
    else if (starts_with_ignoring_case(p, u"\\\\?\\") || starts_with_ignoring_case(p, u"\\\\.\\")) p = p.substr(4);

    // The root, "X:" of a drive or "\\server\share" of a share, then its folders.
    const auto is_name = [](std::u16string_view s) { return !s.empty() && s != u"." && s != u".."; };
    std::u16string root;
    size_t folders_at = 0;
    // The backslash after the colon is required: "C:work" is relative to the drive's current
    // folder, so it ends in the empty result below.
    if (p.size() >= 3 && is_drive_letter(p[0]) && p[1] == u':' && p[2] == u'\\') {
        root = p.substr(0, 2);
        folders_at = 3;
    } else if (p.size() > 2 && p[0] == u'\\' && p[1] == u'\\') {
        const size_t server_end = p.find(u'\\', 2);
        if (server_end == std::u16string::npos) return {};
        // A share with no folders after it has no further separator; min turns npos into the end
        // of the text.
        const size_t share_end = std::min(p.find(u'\\', server_end + 1), p.size());
        const std::u16string_view server = std::u16string_view(p).substr(2, server_end - 2);
        const std::u16string_view share = std::u16string_view(p).substr(server_end + 1, share_end - server_end - 1);
        if (!is_name(server) || !is_name(share)) return {};
        root = u"\\\\" + std::u16string(server) + u"\\" + std::u16string(share);
        folders_at = share_end;
    } else {
        return {};
    }

    std::vector<std::u16string_view> folders;
    const std::u16string_view rest = std::u16string_view(p).substr(std::min(folders_at, p.size()));
    // C:\a\.\b\..\\c collects a, skips ".", collects b, drops it at "..", skips the empty part and
    // collects c, giving C:\a\c.
    for (size_t start = 0; start < rest.size();) {
        const size_t end = std::min(rest.find(u'\\', start), rest.size());
        const std::u16string_view part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == u".") continue;
        if (part != u"..") {
            folders.push_back(part);
        } else if (folders.empty()) {
            return {};   // above the root
        } else {
            folders.pop_back();
        }
    }
    // The root keeps its backslash because a bare "C:" would mean the drive's current folder.
    if (folders.empty()) return root + u"\\";
    for (std::u16string_view part : folders) root += u"\\" + std::u16string(part);
    return root;
}

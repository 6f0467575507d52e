/*
 * Does the text and ordering work for optimising the settings: it builds the key path, the backup
 * file name and the export command, picks and sorts the version keys, and turns outcomes into
 * report lines. It works on its arguments alone and touches neither registry nor disk. Sorting
 * parses names as numbers without checking them, so the name filter has to run first.
 */
#include "maintenance/settings_optimizer.h"

#include <algorithm>
#include <tuple>

#include "common/text.h"

namespace {

std::u16string quoted(std::u16string_view s) { return u"\"" + std::u16string(s) + u"\""; }

}  // namespace

std::u16string settings_key_path(std::u16string_view version) {
    return std::u16string(kCorelDrawKeyPath) + u"\\" + std::u16string(version);
}

namespace {

bool all_digits(std::u16string_view s) {
    // Nine digits at most keep number_of far from overflow: the largest value is 999999999.
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

uint64_t number_of(std::u16string_view digits) {
    uint64_t n = 0;
    for (char16_t c : digits) n = n * 10 + (c - u'0');
    return n;
}

std::tuple<uint64_t, uint64_t> version_order(std::u16string_view name) {
    // Needs a name with a dot, which the filter guarantees; "24.0" becomes (24, 0).
    const size_t dot = name.find(u'.');
    return {number_of(name.substr(0, dot)), number_of(name.substr(dot + 1))};
}

}  // namespace

bool is_settings_version_key(std::u16string_view name) {
    const size_t dot = name.find(u'.');
    // The split is at the first dot, so "24.0.1" leaves "0.1" behind it and is refused.
    return dot != std::u16string_view::npos && all_digits(name.substr(0, dot)) && all_digits(name.substr(dot + 1));
}

std::vector<std::u16string> settings_versions_in_order(std::vector<std::u16string> names) {
    std::erase_if(names, [](const std::u16string& n) { return !is_settings_version_key(n); });
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        // The name itself settles ties: "24.0" and "24.00" both parse to (24, 0).
        return std::tuple(version_order(a), a) < std::tuple(version_order(b), b);
    });
    return names;
}

std::u16string settings_backup_file(std::u16string_view app_data, std::u16string_view timestamp,
                                    std::u16string_view version, unsigned n) {
    return std::u16string(app_data) + u"\\regbackup\\settings_" + std::u16string(timestamp) + u"_" +
           std::u16string(version) + (n > 1 ? u"-" + u16_decimal_unsigned(n) : u"") + u".reg";
}

std::u16string reg_export_command_line(std::u16string_view reg_exe, std::u16string_view version,
                                       std::u16string_view backup_file) {
    // /y makes reg.exe overwrite without asking; its window is hidden, so nobody could answer a
    // prompt.
    return quoted(reg_exe) + u" export " + quoted(u"HKCU\\" + settings_key_path(version)) + u" " + quoted(backup_file) +
           u" /y";
}

std::u16string undo_adjusted_text(unsigned previous) {
    return u"Undo levels " + u16_decimal_unsigned(previous) + u" -> " + u16_decimal_unsigned(kUndoLevels);
}

std::vector<ReportLine> settings_report_lines(const std::vector<VersionSettings>& versions) {
    if (versions.empty()) return {{std::u16string(kNoSettingsLine), LineTone::Warning}};
    std::vector<ReportLine> lines;
    bool adjusted = false;
    for (const auto& [version, r] : versions) {
        lines.push_back({u"[Settings] CorelDRAW " + version, LineTone::Heading});
        if (!r.ok) {
            lines.push_back({u"[Settings] " + r.error, LineTone::Error});
            continue;
        }
        // One version that succeeded is enough for the restart hint, which comes once, after all
        // versions.
        adjusted = true;
        lines.push_back({u"[Settings] Registry backup: " + r.backup_file});
        for (const std::u16string& a : r.adjusted) lines.push_back({u"    Adjusted " + a});
    }
    if (adjusted) lines.push_back({u"[Settings] Restart CDR to take effect."});
    return lines;
}

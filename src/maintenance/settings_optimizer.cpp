#include "maintenance/settings_optimizer.h"

#include "common/text.h"

namespace {

std::u16string quoted(std::u16string_view s) { return u"\"" + std::u16string(s) + u"\""; }

}  // namespace

std::u16string settings_key_path(std::u16string_view version) {
    return u"Software\\Corel\\CorelDRAW\\" + std::u16string(version);
}

std::u16string settings_backup_file(std::u16string_view app_data, std::u16string_view timestamp) {
    return std::u16string(app_data) + u"\\regbackup\\settings_" + std::u16string(timestamp) + u".reg";
}

std::u16string reg_export_command_line(std::u16string_view reg_exe, std::u16string_view version,
                                       std::u16string_view backup_file) {
    return quoted(reg_exe) + u" export " + quoted(u"HKCU\\" + settings_key_path(version)) + u" " + quoted(backup_file) +
           u" /y";
}

std::u16string undo_adjusted_text(unsigned previous) {
    return u"Undo levels " + u16_decimal_unsigned(previous) + u" -> " + u16_decimal_unsigned(kUndoLevels);
}

std::vector<ReportLine> settings_report_lines(const SettingsResult& r) {
    if (!r.ok) return {{u"[Settings] " + r.error, LineTone::Error}};
    std::vector<ReportLine> lines{{u"[Settings] Registry backup: " + r.backup_file}};
    for (const std::u16string& a : r.adjusted) lines.push_back({u"    Adjusted " + a});
    lines.push_back({u"[Settings] Restart CDR to take effect."});
    return lines;
}

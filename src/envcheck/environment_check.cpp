#include "envcheck/environment_check.h"

#include "common/text.h"
#include "report/report_log.h"

namespace {

bool starts_with(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

constexpr uint64_t kEightGiB = 8ull * 1024 * 1024 * 1024;

}  // namespace

bool is_virtual_printer_name(std::u16string_view name) { return name.find(u"Print to PDF") != name.npos; }

PrinterInfo printer_info_from(std::u16string default_name, const std::vector<PrinterEntry>& printers) {
    PrinterInfo info;
    info.name = std::move(default_name);
    if (info.name.empty()) return info;
    for (const PrinterEntry& p : printers) {
        if (p.name != info.name) continue;
        info.is_network = starts_with(p.port, u"\\\\") || starts_with(p.port, u"IP_") ||
                          (p.attributes & kPrinterAttributeNetwork) != 0;
        info.is_offline = (p.status & kPrinterStatusOffline) != 0 || (p.attributes & kPrinterAttributeWorkOffline) != 0;
        break;
    }
    info.is_virtual = is_virtual_printer_name(info.name);
    return info;
}

uint32_t gdi_quota_from_value(bool found, uint32_t type, uint32_t data) {
    constexpr uint32_t kRegDword = 4;
    return found && type == kRegDword ? data : kDefaultGdiQuota;
}

EnvReport grade_environment(const PrinterInfo& printer, uint32_t font_count, uint32_t gdi_quota,
                            uint64_t total_physical_bytes) {
    EnvReport r;
    r.printer = printer;
    r.font_count = font_count;
    r.gdi_quota = gdi_quota;

    if (printer.name.empty()) {
        r.items.push_back({u"Default printer", u"none set", EnvLevel::Warn,
                           u"No default printer is set. Printing and print preview in CDR need one; set a default "
                           u"printer in the Windows printer settings (Microsoft Print to PDF will do)."});
    } else {
        EnvItem item{u"Default printer", printer.name, EnvLevel::Ok, {}};
        if (printer.is_network || printer.is_offline) {
            item.level = EnvLevel::HighRisk;
            item.advice =
                u"Your default printer is a network printer or offline - the No.1 cause of slow startup and random "
                u"freezes. Temporarily switch to Microsoft Print to PDF via the Fix tab.";
        } else if (printer.is_virtual) {
            item.value += u" (virtual printer - best practice)";
        }
        r.items.push_back(std::move(item));
    }

    EnvItem fonts{u"Installed fonts", u16_decimal_unsigned(font_count) + u" fonts", EnvLevel::Ok, {}};
    if (font_count > 1500) {
        fonts.level = EnvLevel::HighRisk;
        fonts.advice = u"Too many fonts significantly slow down CDR startup and text operations. Uninstall unused fonts.";
    } else if (font_count > 800) {
        fonts.level = EnvLevel::Warn;
        fonts.advice = u"Font count is on the high side; consider trimming if startup feels slow.";
    }
    r.items.push_back(std::move(fonts));

    EnvItem gdi{u"GDI handle quota", u16_decimal_unsigned(gdi_quota), EnvLevel::Ok, {}};
    if (gdi_quota <= 10000) {
        gdi.level = EnvLevel::Warn;
        gdi.advice =
            u"Large documents can hit this ceiling (watch it on the Dashboard). Advanced users may raise the registry "
            u"value GDIProcessHandleQuota to 20000 and reboot.";
    }
    r.items.push_back(std::move(gdi));

    EnvItem memory{u"Physical memory", u16_decimal_unsigned(total_physical_bytes / 1048576) + u" MB", EnvLevel::Ok, {}};
    if (total_physical_bytes < kEightGiB) {
        memory.level = EnvLevel::Warn;
        memory.advice = u"CDR 2020+ recommends 16GB+ RAM; below 8GB large documents cause heavy paging and freezes.";
    }
    r.items.push_back(std::move(memory));
    return r;
}

namespace {

struct LevelLook {
    const char16_t* tag;
    LineTone tone;
};

LevelLook look_of(EnvLevel level) {
    switch (level) {
        case EnvLevel::Warn: return {u"[WARN]", LineTone::Warning};
        case EnvLevel::HighRisk: return {u"[HIGH RISK]", LineTone::Error};
        case EnvLevel::Ok: break;
    }
    return {u"[OK]", LineTone::Ok};
}

}  // namespace

std::vector<ReportLine> environment_report_lines(const EnvReport& report) {
    std::vector<ReportLine> lines;
    lines.push_back({u"===== Environment Check =====", LineTone::Heading});
    for (const EnvItem& item : report.items) {
        const LevelLook look = look_of(item.level);
        lines.push_back({look.tag + (u" " + item.name) + u": " + item.value, look.tone});
        if (!item.advice.empty()) lines.push_back({u"    -> " + item.advice});
    }
    lines.push_back({u""});
    return lines;
}

void append_environment_report(const EnvReport& report) { append_report_lines(environment_report_lines(report)); }

// The environment check: the default printer, the font count, the GDI handle quota and the
// physical memory, each graded OK / WARN / HIGH RISK, and the report block they make.
// The Win32 side only gathers the facts; everything decided from them is here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_log.h"

struct PrinterInfo {
    std::u16string name;        // empty: no default printer, or it could not be read
    bool is_network = false;
    bool is_offline = false;
    bool is_virtual = false;    // the name contains "Print to PDF"
};

// An item's grade, shown as its tag: [OK], [WARN] or [HIGH RISK].
enum class EnvLevel { Ok, Warn, HighRisk };

struct EnvItem {
    std::u16string name;
    std::u16string value;
    EnvLevel level = EnvLevel::Ok;
    std::u16string advice;      // empty: nothing to say
};

struct EnvReport {
    std::vector<EnvItem> items;   // printer (a warning when there is none), fonts, GDI quota, memory
    PrinterInfo printer;
    uint32_t gdi_quota = 10000;
    uint32_t font_count = 0;
};

// One printer as the spooler enumerates it (PRINTER_INFO_2).
struct PrinterEntry {
    std::u16string name;
    std::u16string port;          // empty when the spooler gave none
    uint32_t attributes = 0;
    uint32_t status = 0;
};

constexpr uint32_t kPrinterAttributeNetwork = 0x10;
constexpr uint32_t kPrinterAttributeWorkOffline = 0x400;
constexpr uint32_t kPrinterStatusOffline = 0x80;
constexpr uint32_t kDefaultGdiQuota = 10000;

bool is_virtual_printer_name(std::u16string_view name);

// The default printer's flags from its name and the enumerated printers. The name must match
// exactly (case included); an unmatched name keeps both flags false.
PrinterInfo printer_info_from(std::u16string default_name, const std::vector<PrinterEntry>& printers);

// GDIProcessHandleQuota as read from the registry: only a REG_DWORD (type 4) counts.
uint32_t gdi_quota_from_value(bool found, uint32_t type, uint32_t data);

// Grades the gathered facts into the items of a report.
EnvReport grade_environment(const PrinterInfo& printer, uint32_t font_count, uint32_t gdi_quota,
                            uint64_t total_physical_bytes);

// The report block: heading, a line per item (and its advice line), one empty line.
std::vector<ReportLine> environment_report_lines(const EnvReport& report);

// Appends the block to the report log.
void append_environment_report(const EnvReport& report);

// The facts of the environment check as Windows tells them, and the command behind the
// Check Now button.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "envcheck/environment_check.h"

std::u16string default_printer_name();       // empty when there is none
std::vector<PrinterEntry> enumerate_printers();   // local printers and connections
PrinterInfo query_default_printer();
uint32_t registered_font_count();        // values of HKLM\...\Fonts; 0 when unreadable
uint32_t gdi_process_handle_quota();     // 10000 unless a REG_DWORD says otherwise
uint64_t total_physical_memory();        // 0 when GlobalMemoryStatusEx fails
EnvReport run_environment_check();
void environment_check_action();   // command 501

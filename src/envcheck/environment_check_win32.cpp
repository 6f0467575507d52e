#include "envcheck/environment_check_win32.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

#include "common/win32_handles.h"
#include "common/win32_text.h"

std::u16string default_printer_name() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetDefaultPrinterW(name, &size)) return {};
    name[255] = 0;
    return from_wide(name);
}

std::vector<PrinterEntry> enumerate_printers() {
    std::vector<PrinterEntry> printers;
    constexpr DWORD kFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    EnumPrintersW(kFlags, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed > 0) {
        // PRINTER_INFO_2W holds pointers: keep the buffer aligned for them.
        std::vector<PRINTER_INFO_2W> buffer(needed / sizeof(PRINTER_INFO_2W) + 1);
        DWORD bytes = DWORD(buffer.size() * sizeof(PRINTER_INFO_2W));
        count = 0;
        if (EnumPrintersW(kFlags, nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()), bytes, &needed, &count)) {
            for (DWORD i = 0; i < count; ++i) {
                const PRINTER_INFO_2W& p = buffer[i];
                printers.push_back({from_wide(p.pPrinterName), from_wide(p.pPortName), p.Attributes, p.Status});
            }
        }
    }
    return printers;
}

PrinterInfo query_default_printer() {
    std::u16string name = default_printer_name();
    if (name.empty()) return {};
    return printer_info_from(std::move(name), enumerate_printers());
}

uint32_t registered_font_count() {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ,
                      key.receive()) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        values = 0;
    return values;
}

uint32_t gdi_process_handle_quota() {
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, KEY_READ,
                      key.receive()) != ERROR_SUCCESS)
        return kDefaultGdiQuota;
    DWORD data = 0, type = 0, size = sizeof(data);
    const LONG rc =
        RegQueryValueExW(key.get(), L"GDIProcessHandleQuota", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    return gdi_quota_from_value(rc == ERROR_SUCCESS, type, data);
}

uint64_t total_physical_memory() {
    static_assert(sizeof(MEMORYSTATUSEX) == 64);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

EnvReport run_environment_check() {
    PrinterInfo printer = query_default_printer();
    return grade_environment(printer, registered_font_count(), gdi_process_handle_quota(), total_physical_memory());
}

void environment_check_action() { append_environment_report(run_environment_check()); }

#include "diagnosis/hang_seconds_win32.h"

#include <windows.h>

#include <cstring>

#include "common/win32_text.h"
#include "diagnosis/hang_watch.h"

uint32_t read_hang_seconds() {
    // Room for any number worth reading; a longer text is no number of seconds anyway.
    wchar_t buffer[64] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(wchar_t);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tovrin", L"HangSeconds",
                                        RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, buffer, &size);
    if (status != ERROR_SUCCESS) return kDefaultHangSeconds;
    if (type == REG_DWORD) {
        DWORD seconds = 0;
        memcpy(&seconds, buffer, sizeof(seconds));
        return clamp_hang_seconds(seconds);
    }
    return hang_seconds_from_text(from_wide(buffer));   // RegGetValueW ends a REG_SZ with a null
}

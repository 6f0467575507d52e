/*
 * Asks the shell for the roaming folder and appends Tovrin's; a failed lookup gives empty text.
 */
#include "maintenance/app_data_win32.h"

#include <windows.h>
#include <shlobj.h>

#include "common/win32_text.h"

std::u16string app_data_dir() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder))) return {};
    return from_wide(folder) + u"\\Tovrin";
}

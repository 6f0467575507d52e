#include <windows.h>
#include <shlobj.h>

#include "common/win32_text.h"
#include "maintenance/app_data_win32.h"

std::u16string app_data_dir() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path))) return {};
    return from_wide(path) + u"\\Tovrin";
}

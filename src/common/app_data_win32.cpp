#include "common/app_data_win32.h"

#include <windows.h>
#include <shlobj.h>

#include "common/win32_text.h"

std::u16string roaming_app_data() {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return from_wide(folder);
}

std::u16string app_data_dir() {
    const std::u16string roaming = roaming_app_data();
    return roaming.empty() ? roaming : roaming + u"\\Tovrin";
}

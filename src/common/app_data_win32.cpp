/*
 * Asks the shell for the user's application-data folders and derives the program's own folder from
 * the roaming one.
 */
#include "common/app_data_win32.h"

#include <windows.h>
#include <shlobj.h>

#include "common/win32_text.h"

namespace {

std::u16string shell_folder(int csidl) {
    // SHGetFolderPathW takes no length and expects room for MAX_PATH characters.
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return from_wide(folder);
}

}  // namespace

std::u16string roaming_app_data() { return shell_folder(CSIDL_APPDATA); }

std::u16string local_app_data() { return shell_folder(CSIDL_LOCAL_APPDATA); }

std::u16string app_data_dir() {
    const std::u16string roaming = roaming_app_data();
    // Empty is passed on, since the suffix alone would name a folder at the root of the current
    // drive.
    return roaming.empty() ? roaming : roaming + u"\\Tovrin";
}

#include <windows.h>
#include <shlwapi.h>

#include "common/win32_text.h"
#include "maintenance/backup_store.h"

bool ensure_directory(std::u16string_view path) {
    if (path.empty()) return false;
    const std::wstring wide = to_wide(path);
    if (PathFileExistsW(wide.c_str())) return true;
    const size_t slash = path.find_last_of(u"\\/");
    // Index 2 or less is a drive root such as C:\, which is never created.
    if (slash != std::u16string_view::npos && slash >= 3) ensure_directory(path.substr(0, slash));
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

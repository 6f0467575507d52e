/*
 * Creates folders and writes files whole. write_whole_file writes straight into the target, so a
 * failure can leave it cut short; replace_whole_file writes a temporary file first and renames it
 * over the target only when every step succeeded.
 */
#include "common/file_system_win32.h"

#include <windows.h>
#include <shlwapi.h>

#include "common/text.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"

bool ensure_directory(std::u16string_view path) {
    if (path.empty()) return false;
    const std::wstring wide = to_wide(path);
    if (PathFileExistsW(wide.c_str())) return true;
    // For C:\a\b the last slash is at 4, so C:\a is created first; its own slash is at 2 and the
    // recursion ends. The parent's result is not needed, as CreateDirectoryW fails without a
    // parent.
    const size_t slash = path.find_last_of(u"\\/");
    // Index 2 or less is a drive root such as C:\, which is never created.
    if (slash != std::u16string_view::npos && slash >= 3) ensure_directory(path.substr(0, slash));
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    // Another thread or process may have created it since the check above.
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

bool path_exists(std::u16string_view path) { return PathFileExistsW(to_wide(path).c_str()) != FALSE; }

bool write_whole_file(std::u16string_view path, std::string_view bytes) {
    Handle f(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    DWORD written = 0;
    bool ok = WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    // The call stands left of && so that it runs even after a failed write; the close below does
    // likewise.
    ok = FlushFileBuffers(f.get()) && ok;
    return f.close() && ok;
}

bool replace_whole_file(std::u16string_view path, std::string_view bytes) {
    // A name of our own beside the file: two writers at once each get one.
    std::wstring temp;
    Handle f;
    for (unsigned n = 0; n < 100 && !f; ++n) {
        temp = to_wide(std::u16string(path) + u".tmp" + u16_decimal_unsigned(n));
        f.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Only a taken name, .tmp0 to .tmp99, is worth another try; any other error would recur.
        if (!f && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!f) return false;
    DWORD written = 0;
    bool ok = WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    ok = FlushFileBuffers(f.get()) && ok;
    // Closed before the move, because the handle shares nothing and would block the rename.
    ok = f.close() && ok;
    ok = ok && MoveFileExW(temp.c_str(), to_wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // Frees the temporary name again; the target has not been replaced.
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

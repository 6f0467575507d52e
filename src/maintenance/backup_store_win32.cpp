/*
 * Carries out the disk operations of cleanup and Restore: finding version folders, moving a
 * folder, spotting links, adding up sizes and storing manifests. The rules for names and manifest
 * text stay in backup_store.cpp; here text is converted to wide characters for the Windows calls.
 * Failures come back as false, 0 or an empty list, and a path that cannot be queried counts as no
 * link.
 */
#include "maintenance/backup_store_win32.h"

#include <windows.h>

#include <algorithm>

#include "common/app_data_win32.h"
#include "common/file_system_win32.h"
#include "common/text.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"
#include "maintenance/backup_store.h"

std::vector<std::u16string> list_coreldraw_versions() {
    std::vector<std::u16string> versions;
    const std::u16string appdata = roaming_app_data();
    if (appdata.empty()) return versions;
    const std::wstring pattern = to_wide(appdata + u"\\Corel\\CorelDRAW Graphics Suite *");
    WIN32_FIND_DATAW data{};
    FindHandle find(FindFirstFileW(pattern.c_str(), &data));
    if (!find) return versions;
    do {
        const std::u16string name = from_wide(data.cFileName);
        // The search pattern also matches plain files and renamed copies with an underscore, so
        // both are filtered out here.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_coreldraw_version_folder(name))
            versions.push_back(name);
    } while (FindNextFileW(find.get(), &data));
    return versions;
}

bool move_to_path(std::u16string_view source, std::u16string_view target, std::u16string& error) {
    const size_t slash = target.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos && !ensure_directory(target.substr(0, slash))) {
        error = u"Failed to create backup parent directory";
        return false;
    }
    // With neither the copy nor the replace flag set, this is a rename within one volume. The
    // cleanup relies on that: a folder arrives whole or stays where it was.
    if (MoveFileExW(to_wide(source).c_str(), to_wide(target).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = GetLastError();
    // The empty error is a signal, not a lack of information: cleanup_move_failed_skip words it as
    // "in use".
    if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) error.clear();
    else error = u"Move failed code=" + u16_decimal_unsigned(code);
    return false;
}

bool passes_through_link(std::u16string_view base, std::u16string_view below) {
    const auto is_link = [](const std::u16string& path) {
        const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    std::u16string path(base);
    if (is_link(path)) return true;
    // For below "V\Draw\PreviewCache" this tests base\V, base\V\Draw and base\V\Draw\PreviewCache
    // in turn. Testing the last path alone would miss a link higher up, since Windows follows it
    // silently.
    for (size_t start = 0; start < below.size();) {
        const size_t end = std::min(below.find(u'\\', start), below.size());
        if (end > start) {
            path += u"\\" + std::u16string(below.substr(start, end - start));
            if (is_link(path)) return true;
        }
        start = end + 1;
    }
    return false;
}

uint64_t directory_size(std::u16string_view folder) {
    const std::u16string base(folder);
    WIN32_FIND_DATAW data{};
    FindHandle find(FindFirstFileW(to_wide(base + u"\\*").c_str(), &data));
    // A subfolder that cannot be listed adds 0, so the total can be lower than the real size.
    if (!find) return 0;
    uint64_t total = 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A junction or symbolic link is not followed: what it points at is not moved.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                total += directory_size(base + u"\\" + from_wide(name));
        } else {
            // Windows splits the size into two 32-bit halves: high 1 and low 0 mean 4294967296
            // bytes. The cast must come before the shift, which would not fit 32 bits.
            total += (uint64_t(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
        }
    } while (FindNextFileW(find.get(), &data));
    return total;
}

bool write_manifest_file(std::u16string_view path, const std::vector<std::u16string>& lines) {
    return write_whole_file(path, format_manifest(lines));
}

bool read_manifest_file(std::u16string_view path, std::vector<std::u16string>& lines) {
    Handle f(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    // The caller's lines stay as they were when the file cannot be opened.
    if (!f) return false;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // A manifest holds a path per cache target; anything past 1 MiB is not one.
    while (bytes.size() < (1u << 20) && ReadFile(f.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    lines = parse_manifest(bytes);
    return true;
}

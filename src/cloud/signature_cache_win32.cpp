#include <windows.h>
#include <shlwapi.h>

#include "cloud/signature_cache_win32.h"
#include "cloud/signature_db.h"
#include "common/win32_text.h"
#include "maintenance/app_data_win32.h"

namespace {

// Creates a folder and its missing parents; drive roots are never created.
bool ensure_directory(const std::wstring& path) {
    if (path.empty()) return false;
    if (PathFileExistsW(path.c_str())) return true;
    size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash >= 3) ensure_directory(path.substr(0, slash));
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::u16string signature_cache_path() { return app_data_dir() + u"\\signatures.cache.json"; }

std::string read_file_bytes(const std::u16string& path) {
    HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && uint64_t(size.QuadPart) <= kMaxSignatureBytes) {
        bytes.resize(size_t(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr)) read = 0;
        bytes.resize(read);
    }
    CloseHandle(file);
    return bytes;
}

bool write_cache_file(const std::u16string& path, const std::string& bytes) {
    if (!ensure_directory(to_wide(app_data_dir()))) return false;
    HANDLE file = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

SignatureLoadResult load_signature_cache(SignatureDb& db) {
    return load_signature_bytes(db, read_file_bytes(signature_cache_path()));
}

/*
 * Reads and replaces the signature cache file and feeds its bytes to the signature database.
 * load_signature_cache takes the lock itself, while read_file_bytes and write_cache_file do not,
 * so their callers hold it.
 */
#include "cloud/signature_cache_win32.h"

#include <windows.h>

#include "cloud/signature_db.h"
#include "common/app_data_win32.h"
#include "common/file_system_win32.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"

std::u16string signature_cache_path() { return app_data_dir() + u"\\signatures.cache.json"; }

std::string read_file_bytes(const std::u16string& path) {
    Handle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 && uint64_t(size.QuadPart) <= kMaxSignatureBytes) {
        bytes.resize(size_t(size.QuadPart));
        DWORD read = 0;
        // A failed read counts as zero bytes, and the resize below trims a short one to what
        // arrived.
        if (!ReadFile(file.get(), bytes.data(), DWORD(bytes.size()), &read, nullptr)) read = 0;
        bytes.resize(read);
    }
    return bytes;
}

bool write_cache_file(const std::u16string& path, const std::string& bytes) {
    // Without an application-data folder the path is empty, ensure_directory refuses it and
    // nothing is written.
    return ensure_directory(app_data_dir()) && replace_whole_file(path, bytes);
}

std::mutex& signature_cache_lock() {
    static std::mutex lock;
    return lock;
}

// Must not be called with signature_cache_lock() held, as the mutex is not recursive. The lock
// covers only the file read; parsing and merging run after its release.
SignatureLoadResult load_signature_cache(SignatureDb& db) {
    std::string bytes;
    {
        // An open reader would make a writer's replacement fail.
        const std::lock_guard lock(signature_cache_lock());
        bytes = read_file_bytes(signature_cache_path());
    }
    return load_signature_bytes(db, bytes);
}

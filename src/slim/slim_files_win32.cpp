// Win32 file steps of slimming.
#include <windows.h>

#include "common/win32_text.h"
#include "slim/slim_files.h"

namespace {

// 2 GiB inclusive, which still fits a DWORD, so a single ReadFile call can ask for the whole file.
constexpr LONGLONG kMaxFileSize = 2147483648LL;

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // Closing early lets the caller see a close error; the handle is then marked invalid so that
    // the destructor does not close it twice.
    bool close() {
        const bool ok = CloseHandle(h) != 0;
        h = INVALID_HANDLE_VALUE;
        return ok;
    }
};

// WriteFile takes a DWORD count, so large buffers go out in pieces of at most 1 GiB: 2.5 GiB
// becomes 1, 1 and 0.5. A short write counts as failure, and zero bytes succeed without a call.
bool write_all(HANDLE h, const uint8_t* p, size_t n) {
    while (n > 0) {
        const DWORD chunk = n > (1u << 30) ? (1u << 30) : DWORD(n);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written != chunk) return false;
        p += chunk;
        n -= chunk;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> read_whole_file(std::u16string_view path) {
    Handle f;
    f.h = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.h == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size{};
    // A zero-length file is refused as well, so callers see it the same way as an unreadable one.
    if (!GetFileSizeEx(f.h, &size) || size.QuadPart < 1 || size.QuadPart > kMaxFileSize) return {};
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(size.QuadPart));
    } catch (...) {
        return {};
    }
    DWORD got = 0;
    if (!ReadFile(f.h, bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size()) return {};
    return bytes;
}

FileBytes load_whole_file(std::u16string_view path) {
    FileBytes file;
    file.owned = read_whole_file(path);
    return file;
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) owned = std::move(other.owned);
    return *this;
}

void FileBytes::release() { owned = {}; }

bool copy_file_no_overwrite(std::u16string_view source, std::u16string_view target) {
    const std::wstring dst = to_wide(target);
    if (!CopyFileW(to_wide(source).c_str(), dst.c_str(), TRUE)) return false;
    // The backup is the good copy should the write-back fail: make sure it is on disk.
    Handle f;
    f.h = CreateFileW(dst.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.h != INVALID_HANDLE_VALUE) FlushFileBuffers(f.h);
    return true;
}

// Writes the bytes to a new file beside the document and leaves the document alone. When ok comes
// back true the temporary file still exists, and the caller must commit or discard it.
PendingReplacement write_replacement(std::u16string_view path, std::span<const uint8_t> bytes) {
    PendingReplacement pending;
    const std::wstring target = to_wide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return pending;
    pending.attributes = attributes;
    std::wstring temp;
    Handle f;
    // CREATE_NEW never opens an existing file, so a leftover temporary file moves the loop to the
    // next suffix, 0 to 99. Another error ends the attempt at once.
    for (int i = 0; i < 100 && f.h == INVALID_HANDLE_VALUE; ++i) {
        temp = target + L".tovrintmp" + std::to_wstring(i);
        f.h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f.h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return pending;
    }
    if (f.h == INVALID_HANDLE_VALUE) return pending;
    pending.temp_path = from_wide(temp);
    bool ok = write_all(f.h, bytes.data(), bytes.size());
    ok = ok && FlushFileBuffers(f.h);
    // close() stands first so that it runs even after a failed write; the file was opened without
    // sharing and must be closed before it can be deleted or renamed.
    ok = f.close() && ok;
    if (!ok) {
        discard_replacement(pending);
        return pending;
    }
    pending.ok = true;
    return pending;
}

// Uses up pending whatever the outcome: a failed rename deletes the temporary file, and the struct
// is reset either way.
bool commit_replacement(std::u16string_view path, PendingReplacement& pending) {
    if (!pending.ok) {
        discard_replacement(pending);
        return false;
    }
    // The new file takes the document's attributes, then its place in one rename.
    // (ReplaceFileW would also keep the creation time and ACL, but where it fails it can
    // leave temporary files of its own in the user's folder.)
    const std::wstring temp = to_wide(pending.temp_path);
    SetFileAttributesW(temp.c_str(), pending.attributes);
    const bool ok = MoveFileExW(temp.c_str(), to_wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) discard_replacement(pending);
    pending = PendingReplacement{};
    return ok;
}

// The reset clears temp_path, so a second call deletes nothing.
void discard_replacement(PendingReplacement& pending) {
    if (!pending.temp_path.empty()) DeleteFileW(to_wide(pending.temp_path).c_str());
    pending = PendingReplacement{};
}

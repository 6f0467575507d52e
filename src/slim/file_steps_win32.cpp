// The file steps of slimming on Windows.
#include "slim/file_steps.h"

#include <windows.h>

#include "common/win32_handles.h"
#include "common/win32_text.h"

namespace {

constexpr LONGLONG kMaxFileSize = 2147483648LL;
// Reads and writes go in pieces of this size: while one call copies a piece, the system may
// hold the process's memory map locked, and another thread of Tovrin (the window's) that needs
// it waits as long as the call lasts.
constexpr DWORD kFilePiece = 4u << 20;

bool write_all(HANDLE h, const uint8_t* p, size_t n) {
    while (n > 0) {
        const DWORD chunk = n > kFilePiece ? kFilePiece : DWORD(n);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written != chunk) return false;
        p += chunk;
        n -= chunk;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> read_whole_file(std::u16string_view path) {
    Handle f(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return {};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f.get(), &size) || size.QuadPart < 1 || size.QuadPart > kMaxFileSize) return {};
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(size.QuadPart));
    } catch (...) {
        return {};
    }
    for (size_t at = 0; at < bytes.size();) {
        const DWORD piece = bytes.size() - at > kFilePiece ? kFilePiece : DWORD(bytes.size() - at);
        DWORD got = 0;
        if (!ReadFile(f.get(), bytes.data() + at, piece, &got, nullptr) || got != piece) return {};
        at += piece;
    }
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
    Handle f(CreateFileW(dst.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (f) FlushFileBuffers(f.get());
    return true;
}

bool link_file_no_overwrite(std::u16string_view source, std::u16string_view target) {
    const std::wstring src = to_wide(source);
    // Only a file that could be replaced afterwards, or else have its second name removed
    // again: not read-only, and held by no other program without sharing deletion.
    const DWORD attributes = GetFileAttributesW(src.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    Handle probe(CreateFileW(src.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe) return false;
    probe.close();
    return CreateHardLinkW(to_wide(target).c_str(), src.c_str(), nullptr) != 0;
}

bool write_temporary_beside(std::u16string_view path, std::span<const uint8_t> bytes, PendingReplacement& pending) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    pending.attributes = attributes;
    Handle f;
    for (int i = 0; i < 100 && !f; ++i) {
        pending.temp_path = temporary_name(path, i);
        f.reset(CreateFileW(to_wide(pending.temp_path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!f) {
        pending.temp_path.clear();   // never made: nothing of ours to remove
        return false;
    }
    bool ok = write_all(f.get(), bytes.data(), bytes.size());
    ok = ok && FlushFileBuffers(f.get());
    return f.close() && ok;
}

bool move_replacing(std::u16string_view from, std::u16string_view to, uint32_t attributes) {
    // The new file takes the document's attributes, then its place in one rename.
    // (ReplaceFileW would also keep the creation time and ACL, but where it fails it can
    // leave temporary files of its own in the user's folder.)
    const std::wstring temp = to_wide(from);
    SetFileAttributesW(temp.c_str(), attributes);
    return MoveFileExW(temp.c_str(), to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool remove_file(std::u16string_view path) { return DeleteFileW(to_wide(path).c_str()) != 0; }

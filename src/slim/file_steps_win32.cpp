// The file steps of slimming on Windows.
#include "slim/file_steps.h"

#include <windows.h>

#include <algorithm>

#include "common/win32_handles.h"
#include "common/win32_text.h"

namespace {

constexpr LONGLONG kMaxFileSize = 2147483648LL;
// Reads and writes go in pieces of this size: while one call copies a piece, the system may
// hold the process's memory map locked, and another thread of Tovrin (the window's) that needs
// it waits as long as the call lasts.
constexpr DWORD kMaxPiece = DWORD(4) << 20;

HANDLE as_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t as_value(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

FileProblem problem_of(DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileProblem::DiskFull;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return FileProblem::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PATH_NOT_FOUND:
        return FileProblem::NotWritable;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FileProblem::InUse;
    default:
        return FileProblem::Failed;
    }
}

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(offset);
    o.OffsetHigh = DWORD(offset >> 32);
    return o;
}

// Positional writes only, so that patching a header never moves where appending goes on.
FileProblem write_at(HANDLE h, uint64_t offset, const uint8_t* p, size_t n) {
    while (n > 0) {
        const DWORD piece = DWORD(std::min<size_t>(n, kMaxPiece));
        OVERLAPPED o = at(offset);
        DWORD written = 0;
        if (!WriteFile(h, p, piece, &written, &o)) return problem_of(GetLastError());
        if (written == 0) return FileProblem::DiskFull;
        p += written;
        n -= written;
        offset += written;
    }
    return FileProblem::None;
}

}  // namespace

std::vector<uint8_t> read_whole_file(std::u16string_view path) {
    Handle f(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f || GetFileType(f.get()) != FILE_TYPE_DISK) return {};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(f.get(), &size) || size.QuadPart < 1 || size.QuadPart > kMaxFileSize) return {};
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(size.QuadPart));
    } catch (...) {
        return {};
    }
    for (size_t at = 0; at < bytes.size();) {
        const DWORD piece = DWORD(std::min<size_t>(bytes.size() - at, kMaxPiece));
        DWORD got = 0;
        if (!ReadFile(f.get(), bytes.data() + at, piece, &got, nullptr) || got != piece) return {};
        at += piece;
    }
    return bytes;
}

void DocumentFile::close() {
    if (handle != -1) CloseHandle(as_handle(handle));
    handle = -1;
}

DocumentFile open_document(std::u16string_view path) {
    DocumentFile file;
    const std::wstring p = to_wide(path);
    // The new content takes the document's place at the end, which another program holding
    // it without sharing deletion rules out: asked first, before anything is done.
    Handle probe(CreateFileW(p.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe && GetLastError() == ERROR_SHARING_VIOLATION) {
        file.problem = FileProblem::InUse;
        return file;
    }
    probe.close();
    // Read sharing only: while it is open here, nobody can write it.
    const HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        file.problem = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? FileProblem::InUse
                                                                                         : FileProblem::CannotRead;
        return file;
    }
    file.handle = as_value(h);
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (GetFileType(h) != FILE_TYPE_DISK) {
        file.problem = FileProblem::NotRegular;
    } else if (!GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &size) || size.QuadPart < 1 ||
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        file.problem = FileProblem::CannotRead;
    } else if (size.QuadPart > kMaxFileSize) {
        file.problem = FileProblem::TooLarge;
    }
    if (file.problem != FileProblem::None) {
        file.close();
        return file;
    }
    file.size = uint64_t(size.QuadPart);
    file.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return file;
}

bool read_document(const DocumentFile& file, uint64_t offset, std::span<uint8_t> to) {
    uint8_t* p = to.data();
    for (size_t left = to.size(); left > 0;) {
        const DWORD piece = DWORD(std::min<size_t>(left, kMaxPiece));
        OVERLAPPED o = at(offset);
        DWORD got = 0;
        if (!ReadFile(as_handle(file.handle), p, piece, &got, &o) || got == 0) return false;
        p += got;
        left -= got;
        offset += got;
    }
    return true;
}

// Nobody could write it while it was open here.
bool document_unchanged(const DocumentFile& file) { return file.is_open(); }

void forget_cached_pages(const DocumentFile&, uint64_t, uint64_t) {}

void NewFile::discard() {
    if (handle != -1) CloseHandle(as_handle(handle));
    if (!path.empty()) DeleteFileW(to_wide(path).c_str());
    handle = -1;
    path.clear();
}

FileProblem create_new_file(std::u16string_view path, NewFile& file, std::u16string_view) {
    file.discard();
    const HANDLE h =
        CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return problem_of(GetLastError());
    file.handle = as_value(h);
    file.path = path;
    file.size = 0;
    return FileProblem::None;
}

FileProblem append_new_file(NewFile& file, std::span<const uint8_t> bytes) {
    const FileProblem p = write_at(as_handle(file.handle), file.size, bytes.data(), bytes.size());
    if (p == FileProblem::None) file.size += bytes.size();
    return p;
}

FileProblem write_new_file_at(NewFile& file, uint64_t offset, std::span<const uint8_t> bytes) {
    return write_at(as_handle(file.handle), offset, bytes.data(), bytes.size());
}

FileProblem resize_new_file(NewFile& file, uint64_t size) {
    LARGE_INTEGER to{};
    to.QuadPart = LONGLONG(size);
    if (!SetFilePointerEx(as_handle(file.handle), to, nullptr, FILE_BEGIN) || !SetEndOfFile(as_handle(file.handle)))
        return problem_of(GetLastError());
    file.size = size;
    return FileProblem::None;
}

FileProblem finish_new_file(NewFile& file) {
    const HANDLE h = as_handle(file.handle);
    file.handle = -1;
    FileProblem p = FlushFileBuffers(h) ? FileProblem::None : problem_of(GetLastError());
    if (!CloseHandle(h) && p == FileProblem::None) p = problem_of(GetLastError());
    if (p == FileProblem::None) file.path.clear();   // kept
    return p;
}

FileProblem publish_new_file(std::u16string_view from, std::u16string_view to) {
    if (MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return FileProblem::None;
    return problem_of(GetLastError());
}

FileProblem replace_with(std::u16string_view from, std::u16string_view to) {
    // The new file takes the document's attributes, then its place in one rename.
    // (ReplaceFileW would also keep the creation time and ACL, but where it fails it can
    // leave temporary files of its own in the user's folder.)
    const std::wstring source = to_wide(from), target = to_wide(to);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return FileProblem::ReadOnly;
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(source.c_str(), attributes);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return FileProblem::None;
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? FileProblem::InUse : problem_of(error);
}

bool remove_file(std::u16string_view path) { return DeleteFileW(to_wide(path).c_str()) != 0; }

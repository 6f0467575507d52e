// The file steps of the native tools, on POSIX file systems. Paths are the exact bytes of
// the names (native_path.h).
#include "slim/file_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "slim/large_buffer.h"
#include "slim/native_path.h"

namespace {

constexpr uint64_t kMaxFileSize = 2147483648ull;

// Large buffers go out in pieces of a few MB: one write() of a whole 100 MB buffer takes
// several times longer than the same bytes in pieces.
constexpr size_t kWritePiece = size_t(4) << 20;

// Appended bytes are sent to disk in steps of this size as they are written: flushing at the
// end then waits for the last step only, not for the whole file.
constexpr uint64_t kSendToDiskStep = uint64_t(8) << 20;

FileProblem problem_of(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return FileProblem::DiskFull;
    case EEXIST:
        return FileProblem::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileProblem::NotWritable;
    default:
        return FileProblem::Failed;
    }
}

FileProblem write_all(int fd, const uint8_t* p, size_t n, uint64_t offset, bool at_offset) {
    while (n > 0) {
        const size_t piece = n > kWritePiece ? kWritePiece : n;
        const ssize_t w = at_offset ? ::pwrite(fd, p, piece, off_t(offset)) : ::write(fd, p, piece);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return problem_of(errno);
        if (w == 0) return FileProblem::DiskFull;
        p += w;
        n -= size_t(w);
        offset += uint64_t(w);
    }
    return FileProblem::None;
}

// No write permission for anyone, or none for this user: what a file manager shows as read-only.
bool is_read_only(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

int64_t modification_time(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Makes a new name (or a replaced one) durable: the folder holding it is flushed.
void flush_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::vector<uint8_t> read_whole_file(std::u16string_view path) {
    const std::string p = native_path(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    std::vector<uint8_t> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && uint64_t(st.st_size) <= kMaxFileSize) {
        try {
            size_large_buffer(bytes, size_t(st.st_size));
        } catch (const std::bad_alloc&) {
            ::close(fd);
            return {};
        }
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += size_t(r);
        }
        if (got != bytes.size()) bytes.clear();
    }
    ::close(fd);
    return bytes;
}

void DocumentFile::close() {
    if (handle != -1) ::close(int(handle));
    handle = -1;
}

DocumentFile open_document(std::u16string_view path) {
    DocumentFile file;
    const std::string p = native_path(path);
    // Without blocking: opening a pipe for reading would wait for a writer.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.problem = FileProblem::CannotRead;
        return file;
    }
    file.handle = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        file.problem = FileProblem::CannotRead;
    } else if (!S_ISREG(st.st_mode)) {
        file.problem = FileProblem::NotRegular;
    } else if (st.st_size < 1) {
        file.problem = FileProblem::CannotRead;
    } else if (uint64_t(st.st_size) > kMaxFileSize) {
        file.problem = FileProblem::TooLarge;
    }
    if (file.problem != FileProblem::None) {
        file.close();
        return file;
    }
    file.size = uint64_t(st.st_size);
    file.modified = modification_time(st);
    file.read_only = is_read_only(p, st);
    // The document is read, never mapped: a program truncating it meanwhile makes a read
    // come up short, which is refused, where a mapping would end the process.
    return file;
}

bool read_document(const DocumentFile& file, uint64_t offset, std::span<uint8_t> to) {
    size_t got = 0;
    while (got < to.size()) {
        const ssize_t r = ::pread(int(file.handle), to.data() + got, to.size() - got, off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

bool document_unchanged(const DocumentFile& file) {
    struct stat st {};
    return ::fstat(int(file.handle), &st) == 0 && uint64_t(st.st_size) == file.size && modification_time(st) == file.modified;
}

void forget_cached_pages(const DocumentFile& file, uint64_t offset, uint64_t length) {
    if (file.is_open()) ::posix_fadvise(int(file.handle), off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
}

void NewFile::discard() {
    if (handle != -1) ::close(int(handle));
    if (!path.empty()) ::unlink(native_path(path).c_str());
    handle = -1;
    path.clear();
}

FileProblem create_new_file(std::u16string_view path, NewFile& file, std::u16string_view like) {
    file.discard();
    mode_t mode = 0644;
    struct stat st {};
    if (!like.empty() && ::stat(native_path(like).c_str(), &st) == 0) mode = st.st_mode & 0777;
    const int fd = ::open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return problem_of(errno);
    file.handle = fd;
    file.path = path;
    file.size = 0;
    file.sent_to_disk = 0;
    return FileProblem::None;
}

FileProblem append_new_file(NewFile& file, std::span<const uint8_t> bytes) {
    const FileProblem p = write_all(int(file.handle), bytes.data(), bytes.size(), 0, false);
    if (p != FileProblem::None) return p;
    file.size += bytes.size();
#ifdef __linux__
    if (file.size - file.sent_to_disk >= kSendToDiskStep) {
        // Only starts the writing; a failure shows at the flush.
        ::sync_file_range(int(file.handle), off_t(file.sent_to_disk), off_t(file.size - file.sent_to_disk),
                          SYNC_FILE_RANGE_WRITE);
        file.sent_to_disk = file.size;
    }
#endif
    return FileProblem::None;
}

FileProblem write_new_file_at(NewFile& file, uint64_t offset, std::span<const uint8_t> bytes) {
    return write_all(int(file.handle), bytes.data(), bytes.size(), offset, true);
}

FileProblem resize_new_file(NewFile& file, uint64_t size) {
    if (::ftruncate(int(file.handle), off_t(size)) != 0 || ::lseek(int(file.handle), off_t(size), SEEK_SET) < 0)
        return problem_of(errno);
    file.size = size;
    file.sent_to_disk = std::min(file.sent_to_disk, size);
    return FileProblem::None;
}

FileProblem finish_new_file(NewFile& file) {
    const int fd = int(file.handle);
    file.handle = -1;
    FileProblem p = ::fsync(fd) == 0 ? FileProblem::None : problem_of(errno);
    if (::close(fd) != 0 && p == FileProblem::None) p = problem_of(errno);
    if (p == FileProblem::None) file.path.clear();   // kept
    return p;
}

FileProblem publish_new_file(std::u16string_view from, std::u16string_view to) {
    const std::string a = native_path(from), b = native_path(to);
    // A second name that fails where one exists, then the first name goes.
    if (::link(a.c_str(), b.c_str()) == 0) {
        ::unlink(a.c_str());
        flush_folder_of(b);
        return FileProblem::None;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EXDEV) return problem_of(errno);
    // File systems without links: the name is checked first.
    struct stat st {};
    if (::lstat(b.c_str(), &st) == 0) return FileProblem::Exists;
    if (::rename(a.c_str(), b.c_str()) != 0) return problem_of(errno);
    flush_folder_of(b);
    return FileProblem::None;
}

// The folder is not flushed after the rename: until it reaches the disk the old document
// stays, which is as good (its backup is on disk already, the new content a leftover that
// the next run removes).
FileProblem replace_with(std::u16string_view from, std::u16string_view to) {
    const std::string b = native_path(to);
    struct stat st {};
    if (::stat(b.c_str(), &st) == 0 && is_read_only(b, st)) return FileProblem::ReadOnly;
    if (::rename(native_path(from).c_str(), b.c_str()) != 0) return problem_of(errno);
    return FileProblem::None;
}

bool remove_file(std::u16string_view path) { return ::unlink(native_path(path).c_str()) == 0; }

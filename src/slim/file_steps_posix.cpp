// The file steps of the native tools, on POSIX file systems.
#include "slim/file_steps.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "common/utf8.h"
#include "slim/large_buffer.h"

namespace {

constexpr uint64_t kMaxFileSize = 2147483648ull;

// Large buffers go out in pieces of a few MB: one write() of a whole 100 MB buffer takes
// several times longer than the same bytes in pieces.
constexpr size_t kWritePiece = size_t(4) << 20;

bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n > kWritePiece ? kWritePiece : n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Large new files are written past the page cache where the file system allows it: they
// are not read again soon, and filling the cache with 100 MB of fresh pages can cost several
// times the disk write itself.
constexpr size_t kDirectAlign = 4096;
constexpr size_t kDirectPiece = size_t(4) << 20;

// Writes a new file in whole aligned pieces from its own buffers; the short last piece, and
// everything once the file system refuses direct writes, goes through the cache.
struct PieceWriter {
    int fd = -1;
    int flags = 0;
    bool direct = false;
    uint8_t* buffers[2] = {};   // kDirectPiece bytes each, aligned

    explicit PieceWriter(int out) : fd(out) {
        for (uint8_t*& b : buffers) {
            void* raw = nullptr;
            if (::posix_memalign(&raw, kDirectAlign, kDirectPiece) == 0) b = static_cast<uint8_t*>(raw);
        }
        flags = ::fcntl(fd, F_GETFL);
#if defined(O_DIRECT)
        direct = flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
#endif
    }
    ~PieceWriter() {
        for (uint8_t* b : buffers) std::free(b);
    }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    bool ready() const { return buffers[0] != nullptr && buffers[1] != nullptr; }

    void buffered() {
        if (direct) direct = false, ::fcntl(fd, F_SETFL, flags);
    }
    // Writes piece[0..n) of one of the buffers; every piece but the last is kDirectPiece bytes long.
    bool put(const uint8_t* piece, size_t n) {
        // The whole blocks of the last piece still go direct; only its tail needs the cache.
        const size_t whole = direct ? n / kDirectAlign * kDirectAlign : 0;
        size_t done = 0;
        if (whole > 0) {
            const ssize_t w = ::write(fd, piece, whole);
            if (w < 0 && errno != EINVAL && errno != EINTR) return false;
            // Refused or partly written: the rest goes through the cache from the same offset.
            done = w > 0 ? size_t(w) : 0;
        }
        if (done < n) buffered();
        return write_all(fd, piece + done, n - done);
    }
};

// Each piece is copied into one buffer while the disk writes the other.
bool write_through(int fd, std::span<const uint8_t> bytes) {
    PieceWriter writer(fd);
    if (!writer.ready()) return write_all(fd, bytes.data(), bytes.size());
    std::thread disk;
    bool disk_ok = true;
    auto disk_done = [&] {
        if (disk.joinable()) disk.join();
        return disk_ok;
    };
    int which = 0;
    for (size_t at = 0; at < bytes.size(); at += kDirectPiece) {
        const size_t n = std::min(kDirectPiece, bytes.size() - at);
        uint8_t* const piece = writer.buffers[which ^= 1];
        std::memcpy(piece, bytes.data() + at, n);
        if (!disk_done()) return false;
        try {
            disk = std::thread([&writer, &disk_ok, piece, n] { disk_ok = writer.put(piece, n); });
        } catch (const std::system_error&) {
            disk_ok = writer.put(piece, n);
        }
    }
    return disk_done();
}

bool copy_through(int in, int out) {
    PieceWriter writer(out);
    uint8_t* const buffer = writer.buffers[0];
    if (buffer == nullptr) {
        static thread_local uint8_t small[1 << 16];
        for (;;) {
            const ssize_t r = ::read(in, small, sizeof small);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return r == 0;
            if (!write_all(out, small, size_t(r))) return false;
        }
    }
    for (;;) {
        size_t got = 0;
        while (got < kDirectPiece) {
            const ssize_t r = ::read(in, buffer + got, kDirectPiece - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) break;
            got += size_t(r);
        }
        if (got == 0) return true;
        if (!writer.put(buffer, got)) return false;
        if (got < kDirectPiece) return true;
    }
}

}  // namespace

std::vector<uint8_t> read_whole_file(std::u16string_view path) {
    const std::string p = wide_to_utf8(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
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

FileBytes load_whole_file(std::u16string_view path) {
    FileBytes file;
    const int fd = ::open(wide_to_utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return file;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && uint64_t(st.st_size) <= kMaxFileSize) {
        // Mapping a file that is in the page cache costs next to nothing; reading it would
        // fault in and fill a buffer of the file's size first.
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
            file.mapped = static_cast<const uint8_t*>(p);
            file.mapped_size = size_t(st.st_size);
        }
    }
    ::close(fd);
    // File systems that cannot map files are read instead.
    if (file.mapped == nullptr) file.owned = read_whole_file(path);
    return file;
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        release();
        owned = std::move(other.owned);
        mapped = std::exchange(other.mapped, nullptr);
        mapped_size = std::exchange(other.mapped_size, 0);
    }
    return *this;
}

void FileBytes::release() {
    if (mapped) ::munmap(const_cast<uint8_t*>(mapped), mapped_size);
    mapped = nullptr;
    mapped_size = 0;
    owned = {};
}

bool copy_file_no_overwrite(std::u16string_view source, std::u16string_view target) {
    const std::string src = wide_to_utf8(source), dst = wide_to_utf8(target);
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return false;
    }
    const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = copy_through(in, out);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) ::unlink(dst.c_str());
    return ok;
}

bool link_file_no_overwrite(std::u16string_view source, std::u16string_view target) {
    const std::string dst = wide_to_utf8(target);
    if (::link(wide_to_utf8(source).c_str(), dst.c_str()) != 0) return false;
    // The new name is on disk before the document it keeps is replaced.
    const size_t slash = dst.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : dst.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool write_temporary_beside(std::u16string_view path, std::span<const uint8_t> bytes, PendingReplacement& pending) {
    const std::string target = wide_to_utf8(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file that may not be written is not replaced either.
    if (::access(target.c_str(), W_OK) != 0) return false;
    pending.attributes = uint32_t(st.st_mode & 0777);
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        pending.temp_path = temporary_name(path, i);
        fd = ::open(wide_to_utf8(pending.temp_path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        pending.temp_path.clear();   // never made: nothing of ours to remove
        return false;
    }
    bool ok = write_through(fd, bytes);
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool move_replacing(std::u16string_view from, std::u16string_view to, uint32_t) {
    return ::rename(wide_to_utf8(from).c_str(), wide_to_utf8(to).c_str()) == 0;
}

bool remove_file(std::u16string_view path) { return ::unlink(wide_to_utf8(path).c_str()) == 0; }

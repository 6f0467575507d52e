// The file steps of slimming: opening a document so that nobody writes it meanwhile, reading
// it piece by piece, writing new files beside it, its backup copy, and putting the new content
// in its place. The steps that touch the file system have one body per platform
// (file_steps_win32.cpp, file_steps_posix.cpp); what is built from them is file_steps.cpp.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The whole file, 1 byte to 2 GiB; empty on any failure. On Windows the file is opened
// with read sharing only, so a file another handle holds open for writing is refused.
std::vector<uint8_t> read_whole_file(std::u16string_view path);

// Why a file step failed, for the line the user reads.
enum class FileProblem {
    None,
    CannotRead,    // missing, empty, a folder, or no access
    InUse,         // another program has it open in a way that rules slimming out
    NotRegular,    // a pipe, a device or the like: never opened for reading
    TooLarge,      // over 2 GiB
    ReadOnly,
    Changed,       // another program changed it while it was being read
    Exists,        // the name to write is taken
    NotWritable,   // the folder refuses new files
    DiskFull,
    Failed,        // any other failure
};

// The document, open for reading, so that no other program can write it meanwhile (on POSIX
// systems, which have no such lock, a change is found by checking size and time instead).
// Reads are positional and may come from several threads at once.
struct DocumentFile {
    intptr_t handle = -1;
    uint64_t size = 0;
    bool read_only = false;          // attributes or permissions forbid writing it
    FileProblem problem = FileProblem::None;
    int64_t modified = 0;            // modification time at opening (POSIX)

    DocumentFile() = default;
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;
    DocumentFile(DocumentFile&& other) noexcept { *this = std::move(other); }
    DocumentFile& operator=(DocumentFile&& other) noexcept {
        std::swap(handle, other.handle);
        size = other.size;
        read_only = other.read_only;
        problem = other.problem;
        modified = other.modified;
        return *this;
    }
    ~DocumentFile() { close(); }
    bool is_open() const { return handle != -1; }
    void close();
};
DocumentFile open_document(std::u16string_view path);
// Bytes [offset, offset + to.size()); false when they cannot all be read.
bool read_document(const DocumentFile& file, uint64_t offset, std::span<uint8_t> to);
// Whether the document is still as it was opened (size and modification time).
bool document_unchanged(const DocumentFile& file);
// Lets the system drop the document's pages of bytes [offset, offset + length) from its file
// cache (where it allows that; a length of 0 reaches to the end), once nothing will read them
// again: when the document is replaced its old content goes, and dropping its cached pages is
// most of the time that takes.
void forget_cached_pages(const DocumentFile& file, uint64_t offset = 0, uint64_t length = 0);

// A new file, written front to back (and patched where asked); flushed to disk by finish.
struct NewFile {
    intptr_t handle = -1;
    std::u16string path;
    uint64_t size = 0;
    uint64_t sent_to_disk = 0;   // bytes whose writing out was started before finish (POSIX)

    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    NewFile(NewFile&& other) noexcept { *this = std::move(other); }
    NewFile& operator=(NewFile&& other) noexcept {
        std::swap(handle, other.handle);
        std::swap(path, other.path);
        size = other.size;
        sent_to_disk = other.sent_to_disk;
        return *this;
    }
    ~NewFile() { discard(); }
    bool is_open() const { return handle != -1; }
    // Closes and removes the file, unless finish made it for keeps.
    void discard();
};
// Makes the file, never over an existing one (Exists), with the mode or attributes of
// `like` when it names a file.
FileProblem create_new_file(std::u16string_view path, NewFile& file, std::u16string_view like = {});
// Where the system allows it, what is appended starts going out to disk every few MB, so
// that finish finds little left to flush.
FileProblem append_new_file(NewFile& file, std::span<const uint8_t> bytes);
FileProblem write_new_file_at(NewFile& file, uint64_t offset, std::span<const uint8_t> bytes);
// Cuts the file back to `size` bytes (appending goes on from there).
FileProblem resize_new_file(NewFile& file, uint64_t size);
// Flushes it to disk and closes it; the file stays.
FileProblem finish_new_file(NewFile& file);

// Gives a finished file its final name, never over an existing file (Exists); the name is on
// disk when this returns.
FileProblem publish_new_file(std::u16string_view from, std::u16string_view to);
// Puts the finished file `from` in place of `to` in one step, with `to`'s attributes; a
// read-only `to` is not replaced (ReadOnly).
FileProblem replace_with(std::u16string_view from, std::u16string_view to);
bool remove_file(std::u16string_view path);

// The names of the files slimming writes beside a document while it works, one each:
// the new content, and the backup while it is being copied. A run that was stopped leaves at
// most these, and the next run on that document removes them (and the numbered ones of
// earlier versions, "<document>.tovrintmpN").
std::u16string slim_temporary_path(std::u16string_view document);
std::u16string backup_temporary_path(std::u16string_view document);
void remove_stale_temporaries(std::u16string_view document);

// Copies the open document to `backup` (through backup_temporary_path, so that an unfinished
// copy never bears the backup's name): an independent file, flushed to disk, never over an
// existing one. `stop`, looked at between pieces, abandons the copy (Failed).
FileProblem copy_to_backup(const DocumentFile& document, std::u16string_view document_path, std::u16string_view backup,
                           const std::atomic<bool>* stop = nullptr);

// Replaces the file's content through a new file beside it (the steps above); on failure the
// file is exactly as it was and nothing is left beside it.
bool write_file_replacing(std::u16string_view path, std::span<const uint8_t> bytes);

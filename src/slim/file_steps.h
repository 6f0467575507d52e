// The file steps of slimming: reading a document whole, making its backup, and replacing its
// content safely. The steps that touch the file system have one body per platform
// (file_steps_win32.cpp, file_steps_posix.cpp); the replacement built from them is
// file_steps.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The whole file, 1 byte to 2 GiB; empty on any failure. On Windows the file is opened
// with read sharing only, so a file another handle holds open for writing is refused.
std::vector<uint8_t> read_whole_file(std::u16string_view path);

// The whole file for slimming, with the same limits. The native tools map it read-only
// instead of copying it (another process truncating the file meanwhile would end the tool,
// which a command-line run accepts). Windows reads it with read_whole_file: a mapped document
// on a network drive that drops would end the application instead of failing a read.
struct FileBytes {
    std::vector<uint8_t> owned;       // the bytes read, or
    const uint8_t* mapped = nullptr;  // the bytes mapped, mapped_size of them
    size_t mapped_size = 0;

    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    FileBytes(FileBytes&& other) noexcept { *this = std::move(other); }
    FileBytes& operator=(FileBytes&& other) noexcept;
    ~FileBytes() { release(); }
    void release();
    std::span<const uint8_t> bytes() const { return mapped ? std::span<const uint8_t>(mapped, mapped_size) : owned; }
    bool empty() const { return bytes().empty(); }
};
FileBytes load_whole_file(std::u16string_view path);

// Copies `source` to `target`, never overwriting an existing target; the copy is flushed
// to disk before this returns true.
bool copy_file_no_overwrite(std::u16string_view source, std::u16string_view target);

// Gives `source` the second name `target` (a hard link), never overwriting an existing
// target. False where the file system has no hard links, and on Windows for a read-only
// file or one that another program holds without sharing deletion: replacing it would
// fail, and the second name could not be removed again.
bool link_file_no_overwrite(std::u16string_view source, std::u16string_view target);

// Replaces the file's content safely: the bytes go to a temporary file in the same folder,
// are flushed, and only then take the file's place. On failure the file is exactly as it
// was and the temporary file is gone.
bool write_file_replacing(std::u16string_view path, std::span<const uint8_t> bytes);

// The same in two steps, so that the new content can be written while something else
// (the backup copy) still has to finish before the file may be replaced.
struct PendingReplacement {
    bool ok = false;              // the temporary file holds all the bytes, flushed
    std::u16string temp_path;     // empty when no temporary file exists
    uint32_t attributes = 0;      // the file's attributes (Windows) or mode bits, given to the new file
};
PendingReplacement write_replacement(std::u16string_view path, std::span<const uint8_t> bytes);
// Puts a written replacement in the file's place; false (and the file untouched) otherwise.
// The temporary file is gone afterwards either way.
bool commit_replacement(std::u16string_view path, PendingReplacement& pending);
// Removes a replacement that will not be committed.
void discard_replacement(PendingReplacement& pending);

// The platform steps behind a replacement (file_steps.cpp builds the replacement from
// them; temporary_name is portable). write_temporary_beside makes a new file named
// temporary_name(path, n) for the first free n, writes and flushes the bytes, and notes
// the file's attributes; the name stays in temp_path whenever the file was made, even if
// writing failed. move_replacing renames over the target after giving the new file those
// attributes.
std::u16string temporary_name(std::u16string_view path, int n);
bool write_temporary_beside(std::u16string_view path, std::span<const uint8_t> bytes, PendingReplacement& pending);
bool move_replacing(std::u16string_view from, std::u16string_view to, uint32_t attributes);
bool remove_file(std::u16string_view path);

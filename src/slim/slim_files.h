// The file steps of slimming. Win32 builds use slim_files_win32.cpp; other builds (the
// native tests and tools) use the POSIX equivalents in slim_files.cpp.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The whole file, 1 byte to 2 GiB; empty on any failure. On Windows the file is opened
// with read sharing only, so a file another handle holds open for writing is refused.
std::vector<uint8_t> read_whole_file(std::u16string_view path);

// Copies `source` to `target`, never overwriting an existing target; the copy is flushed
// to disk before this returns true.
bool copy_file_no_overwrite(std::u16string_view source, std::u16string_view target);

// Replaces the file's content safely: the bytes go to a temporary file in the same folder,
// are flushed, and only then take the file's place. On failure the file is exactly as it
// was and the temporary file is gone.
bool write_file_replacing(std::u16string_view path, std::span<const uint8_t> bytes);

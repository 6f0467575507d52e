// Folders and files on Windows: what the subsystems that keep files of their own share.
#pragma once
#include <string>
#include <string_view>

// Creates the folder and any missing parents; true when it exists afterwards. Drive roots
// (C:\) are never created.
bool ensure_directory(std::u16string_view path);

bool path_exists(std::u16string_view path);

// Writes the file in one go (replacing what was there) and flushes it to disk; true only
// when every byte got there.
bool write_whole_file(std::u16string_view path, std::string_view bytes);

// Writes the file so that it is always either what it was or all of the new bytes: they go
// to a new temporary file beside it, are flushed, and then take its place in one rename. On
// failure (also when another program has the file open) the file is as it was and the
// temporary file is gone.
bool replace_whole_file(std::u16string_view path, std::string_view bytes);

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

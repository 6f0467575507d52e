// File-system services of the backup store on Windows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Names of the CorelDRAW version folders under %APPDATA%\Corel, in enumeration order.
std::vector<std::u16string> list_coreldraw_versions();

// Moves a folder (or file) to target, creating the target's parent folders first. Never
// copies across volumes and never replaces an existing target. On failure `error` is empty
// for access denied and sharing violations (the caller words "in use" itself), otherwise
// "Move failed code=N" or "Failed to create backup parent directory".
bool move_to_path(std::u16string_view source, std::u16string_view target, std::u16string& error);

// Whether `base`, or a folder on the way from it along `below` ("a\b\c", all of them
// included), is a junction or a symbolic link. Parts that do not exist are not looked at.
bool passes_through_link(std::u16string_view base, std::u16string_view below);

// Sum of the logical sizes of every file below the folder; 0 when it cannot be read.
uint64_t directory_size(std::u16string_view folder);

// Writes the manifest file in one go and flushes it to disk; false when it could not.
bool write_manifest_file(std::u16string_view path, const std::vector<std::u16string>& lines);

// Reads a manifest file; false when it cannot be opened.
bool read_manifest_file(std::u16string_view path, std::vector<std::u16string>& lines);

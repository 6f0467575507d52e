// The backup store of the cache cleanup: names of its runs and the manifest that records them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// A folder directly under %APPDATA%\Corel that stands for one installed CorelDRAW version:
// "CorelDRAW Graphics Suite <something>" without an underscore (renamed copies such as
// "... 2024_old" are left out).
bool is_coreldraw_version_folder(std::u16string_view name);

// The part of a version folder's name after its last space ("2024"), or the whole name.
std::u16string coreldraw_version_tag(std::u16string_view folder_name);

// Name of one cleanup run's folder below backup\: <timestamp>_<version tag>.
std::u16string backup_run_folder_name(std::u16string_view timestamp, std::u16string_view version_tag);

// The bytes of a backup manifest: UTF-8 byte-order mark, then every line ended by CR LF,
// exactly as the C runtime's "w, ccs=UTF-8" text mode writes them.
std::string format_manifest(const std::vector<std::u16string>& lines);

// The lines of a manifest file (with or without the byte-order mark). Trailing CR and LF
// are removed; empty lines still count, so line i always names backup subfolder i.
std::vector<std::u16string> parse_manifest(std::string_view bytes);

// Backup run folder names, newest first: names starting with "." are dropped, the rest are
// sorted by name, descending. Run names begin with the timestamp, so this does not depend
// on the order in which the file system enumerates them.
std::vector<std::u16string> newest_first(std::vector<std::u16string> names);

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

// Name of one version's run folder below backup\: <clean id>_<version tag>. Every version
// cleaned by one press of Clean shares the clean id, so one Restore finds them all.
std::u16string backup_run_folder_name(std::u16string_view clean_id, std::u16string_view version_tag);

// The clean id of a run folder: its name without the last "_<version tag>" (tags never hold
// an underscore). Backups of earlier versions of Tovrin took a timestamp per version; their
// runs group by it, so the versions of one Clean that fell into one second go together.
std::u16string clean_id_of(std::u16string_view run_name);

// The id of a new Clean: the timestamp, or "<timestamp>-<n>" (n = 2, 3, ...) when runs with
// that id are already there (a second Clean within one second).
std::u16string fresh_clean_id(std::u16string_view timestamp, const std::vector<std::u16string>& run_names);

// The runs of one Clean, by folder name.
struct BackupClean {
    std::u16string id;
    std::vector<std::u16string> runs;
};

// The run folder names grouped by clean id, newest Clean first ("-<n>" counts as a number
// after its timestamp), each Clean's runs by name; names starting with "." are dropped. Clean
// ids begin with the timestamp, so this does not depend on the order in which the file system
// enumerates the folders.
std::vector<BackupClean> cleans_newest_first(std::vector<std::u16string> run_names);

// The bytes of a backup manifest: UTF-8 byte-order mark, then every line ended by CR LF,
// exactly as the C runtime's "w, ccs=UTF-8" text mode writes them.
std::string format_manifest(const std::vector<std::u16string>& lines);

// The lines of a manifest file (with or without the byte-order mark). Trailing CR and LF
// are removed; empty lines still count, so line i always names backup subfolder i.
std::vector<std::u16string> parse_manifest(std::string_view bytes);

// A file Restore leaves in a run folder once nothing in it is left to put back; Restore passes
// such runs over, so the next press goes on to the Clean before.
inline constexpr std::u16string_view kRestoredMarker = u"restored.txt";

// A path as Windows reads it: "\\?\" and "\\.\" dropped ("\\?\UNC\" read as "\\"), "/" as "\",
// repeated separators as one, "." and ".." resolved, no trailing separator but the root's
// ("C:\"). Empty when the path is not absolute (a drive or a share) or ".." climbs above its root.
std::u16string normalized_path(std::u16string_view path);

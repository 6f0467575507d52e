// The rules of the dump folder (%LOCALAPPDATA%\Tovrin\dumps): the names Tovrin gives its dumps,
// which of them to remove so that at most ten are kept, the free space a dump needs, and the
// report lines of a dump.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxDumpsKept = 10;
constexpr uint64_t kMinFreeBytesForDump = uint64_t(1) << 30;   // 1 GiB

// "CorelDRW_<pid>_<timestamp>.dmp", the timestamp as make_timestamp gives it.
std::u16string dump_file_name(uint32_t pid, std::u16string_view timestamp);

// A dump is written under this name and renamed to the final one when it is complete.
std::u16string dump_temp_name(std::u16string_view final_name);

struct DumpName {
    uint32_t pid = 0;
    std::u16string timestamp;   // "%Y%m%d_%H%M%S": sorts as it happened
    bool complete = false;      // false: the temporary name of a write that did not finish
};

// True for a name Tovrin wrote, complete or temporary; no other file is ever removed.
bool parse_dump_name(std::u16string_view name, DumpName& out);

// What to remove before a new dump is written, given the names of the folder's files: every
// temporary left by a write that did not finish, and the oldest dumps (by the timestamp in
// their names, then the process id) so that the new one makes at most kMaxDumpsKept.
std::vector<std::u16string> dumps_to_remove(const std::vector<std::u16string>& names_in_folder);

bool enough_space_for_dump(uint64_t free_bytes);

// A size as a reader takes it in: "812 bytes", "412 KB", "3.1 MB", "1.2 GB" (units of 1024).
std::u16string size_text(uint64_t bytes);

// "[Dump] Saved <path> (<size>)"
std::u16string dump_saved_line(std::u16string_view path, uint64_t bytes);
// "[Dump] Failed: <reason>"
std::u16string dump_failed_line(std::u16string_view reason);
// The failure line when the folder's disk has less than kMinFreeBytesForDump free.
std::u16string dump_low_space_line(std::u16string_view folder, uint64_t free_bytes);

// Minidumps of a CorelDRAW process for support: threads with their stacks and contexts, thread
// times, the module list with unloaded modules, handles and the memory map; not the whole memory.
//
// MiniDumpWriteDump keeps every thread of the process suspended while it writes, and a dump can
// take seconds (about 5 s for a small process under Wine). A hang episode therefore takes its
// samples first and writes the dump after them, never before: a dump must not stretch or
// disturb the hang that is being sampled.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

struct DumpResult {
    bool ok = false;
    std::u16string path;    // the complete dump; empty unless ok
    uint64_t bytes = 0;     // its size
    std::u16string line;    // "[Dump] Saved <path> (<size>)" or "[Dump] Failed: <reason>"
};

// %LOCALAPPDATA%\Tovrin\dumps, or empty when the shell cannot name %LOCALAPPDATA%.
std::u16string dumps_folder();

// Writes a dump of process pid as CorelDRW_<pid>_<timestamp>.dmp into folder (made when
// missing), by the folder's rules (dump_folder.h): nothing when its disk has less than 1 GiB
// free; the oldest of Tovrin's dumps removed first so that at most ten are kept; written under
// a temporary name and renamed when complete. One dump at a time: a second caller waits.
// A set cancel asks the writer to give up at its next check (where the system's writer makes
// checks; it leaves nothing behind then).
DumpResult write_minidump(uint32_t pid, std::u16string_view folder, const std::atomic<bool>* cancel = nullptr);

// The same into dumps_folder().
DumpResult save_minidump(uint32_t pid, const std::atomic<bool>* cancel = nullptr);

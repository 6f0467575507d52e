// Reads a dump of a fake CorelDRAW with our own reader (minidump_reader.h), for the watch's GUI
// test: the stream directory, the thread list, the module list with the executable, and the
// stack memory of the thread that owns the process's main window, which must hold its saved
// stack pointer.
//   dump_check.exe FILE PID        exit 0 when all of it reads; prints what it found
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/text.h"
#include "diagnosis/minidump_reader.h"
#include "target/instances_win32.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    const DumpFile dump = read_dump(bytes);
    if (!dump.ok) {
        std::printf("unreadable: %s\n", dump.error.c_str());
        return 1;
    }
    std::printf("streams %u, threads %zu, modules %zu\n", dump.stream_count, dump.threads.size(), dump.modules.size());
    bool has_exe = false;
    for (const DumpModule& m : dump.modules) has_exe = has_exe || ends_with_ignoring_case(m.name, u"\\CorelDRW.exe");
    if (!has_exe) {
        std::printf("no CorelDRW.exe in the module list\n");
        return 1;
    }
    const DWORD tid = search_main_window(uint32_t(_wtoi(argv[2]))).main_thread_id;
    for (const DumpThread& t : dump.threads) {
        if (t.id != tid) continue;
        const uint64_t rsp = dump_thread_rsp(bytes, t);
        std::printf("main thread %u: stack %u bytes at 0x%llx, rsp 0x%llx\n", t.id, t.stack_size,
                    static_cast<unsigned long long>(t.stack_start), static_cast<unsigned long long>(rsp));
        const bool inside = t.stack_size > 0 && rsp >= t.stack_start && rsp < t.stack_start + t.stack_size;
        return inside ? 0 : 1;
    }
    std::printf("the main thread %lu is not in the thread list\n", static_cast<unsigned long>(tid));
    return 1;
}

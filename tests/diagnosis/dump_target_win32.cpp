// Writes a dump of the fake CorelDRAW hung in its print DLL into the folder given, for the
// dump reader test (dump_reader_test.sh), and prints the dump's report line.
//   dump_target.exe FOLDER      exit status 0 when the dump was saved
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/win32_text.h"
#include "diagnosis/minidump_win32.h"
#include "target/fake_target_win32.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dump_target FOLDER\n");
        return 2;
    }
    FakeTarget t;
    if (!start_fake_target(t, fake_cdr_exe(), L"--delay-ms 0 --hang print") || !wait_until_hanging(t)) {
        fprintf(stderr, "the fake CorelDRAW did not hang\n");
        return 1;
    }
    const DumpResult r = write_minidump(t.pid, from_wide(argv[1]));
    printf("%ls\nthread %lu\n", to_wide(r.line).c_str(), static_cast<unsigned long>(t.thread_id));
    fflush(stdout);
    return r.ok ? 0 : 1;
}

// Entry point of every Win32 test program: GoogleTest with wide arguments.
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Every result is reported by now. Under load, Wine's graphics libraries have been seen
    // to crash while a process that drew with Direct2D unloads them, which would turn a
    // passing run into a failing one: the process ends here without unloading its DLLs.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(result));
    return result;
}

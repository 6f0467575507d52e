// Finding CorelDRAW processes and their main windows.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "target/instances.h"

// Every process whose image is CorelDRW.exe (any letter case) and that shows a main window,
// in snapshot order.
std::vector<CdrInstance> enumerate_instances();

// Rebuilds the instance list and corrects the selected index.
void refresh_instances();

// EnumWindows parameter of find_main_window: pid in, the rest out (0 until found).
struct MainWindowSearch {
    uint32_t pid = 0;
    uint32_t main_thread_id = 0;
    HWND instance_window = nullptr;
};

// EnumWindows callback: stops at the first visible, unowned top-level window of the pid.
BOOL CALLBACK find_main_window(HWND window, LPARAM search);

// One string of a file's version resource (first translation); empty when absent.
std::wstring read_version_string(const std::wstring& path, const std::wstring& name);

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

// What search_main_window finds for a pid (0 and null when it has no main window).
struct MainWindowSearch {
    uint32_t pid = 0;
    uint32_t main_thread_id = 0;
    HWND instance_window = nullptr;
};

// The process's main window, its first visible, unowned top-level window, and the thread that
// owns it.
MainWindowSearch search_main_window(uint32_t pid);

// One string of a file's version resource (first translation); empty when absent.
std::wstring read_version_string(const std::wstring& path, const std::wstring& name);

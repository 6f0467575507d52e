// Running CorelDRAW instances and the one the user picked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CdrInstance {
    uint32_t pid = 0;
    uint32_t main_thread_id = 0;
    void* instance_window = nullptr;   // HWND of the main window
    std::u16string exe_path;
    std::u16string version;
};

// Process-wide, owned by the user-interface thread.
std::vector<CdrInstance>& instance_list();
int32_t& selected_instance_index();   // -1: none

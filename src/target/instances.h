// Running CorelDRAW instances and the one the user picked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CdrInstance {
    uint32_t pid = 0;
    uint32_t main_thread_id = 0;       // owner of the main window; never 0 in a listed instance
    void* instance_window = nullptr;   // HWND of the main window
    std::u16string exe_path;           // empty when the process could not be queried
    std::u16string version;            // "ProductVersion"; empty when unknown
};

// Whether two enumerations list the same instances in the same order (every field alike): a
// list that changed replaces the shown one.
bool same_instances(const std::vector<CdrInstance>& a, const std::vector<CdrInstance>& b);

// Process-wide, owned by the user-interface thread.
std::vector<CdrInstance>& instance_list();
int32_t& selected_instance_index();   // -1: none

// The selection after a refresh: it follows the position, not the process. Kept when it still
// names a row, 0 when it does not (also from -1), -1 for an empty list.
int32_t selection_after_refresh(int32_t selected, size_t count);

// Replaces the instance list as a whole and corrects the selected index.
void replace_instance_list(std::vector<CdrInstance> instances);

// The selected instance, or null when the index names no row.
const CdrInstance* selected_instance();

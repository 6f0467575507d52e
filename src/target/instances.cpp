/*
 * Holds the process-wide instance list and the selected row and keeps the two in step: a
 * replacement swaps the list first and then fits the old index to the new size. Lookup checks the
 * range again, because the accessors hand out mutable references.
 */
#include "target/instances.h"

#include <algorithm>
#include <utility>

std::vector<CdrInstance>& instance_list() {
    static std::vector<CdrInstance> list;
    return list;
}

int32_t& selected_instance_index() {
    static int32_t index = -1;
    return index;
}

int32_t selection_after_refresh(int32_t selected, size_t count) {
    if (count == 0) return -1;
    // With 3 rows, 2 stays 2 and 3 falls back to 0.
    if (selected >= 0 && size_t(selected) < count) return selected;
    return 0;
}

void replace_instance_list(std::vector<CdrInstance> instances) {
    instance_list() = std::move(instances);
    selected_instance_index() = selection_after_refresh(selected_instance_index(), instance_list().size());
}

const CdrInstance* selected_instance() {
    int32_t i = selected_instance_index();
    const std::vector<CdrInstance>& list = instance_list();
    if (i < 0 || size_t(i) >= list.size()) return nullptr;
    // Points into the list, so it must not be kept across a replacement.
    return &list[size_t(i)];
}

bool same_instances(const std::vector<CdrInstance>& a, const std::vector<CdrInstance>& b) {
    auto same = [](const CdrInstance& x, const CdrInstance& y) {
        return x.pid == y.pid && x.main_thread_id == y.main_thread_id && x.instance_window == y.instance_window &&
               x.exe_path == y.exe_path && x.version == y.version;
    };
    // Given both ends, std::equal also reports lists of different length as unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

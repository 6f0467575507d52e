#include "target/instances.h"

std::vector<CdrInstance>& instance_list() {
    static std::vector<CdrInstance> list;
    return list;
}

int32_t& selected_instance_index() {
    static int32_t index = -1;
    return index;
}

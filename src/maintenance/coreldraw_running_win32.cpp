#include "maintenance/coreldraw_running_win32.h"

#include "target/instances.h"
#include "target/instances_win32.h"

bool coreldraw_running_now() {
    refresh_instances();
    return !instance_list().empty();
}

#include "maintenance/coreldraw_running_win32.h"

#include <vector>

#include "common/ui_thread_win32.h"
#include "target/instances.h"
#include "target/instances_win32.h"

bool coreldraw_running_now() {
    // The processes are looked for here; the list the window shows is replaced on its thread.
    std::vector<CdrInstance> found = enumerate_instances();
    const bool running = !found.empty();
    run_on_ui_thread([&] { replace_instance_list(std::move(found)); });
    return running;
}

/*
 * Probes an instance through its window and a process handle and reports the outcome as one
 * dashboard line. A counter whose query fails stays 0 and the line is still shown; a process that
 * cannot be opened or has exited leaves the metrics invalid, which gives the failure line in the
 * error tone.
 */
#include "target/metrics_win32.h"

#include <psapi.h>

#include "common/win32_handles.h"
#include "report/report_log.h"
#include "target/instances.h"

bool is_responsive(HWND window, uint32_t timeout_ms) {
    if (!window) return false;
    DWORD_PTR result = 0;
    // Zero means time-out or failure. The abort flag gives up on a window already known to hang
    // without waiting out the time.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, timeout_ms, &result) != 0;
}

ProcessMetrics read_process_metrics(uint32_t pid, HWND window) {
    ProcessMetrics m;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) return m;
    // An exited process stays openable while anyone holds a handle to it; its counters are
    // not the instance's any more, so it reads as gone.
    DWORD exit_code = 0;
    if (GetExitCodeProcess(process.get(), &exit_code) && exit_code != STILL_ACTIVE) return m;
    m.gdi_objects = GetGuiResources(process.get(), GR_GDIOBJECTS);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // The size tells the call that this is the extended struct, the one that has PrivateUsage.
    counters.cb = sizeof(counters);
    if (K32GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters))) {
        m.working_set_mb = bytes_to_mb(counters.WorkingSetSize);
        m.private_mb = bytes_to_mb(counters.PrivateUsage);
    }
    m.responsive = window ? is_responsive(window, kDashboardProbeTimeoutMs) : true;
    m.valid = true;
    return m;
}

void show_dashboard() { show_dashboard(selected_instance()); }

void show_dashboard(const CdrInstance* instance) {
    if (!instance) {
        append_report_line(kDashboardNoSelection);
        return;
    }
    const ProcessMetrics metrics = read_process_metrics(instance->pid, static_cast<HWND>(instance->instance_window));
    append_report_line(dashboard_line(metrics), metrics.valid ? LineTone::Normal : LineTone::Error);
}

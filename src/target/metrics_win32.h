// Looking at a running instance from outside: the responsiveness probe, counters, dashboard.
#pragma once
#include <windows.h>

#include <cstdint>

#include "target/instances.h"
#include "target/metrics.h"

// Does the window answer WM_NULL within the time-out? A null, hung or vanished window: false.
bool is_responsive(HWND window, uint32_t timeout_ms);

// GDI objects, working set and private bytes; probes the window when one is given.
ProcessMetrics read_process_metrics(uint32_t pid, HWND window);

// The dashboard command: one line for the instance given (null: none selected), from any thread.
void show_dashboard(const CdrInstance* instance);
// The same for the selected instance, on the thread that owns the instance list.
void show_dashboard();

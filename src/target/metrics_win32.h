// Looking at a running instance from outside: the responsiveness probe, counters, dashboard.
#pragma once
#include <windows.h>

#include <cstdint>

#include "target/metrics.h"

// Does the window answer WM_NULL within the time-out? A null, hung or vanished window: false.
bool is_responsive(HWND window, uint32_t timeout_ms);

// GDI objects, working set and private bytes; probes the window when one is given.
ProcessMetrics read_process_metrics(uint32_t pid, HWND window);

// The dashboard command: one line for the selected instance.
void show_dashboard();

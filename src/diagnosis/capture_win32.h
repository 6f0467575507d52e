// Main-thread stack capture with the Debug Help library.
#pragma once
#include <atomic>
#include <cstdint>

#include "diagnosis/classify.h"
#include "diagnosis/stack_frame.h"

// How a capture walks the stack.
enum class WalkMode {
    // Suspend, copy the context and the thread's stack memory, resume; walk and name afterwards.
    FromStackCopy,
    // Walk and name while the thread stays suspended (the slow way; kept to check the copy).
    WhileSuspended,
};

struct CaptureTimings {
    double suspended_ms = 0;   // from SuspendThread returning to ResumeThread returning
    double total_ms = 0;       // the whole call
};

// The one entry point: up to 64 named frames of thread tid of process pid (FromStackCopy).
CaptureResult capture_main_thread_stack(uint32_t pid, uint32_t tid);

CaptureResult capture_thread_stack(uint32_t pid, uint32_t tid, WalkMode mode, CaptureTimings* timings);

struct SampleTimings {
    double longest_suspension_ms = 0;   // of any one snapshot
    double walk_ms = 0;                 // walking and naming the snapshots left after the last was taken
    double total_ms = 0;                // the whole call
};

// The snapshots of a plan of thread tid of process pid: each one suspends the thread only to
// copy its context and stack, and is walked and named after the thread runs again: in the
// step after it when earlier walks show there is room, else after the last snapshot, so that
// the walks never stretch the steps. A set stop ends the sampling before its next
// snapshot. Holds the capture lock throughout: no other capture of any process runs meanwhile.
SampledCapture sample_thread_stack(uint32_t pid, uint32_t tid, SamplePlan plan,
                                   const std::atomic<bool>* stop = nullptr, SampleTimings* timings = nullptr);

// The symbol contexts shared by all captures, one for each of the last few processes captured:
// the process id of the latest (0: none) and how many times the engine has been initialised
// in this run (for tests).
uint32_t symbol_context_pid();
uint32_t symbol_context_initialisations();

// Whether the engine is ready for the process: its next capture starts at once.
bool has_symbol_context(uint32_t pid);

// Makes the engine ready for the process now, before it hangs (seconds for a large one), so
// that a later capture keeps to its times: starts it and has it read every module's symbols.
// The thread is not touched. Waits for a capture that runs.
void prepare_symbol_context(uint32_t pid, uint32_t tid);

// The system folder and the "CompanyName" reader for is_system_frame.
SystemFileFacts system_file_facts();

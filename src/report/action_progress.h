// What a running action tells the window besides its report lines: how far it has come. And
// what the window tells the action: that the user asked it to stop. Both cross threads: the
// action runs on its own thread, the window on the user-interface thread.
#pragma once
#include <cstdint>
#include <string>

enum class ProgressKind : uint8_t {
    None,
    SlimFile,            // slimming file `index` of `count`, `name`; `percent` of its bytes done
    CleanupFolders,      // `index` cache folders moved so far
    LoadingSymbols,      // the capture is loading the symbol engine
    ContactingService,   // waiting `seconds` for the signature service
};

struct Progress {
    ProgressKind kind = ProgressKind::None;
    uint32_t index = 0;
    uint32_t count = 0;
    std::u16string name;
    uint32_t percent = 0;
    uint32_t seconds = 0;

    bool operator==(const Progress&) const = default;
};

// ---- Progress: every action reports through this; the window decides what to show.

void report_progress(Progress progress);

// Where reported progress goes. The default sink drops it (tools and tests without a
// window). The sink is called on the reporting thread. Returns the previous sink; null
// puts the default back.
using ProgressSink = void (*)(const Progress& progress);
ProgressSink set_progress_sink(ProgressSink sink);

// The share of `total` that `done` is, in whole percent, 0-100 (0 for a zero total).
uint32_t percent_of(uint64_t done, uint64_t total);

// ---- Cancelling: the window asks, the action looks at its safe points (between files,
// between folders), never in the middle of a write.

void request_cancel();
void clear_cancel_request();
bool cancel_requested();

// One captured call stack: the frames of a hung thread, innermost first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct StackFrame {
    uint64_t address = 0;        // program counter of the frame
    std::u16string image_path;   // as the symbol engine reports it; empty outside any known module
    std::u16string module_name;  // as the symbol engine reports it, with or without its extension
    std::u16string symbol;       // function name; empty when nothing names the address
    uint64_t displacement = 0;   // offset of address from symbol; 0 without one
    std::u16string source_file;
    uint32_t line = 0;
};

struct CaptureResult {
    bool ok = false;             // at least one frame was walked
    std::u16string error;        // one of the fixed capture messages; empty when ok
    std::vector<StackFrame> frames;   // 0 to 64, walk order
};

constexpr size_t kMaxCaptureFrames = 64;

// How many snapshots of a hung thread to take, evenly spread from the first to the last.
struct SamplePlan {
    uint32_t samples = 1;
    uint32_t span_ms = 0;   // from the first snapshot to the last
};
constexpr SamplePlan kCaptureNowSamples{5, 1000};
constexpr SamplePlan kWatchEpisodeSamples{8, 2000};

// Several captures of one thread, each taken as briefly as a single one.
struct SampledCapture {
    bool ok = false;              // at least one sample has a frame
    std::u16string error;         // the first failure's message (one of the capture's); empty when ok
    std::vector<std::vector<StackFrame>> samples;   // in the order taken, each innermost first;
                                                    // a sample that could not be walked is empty
    uint64_t span_ms = 0;         // from the first snapshot to the last, as measured
};

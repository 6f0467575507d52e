// Several captures of one hung thread, folded into what stays and what moves.
//
// A thread blocked in a wait shows the same stack every time. A thread busy in a loop shows the
// same outer frames (the stable part, the callers of the loop) under an innermost frame that
// changes from sample to sample. The fold tells the two apart and picks the frames that stand
// for the whole hang when it is classified and matched against the rules.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnosis/stack_frame.h"

// Two frames stand for the same place in the code: the same module, function and offset into
// it, or, for a frame no symbol names, the same module and address.
bool same_code_place(const StackFrame& a, const StackFrame& b);

// Two frames are in the same function: the same module and function, at any offset; a frame no
// symbol names only at the same address. A loop's frame calls out from several places.
bool same_function(const StackFrame& a, const StackFrame& b);

struct SampleFold {
    size_t samples = 0;          // samples with at least one frame; empty ones are left out
    uint64_t span_ms = 0;        // from the first sample to the last, as given
    std::vector<StackFrame> stable_part;       // frames shared by every sample counted from the
                                               // outermost (the same function in each, see
                                               // same_function), innermost first, as in the
                                               // first sample
    std::vector<StackFrame> innermost;         // each sample's innermost frame, in sample order
    size_t different_innermost = 0;            // how many places the innermost frames name
    StackFrame shared_innermost;               // the innermost frame most samples end in
                                               // (the earliest sample's on a tie)
    size_t shared_innermost_count = 0;         // in how many samples
    bool blocked = false;                      // every sample ends in the same place
    // What to classify and match rules on, innermost first: the shared innermost frame over
    // the stable part; when the stable part is a whole sample, that sample.
    std::vector<StackFrame> frames;
};

// samples: the captured stacks, each innermost first, in the order taken; span_ms: the time
// from the first capture to the last.
SampleFold fold_samples(const std::vector<std::vector<StackFrame>>& samples, uint64_t span_ms);

// The report line of a fold, e.g.
//   "Samples: 8 over 2.0 s; the same innermost frame in 8 of 8 (blocked)"
//   "Samples: 8 over 2.0 s; 5 different innermost frames, 6 shared outer frames (busy)"
// and, when no sample has a frame, "Samples: 0 over 2.0 s; no stack could be walked".
std::u16string samples_line(const SampleFold& fold);

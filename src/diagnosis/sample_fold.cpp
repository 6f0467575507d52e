/*
 * Reduces repeated stacks of one thread to a single representative stack and a report line.
 * fold_samples drops empty samples, measures the tail they share with common_outer_length, groups
 * the innermost frames by same_code_place and combines both into frames. samples_line then only
 * formats the finished fold.
 */
#include "diagnosis/sample_fold.h"

#include <algorithm>
#include <cstddef>

#include "common/text.h"
#include "diagnosis/duration_text.h"

bool same_function(const StackFrame& a, const StackFrame& b) {
    if (a.module_name != b.module_name || a.symbol != b.symbol) return false;
    // Without a symbol, equal module names prove little, so the address must match as well.
    return !a.symbol.empty() || a.address == b.address;
}

// A named function's frames also at the same offset in it.
bool same_code_place(const StackFrame& a, const StackFrame& b) {
    return same_function(a, b) && (a.symbol.empty() || a.displacement == b.displacement);
}

namespace {

// Frames shared by every sample, counted from the outermost: the length of the common tail.
size_t common_outer_length(const std::vector<const std::vector<StackFrame>*>& samples) {
    // Needs at least one sample, which fold_samples ensures by returning early.
    size_t shortest = samples.front()->size();
    for (const auto* s : samples) shortest = std::min(shortest, s->size());
    const std::vector<StackFrame>& first = *samples.front();
    for (size_t depth = 0; depth < shortest; ++depth) {
        // Stacks differ in depth, so indexes run from the outer end: for stacks of 5 and 7 frames,
        // depth 0 compares index 4 with index 6.
        const StackFrame& outer = first[first.size() - 1 - depth];
        for (const auto* s : samples)
            if (!same_function((*s)[s->size() - 1 - depth], outer)) return depth;
    }
    return shortest;
}

}  // namespace

SampleFold fold_samples(const std::vector<std::vector<StackFrame>>& samples, uint64_t span_ms) {
    SampleFold fold;
    fold.span_ms = span_ms;
    std::vector<const std::vector<StackFrame>*> walked;
    for (const auto& s : samples)
        if (!s.empty()) walked.push_back(&s);
    fold.samples = walked.size();
    if (walked.empty()) return fold;

    const size_t stable = common_outer_length(walked);
    const std::vector<StackFrame>& first = *walked.front();
    fold.stable_part.assign(first.end() - std::ptrdiff_t(stable), first.end());

    // Places in order of first appearance, with how many samples end in each.
    std::vector<size_t> counts;
    std::vector<size_t> first_sample;   // index into innermost of each place's first sample
    for (const auto* s : walked) {
        const StackFrame& top = s->front();
        // A linear search over the places seen so far; place ends equal to counts.size() when this
        // one is new.
        size_t place = 0;
        while (place < counts.size() && !same_code_place(fold.innermost[first_sample[place]], top)) ++place;
        if (place == counts.size()) {
            counts.push_back(0);
            // Taken before the push below, so it is the index this sample's top frame is about to
            // get.
            first_sample.push_back(fold.innermost.size());
        }
        ++counts[place];
        fold.innermost.push_back(top);
    }
    size_t best = 0;
    // The strict comparison keeps the earlier place on a tie: tops A, B, B, A give counts 2 and 2,
    // and A stays.
    for (size_t place = 1; place < counts.size(); ++place)
        if (counts[place] > counts[best]) best = place;
    fold.different_innermost = counts.size();
    fold.shared_innermost = fold.innermost[first_sample[best]];
    fold.shared_innermost_count = counts[best];
    // A single walked sample also counts as blocked.
    fold.blocked = counts.size() == 1;

    // A sample no longer than the stable part already contains its innermost frame; putting the
    // shared innermost frame on top could list that function twice.
    const std::vector<StackFrame>* whole = nullptr;
    for (const auto* s : walked)
        if (s->size() == stable) {
            whole = s;
            break;
        }
    if (whole) {
        fold.frames = *whole;
    } else {
        // Frames between the innermost one and the stable part are left out: samples a, b, m and
        // c, d, m fold to a, m.
        fold.frames.push_back(fold.shared_innermost);
        fold.frames.insert(fold.frames.end(), fold.stable_part.begin(), fold.stable_part.end());
    }
    return fold;
}

std::u16string samples_line(const SampleFold& fold) {
    std::u16string line = u"Samples: " + u16_decimal_unsigned(fold.samples) + u" over " + seconds_text(fold.span_ms) + u"; ";
    // Returns before the other fields are read, as they keep their defaults when nothing was
    // walked.
    if (fold.samples == 0) return line + u"no stack could be walked";
    if (fold.blocked)
        return line + u"the same innermost frame in " + u16_decimal_unsigned(fold.shared_innermost_count) + u" of " +
               u16_decimal_unsigned(fold.samples) + u" (blocked)";
    const size_t outer = fold.stable_part.size();
    return line + u16_decimal_unsigned(fold.different_innermost) + u" different innermost frames, " +
           u16_decimal_unsigned(outer) + (outer == 1 ? u" shared outer frame (busy)" : u" shared outer frames (busy)");
}

/*
 * Checks how repeated stack samples of one thread are folded into one stack and a summary line,
 * and when two frames count as the same place in code. The tests build stacks innermost frame
 * first, by laying a few top frames over a slice of one fixed set of outer frames, so that samples
 * share their outer end. The samples go through fold_samples; the stacks in the result are
 * compared with same_stack, its text with samples_line.
 */
#include <gtest/gtest.h>

#include "diagnosis/frames.h"
#include "diagnosis/sample_fold.h"

namespace {

using Stack = std::vector<StackFrame>;

// The address defaults to 0 because it matters only for a frame without a symbol; the frames of
// the fold tests all have one.
StackFrame at(std::u16string module, std::u16string symbol, uint64_t displacement, uint64_t address = 0) {
    StackFrame f = frame(std::move(module), std::move(symbol));
    f.displacement = displacement;
    f.address = address;
    return f;
}

// Outer frames of the fake target's main thread, innermost first, n of them (at most 6).
Stack outer(size_t n) {
    const Stack all = {at(u"myplug.cpg", u"PlugBusyLoop", 152), at(u"coreldrw", u"start_hang", 180),
                       at(u"coreldrw", u"fake_main_proc", 180), at(u"user32", u"DispatchMessageW", 53),
                       at(u"kernel32", u"BaseThreadInitThunk", 9), at(u"ntdll", u"RtlUserThreadStart", 136)};
    // Counting back from the end keeps the outermost frames: outer(2) is BaseThreadInitThunk and
    // RtlUserThreadStart. An n above 6 would step before the first element.
    return Stack(all.end() - std::ptrdiff_t(n), all.end());
}

Stack over(Stack top, const Stack& below) {
    top.insert(top.end(), below.begin(), below.end());
    return top;
}

bool same_stack(const Stack& a, const Stack& b) {
    // Without this, b[i] could run past the end, and a stack that is only the beginning of another
    // could pass as equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_code_place(a[i], b[i])) return false;
    return true;
}

TEST(SameCodePlace, ModuleFunctionAndOffsetOrTheAddress) {
    struct Case {
        const char* name;
        StackFrame a, b;
        bool same;
    };
    // With a symbol, the module, symbol and offset decide and the address is ignored: 100 and 200
    // are the same place at offset 4. Without one the address decides, so 100 and 104 differ
    // although both offsets are 0.
    const Case cases[] = {
        {"same function and offset, other address", at(u"m", u"f", 4, 100), at(u"m", u"f", 4, 200), true},
        {"same function, other offset", at(u"m", u"f", 4, 100), at(u"m", u"f", 8, 104), false},
        {"same function name in another module", at(u"m", u"f", 4), at(u"n", u"f", 4), false},
        {"no symbol, same address", at(u"m", u"", 0, 100), at(u"m", u"", 0, 100), true},
        {"no symbol, other address", at(u"m", u"", 0, 100), at(u"m", u"", 0, 104), false},
        {"no module, no symbol, same address", at(u"", u"", 0, 100), at(u"", u"", 0, 100), true},
    };
    for (const Case& c : cases) EXPECT_EQ(same_code_place(c.a, c.b), c.same) << c.name;
}

TEST(FoldSamples, BlockedThreadShowsTheSameStackEveryTime) {
    const Stack wait = over({at(u"ntdll", u"NtWaitForMultipleObjects", 20), at(u"fakeprint", u"PrintHangWait", 60)},
                            outer(5));
    // Eight copies of a seven-frame stack. One innermost frame in all samples is what makes the
    // thread blocked.
    const SampleFold fold = fold_samples(std::vector<Stack>(8, wait), 2000);
    EXPECT_TRUE(fold.blocked);
    EXPECT_EQ(fold.samples, 8u);
    EXPECT_EQ(fold.different_innermost, 1u);
    EXPECT_EQ(fold.shared_innermost_count, 8u);
    EXPECT_EQ(fold.innermost.size(), 8u);
    EXPECT_TRUE(same_stack(fold.stable_part, wait));
    EXPECT_TRUE(same_stack(fold.frames, wait));
    EXPECT_EQ(samples_line(fold), u"Samples: 8 over 2.0 s; the same innermost frame in 8 of 8 (blocked)");
}

TEST(FoldSamples, BusyThreadMovesAboveItsStableCallers) {
    const StackFrame mix = at(u"myplug.cpg", u"busy_mix", 37), fold_leaf = at(u"myplug.cpg", u"busy_fold", 12),
                     scan = at(u"myplug.cpg", u"busy_scan", 40), scan_later = at(u"myplug.cpg", u"busy_scan", 52);
    const StackFrame round_at_mix = at(u"myplug.cpg", u"busy_round", 21),
                     round_at_fold = at(u"myplug.cpg", u"busy_round", 34),
                     round_at_scan = at(u"myplug.cpg", u"busy_round", 47);
    // The loop's callers are the six outer frames; busy_round, the loop, is in every sample
    // too, at the offset of the leaf it called, so seven frames are shared. The sample that
    // ends in busy_round itself is the whole stable part, and stands for the fold.
    const std::vector<Stack> samples = {
        over({mix, round_at_mix}, outer(6)),       over({scan, round_at_scan}, outer(6)),
        over({round_at_fold}, outer(6)),           over({scan, round_at_scan}, outer(6)),
        over({fold_leaf, round_at_fold}, outer(6)), over({scan_later, round_at_scan}, outer(6)),
        over({scan, round_at_scan}, outer(6)),      over({mix, round_at_mix}, outer(6)),
    };
    // The innermost frames are mix, scan, round_at_fold, scan, fold_leaf, scan_later, scan, mix:
    // five different places, as scan and scan_later are one function at two offsets. scan leads
    // with three. The 2049 ms are shown with one decimal, as 2.0 s.
    const SampleFold fold = fold_samples(samples, 2049);
    EXPECT_FALSE(fold.blocked);
    EXPECT_EQ(fold.different_innermost, 5u);
    // Callers are matched by function and not by offset, or busy_round would drop out. same_stack
    // does compare offsets, so this also pins whose frame is kept: the first sample's, at offset
    // 21.
    EXPECT_TRUE(same_stack(fold.stable_part, over({round_at_mix}, outer(6))));
    ASSERT_EQ(fold.innermost.size(), 8u);
    EXPECT_TRUE(same_code_place(fold.innermost[2], round_at_fold));
    EXPECT_TRUE(same_code_place(fold.shared_innermost, scan));
    EXPECT_EQ(fold.shared_innermost_count, 3u);
    // The commonest innermost frame, scan, is not put on top here. The third sample has nothing
    // above the stable part and is taken as it is, with its own offset 34.
    EXPECT_TRUE(same_stack(fold.frames, over({round_at_fold}, outer(6))));
    EXPECT_EQ(samples_line(fold), u"Samples: 8 over 2.0 s; 5 different innermost frames, 7 shared outer frames (busy)");
}

// A loop that calls out from two places of its own, one of them a wait: its frame is shared at
// two offsets, and the fold still has it under whatever innermost frame most samples show.
TEST(FoldSamples, ALoopThatCallsOutFromSeveralPlacesStaysInTheStablePart) {
    const StackFrame loop_at_leaf = at(u"myplug.cpg", u"PlugBusyLoop", 152),
                     loop_at_wait = at(u"myplug.cpg", u"PlugBusyLoop", 228);
    const StackFrame wait = at(u"ntdll", u"NtWaitForMultipleObjects", 20);
    const std::vector<Stack> samples = {
        over({at(u"myplug.cpg", u"busy_mix", 29), loop_at_leaf}, outer(3)),
        over({wait, loop_at_wait}, outer(3)),
        over({at(u"myplug.cpg", u"busy_scan", 48), loop_at_leaf}, outer(3)),
    };
    // Each innermost frame is seen once, so the tie goes to the first sample, and its busy_mix is
    // laid over the four shared frames.
    const SampleFold fold = fold_samples(samples, 2000);
    EXPECT_FALSE(fold.blocked);
    EXPECT_EQ(fold.stable_part.size(), 4u);
    EXPECT_TRUE(same_stack(fold.frames, over({at(u"myplug.cpg", u"busy_mix", 29), loop_at_leaf}, outer(3))));
    EXPECT_EQ(samples_line(fold), u"Samples: 3 over 2.0 s; 3 different innermost frames, 4 shared outer frames (busy)");
}

TEST(FoldSamples, OneSampleIsItsOwnStablePart) {
    const Stack only = over({at(u"fakefont", u"FontHangWait", 8)}, outer(3));
    const SampleFold fold = fold_samples({only}, 0);
    EXPECT_TRUE(fold.blocked);
    EXPECT_TRUE(same_stack(fold.frames, only));
    EXPECT_EQ(samples_line(fold), u"Samples: 1 over 0.0 s; the same innermost frame in 1 of 1 (blocked)");
}

TEST(FoldSamples, SamplesOfDifferentDepths) {
    const StackFrame x = at(u"myplug.cpg", u"x", 1), y = at(u"myplug.cpg", u"y", 2), z = at(u"myplug.cpg", u"z", 3);
    struct Case {
        const char* name;
        std::vector<Stack> samples;
        Stack stable;
        Stack frames;
        std::u16string line;
    };
    // Depths differ, so samples are lined up from the outermost frame. In the first case x and its
    // two callers match from that end; from the inner end x would meet y. In the second, z meets
    // y, so one frame is shared, and z is left out of the result. In the third the outermost
    // frames are y, y, x, x: none is shared, and y leads with two of four innermost frames.
    const Case cases[] = {
        {"the shorter sample is the stable part: that sample is matched",
         {over({x}, outer(2)), over({y, z, x}, outer(2))}, over({x}, outer(2)), over({x}, outer(2)),
         u"Samples: 2 over 1.0 s; 2 different innermost frames, 3 shared outer frames (busy)"},
        {"a tie of innermost frames goes to the earliest sample",
         {over({x, z}, outer(1)), over({y}, outer(1))}, outer(1), over({x}, outer(1)),
         u"Samples: 2 over 1.0 s; 2 different innermost frames, 1 shared outer frame (busy)"},
        {"nothing shared: only the shared innermost frame",
         {{x, y}, {y}, {z, y, x}, {y, x}}, {}, {y},
         u"Samples: 4 over 1.0 s; 3 different innermost frames, 0 shared outer frames (busy)"},
        {"the same innermost frame over different callers is still blocked",
         {over({x}, outer(2)), over({x, z}, outer(2))}, outer(2), over({x}, outer(2)),
         u"Samples: 2 over 1.0 s; the same innermost frame in 2 of 2 (blocked)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleFold fold = fold_samples(c.samples, 1000);
        EXPECT_TRUE(same_stack(fold.stable_part, c.stable));
        EXPECT_TRUE(same_stack(fold.frames, c.frames));
        EXPECT_EQ(samples_line(fold), c.line);
    }
}

// An empty sample is a capture that walked nothing: it is left out of the fold.
TEST(FoldSamples, EmptySamplesAreLeftOut) {
    const Stack wait = over({at(u"ntdll", u"NtWaitForMultipleObjects", 20)}, outer(2));
    // Two of the four samples are empty, so the counts say 2 of 2, but the time stays the full 1.5
    // s.
    const SampleFold some = fold_samples({{}, wait, {}, wait}, 1500);
    EXPECT_EQ(some.samples, 2u);
    EXPECT_TRUE(some.blocked);
    EXPECT_TRUE(same_stack(some.frames, wait));
    EXPECT_EQ(samples_line(some), u"Samples: 2 over 1.5 s; the same innermost frame in 2 of 2 (blocked)");

    // No samples and only empty samples must end the same. Such a fold is not blocked, although no
    // two innermost frames differ in it.
    for (const std::vector<Stack>& none : {std::vector<Stack>{}, std::vector<Stack>{{}, {}}}) {
        const SampleFold fold = fold_samples(none, 2000);
        EXPECT_EQ(fold.samples, 0u);
        EXPECT_FALSE(fold.blocked);
        EXPECT_TRUE(fold.frames.empty());
        EXPECT_TRUE(fold.innermost.empty());
        EXPECT_EQ(samples_line(fold), u"Samples: 0 over 2.0 s; no stack could be walked");
    }
}

}  // namespace

/*
 * Drives the hang watch with made-up probe rounds and times, so no process, window or clock is
 * needed. The timeline test describes each instance as phases, turns them into one list of probes
 * per round and collects the PIDs the watch reports as hung or exited. The line tests call start,
 * round and stop directly on one HangWatch, which carries all state from call to call, so the
 * order of the calls and their rising times matter. The last test checks how a threshold text or
 * number becomes seconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "diagnosis/hang_watch.h"

namespace {

// What an instance does over time: each phase lasts until its end (exclusive).
enum class Does { Answers, Hangs, Gone, Unlisted };
struct Phase {
    uint64_t until_ms;
    Does does;
};
// The phases must be in order of rising until_ms, because the first one that has not ended yet is
// taken.
struct Timeline {
    uint32_t pid;
    std::vector<Phase> phases;   // after the last phase: Unlisted
};

// The end is exclusive: with answers until 2000 and hangs until 60000, the round at 1500 is
// answered and the one at 2000 is the first silent one.
Does doing_at(const Timeline& t, uint64_t ms) {
    for (const Phase& p : t.phases)
        if (ms < p.until_ms) return p.does;
    return Does::Unlisted;
}

// Unlisted and Gone are different inputs to the watch: an unlisted instance has no probe in the
// round at all, while a gone one is still listed with the outcome Gone.
std::vector<WatchProbe> round_at(const std::vector<Timeline>& timelines, uint64_t ms) {
    std::vector<WatchProbe> probes;
    for (const Timeline& t : timelines) {
        const Does d = doing_at(t, ms);
        if (d == Does::Unlisted) continue;
        const ProbeOutcome o = d == Does::Answers ? ProbeOutcome::Answered
                               : d == Does::Hangs ? ProbeOutcome::Silent
                                                  : ProbeOutcome::Gone;
        // The pointer is a made-up value that differs for each PID, such as 1600 for PID 100;
        // nothing here reads through it.
        probes.push_back({t.pid, reinterpret_cast<void*>(uintptr_t(t.pid) * 16), o});
    }
    return probes;
}

// Runs the watch over the timelines with a round every 500 ms from 0 to end_ms and tells what
// it decided, as "hung PID @ms" and "exited PID @ms".
std::vector<std::string> decisions(const std::vector<Timeline>& timelines, uint64_t end_ms, uint32_t threshold_s = 5) {
    HangWatch watch;
    // The watch gets the round at 0 twice, here and in the first pass of the loop, so a repeated
    // round at the same time must not change what is decided.
    start_watch(watch, 0, threshold_s, round_at(timelines, 0));
    std::vector<std::string> out;
    for (uint64_t ms = 0; ms <= end_ms; ms += 500) {
        const WatchEvents e = watch_round(watch, ms, round_at(timelines, ms));
        // Within one round the hangs are written before the exits, whatever order the watch found
        // them in; the expected lists rely on this.
        for (uint32_t pid : e.hung) out.push_back("hung " + std::to_string(pid) + " @" + std::to_string(ms));
        for (uint32_t pid : e.exited) out.push_back("exited " + std::to_string(pid) + " @" + std::to_string(ms));
    }
    return out;
}

using A = std::vector<std::string>;

TEST(HangWatch, Timelines) {
    constexpr Does answers = Does::Answers, hangs = Does::Hangs, gone = Does::Gone, unlisted = Does::Unlisted;
    struct Case {
        const char* name;
        std::vector<Timeline> timelines;
        uint64_t end_ms;
        uint32_t threshold_s;
        A expected;
    };
    // Times follow from the first silent round plus the threshold. Answers until 2000 make 2000
    // the first silent round, so a 5 s threshold gives 7000. In the re-arming case the hang from 0
    // is told at 5000, the answer at 6000 ends it, and the silence from 6500 is told at 11500. An
    // exit without a Gone phase comes from the timeline running out: the instance is missing from
    // the round at 5000, before its silence since 2000 could reach the threshold.
    const Case cases[] = {
        {"an answering instance gives nothing", {{100, {{60000, answers}}}}, 30000, 5, {}},
        {"a hang is one episode, at the threshold after its first silent round",
         {{100, {{2000, answers}, {60000, hangs}}}}, 30000, 5, {"hung 100 @7000"}},
        {"hang, recover, hang again: two episodes",
         {{100, {{2000, answers}, {10000, hangs}, {12000, answers}, {60000, hangs}}}}, 30000, 5,
         {"hung 100 @7000", "hung 100 @17000"}},
        {"one answer re-arms it", {{100, {{6000, hangs}, {6500, answers}, {60000, hangs}}}}, 15000, 5,
         {"hung 100 @5000", "hung 100 @11500"}},
        {"silences shorter than the threshold are no hang",
         {{100, {{1000, answers}, {5500, hangs}, {6000, answers}, {10500, hangs}, {60000, answers}}}}, 20000, 5, {}},
        {"hung when the watch starts", {{100, {{60000, hangs}}}}, 10000, 5, {"hung 100 @5000"}},
        {"the threshold setting counts", {{100, {{1000, answers}, {60000, hangs}}}}, 10000, 2, {"hung 100 @3000"}},
        {"exit while hung, before the threshold: only the exit",
         {{100, {{2000, answers}, {5000, hangs}}}}, 10000, 5, {"exited 100 @5000"}},
        {"exit while hung, after the episode",
         {{100, {{8000, hangs}, {60000, gone}}}}, 10000, 5, {"hung 100 @5000", "exited 100 @8000"}},
        {"gone while still listed is an exit at once",
         {{100, {{3000, answers}, {60000, gone}}}}, 10000, 5, {"exited 100 @3000"}},
        {"an instance that appears later is watched too",
         {{100, {{60000, answers}}}, {200, {{3000, unlisted}, {60000, hangs}}}}, 10000, 5, {"hung 200 @8000"}},
        {"two instances hang apart, each once",
         {{100, {{1000, answers}, {60000, hangs}}}, {200, {{4000, answers}, {60000, hangs}}}}, 15000, 5,
         {"hung 100 @6000", "hung 200 @9000"}},
        {"an instance that was gone before it was seen is not watched",
         {{100, {{60000, answers}}}, {200, {{2000, unlisted}, {60000, gone}}}}, 10000, 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(decisions(c.timelines, c.end_ms, c.threshold_s), c.expected) << c.name;
}

std::vector<std::u16string> lines_of(const WatchEvents& e) { return e.lines; }

TEST(HangWatch, ReportLines) {
    auto probe = [](uint32_t pid, ProbeOutcome o) { return WatchProbe{pid, nullptr, o}; };
    constexpr ProbeOutcome answered = ProbeOutcome::Answered, silent = ProbeOutcome::Silent;
    HangWatch watch;
    EXPECT_EQ(lines_of(start_watch(watch, 1000, 5, {probe(100, answered), probe(200, answered)})),
              std::vector<std::u16string>{u"[Watch] Started: watching 2 CDR instances (PID 100, 200), hang threshold 5 s"});
    EXPECT_TRUE(watch_round(watch, 1500, {probe(100, silent), probe(200, silent)}).lines.empty());
    // The silence began in the round at 1500, so at 6500 it is exactly 5000 ms long: reaching the
    // threshold is enough.
    EXPECT_EQ(lines_of(watch_round(watch, 6500, {probe(100, silent), probe(200, silent)})),
              (std::vector<std::u16string>{u"[Watch] Hang noticed: PID 100 has not answered for 5.0 s",
                                           u"[Watch] Hang noticed: PID 200 has not answered for 5.0 s"}));
    // PID 100 was silent from 1500 to 9000, hence 7.5 s. PID 200 is still silent but its hang was
    // already told, so it gives no second line.
    EXPECT_EQ(lines_of(watch_round(watch, 9000, {probe(100, answered), probe(200, silent), probe(300, answered)})),
              (std::vector<std::u16string>{u"[Watch] PID 100 answers again after 7.5 s", u"[Watch] Watching PID 300 too"}));
    // PID 200 is missing from this round, which counts as an exit, and its line adds the silence
    // of 9500 - 1500 = 8000 ms. PID 300 had answered, so its line is the short one.
    EXPECT_EQ(lines_of(watch_round(watch, 9500, {probe(100, answered), probe(300, ProbeOutcome::Gone)})),
              (std::vector<std::u16string>{u"[Watch] PID 200 exited; it had not answered for 8.0 s",
                                           u"[Watch] PID 300 exited"}));
    // The watch ran from 1000 to 201400, which is 200.4 s; from a minute on, the line drops the
    // tenths.
    EXPECT_EQ(lines_of(stop_watch(watch, 201'400)),
              std::vector<std::u16string>{u"[Watch] Stopped after 3 min 20 s; 2 hangs noticed"});
    EXPECT_FALSE(watch.running);
    // After the stop, a round or a second stop gives no lines.
    EXPECT_TRUE(watch_round(watch, 202'000, {probe(100, silent)}).lines.empty());
    EXPECT_TRUE(stop_watch(watch, 203'000).lines.empty());
}

TEST(HangWatch, StartAndStopLinesCountWhatTheyTell) {
    HangWatch watch;
    EXPECT_EQ(start_watch(watch, 0, 7, {}).lines.at(0), u"[Watch] Started: watching 0 CDR instances, hang threshold 7 s");
    EXPECT_EQ(stop_watch(watch, 12'340).lines.at(0), u"[Watch] Stopped after 12.3 s; no hang noticed");
    // The same HangWatch is started again with times from 0. The threshold of 500 is clamped to
    // 120, so the silence from 0 becomes a hang in the round at 120000.
    EXPECT_EQ(start_watch(watch, 0, 500, {{42, nullptr, ProbeOutcome::Answered}}).lines.at(0),
              u"[Watch] Started: watching 1 CDR instance (PID 42), hang threshold 120 s");
    watch_round(watch, 0, {{42, nullptr, ProbeOutcome::Silent}});
    watch_round(watch, 120'000, {{42, nullptr, ProbeOutcome::Silent}});
    EXPECT_EQ(stop_watch(watch, 130'000).lines.at(0), u"[Watch] Stopped after 2 min 10 s; 1 hang noticed");
}

TEST(HangSeconds, NumbersAreClampedAndTheRestGivesTheDefault) {
    struct Case {
        std::u16string text;
        uint32_t seconds;
    };
    // Spaces around the digits are allowed, but not between them. A sign, a fraction, a unit or
    // full-width digits give the default of 5 instead of a clamped value: "-3" gives 5, not 2. A
    // number too large for any integer type still counts as a number and gives 120.
    const Case cases[] = {
        {u"5", 5},     {u"2", 2},      {u"120", 120},    {u" 30 ", 30},   {u"007", 7},
        {u"1", 2},     {u"0", 2},      {u"121", 120},    {u"99999999999999999999999", 120},
        {u"", 5},      {u"  ", 5},     {u"-3", 5},       {u"+10", 5},     {u"7.5", 5},
        {u"ten", 5},   {u"10s", 5},    {u"1 0", 5},      {u"\uff11\uff10", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(hang_seconds_from_text(c.text), c.seconds) << u16_to_ascii(c.text);
    // The pairs include both limits, their outer neighbours and the largest value a 32-bit number
    // can hold.
    for (auto [number, seconds] : {std::pair<uint64_t, uint32_t>{0, 2}, {1, 2}, {2, 2}, {60, 60}, {120, 120},
                                   {121, 120}, {0xFFFFFFFF, 120}})
        EXPECT_EQ(clamp_hang_seconds(number), seconds) << number;
}

}  // namespace

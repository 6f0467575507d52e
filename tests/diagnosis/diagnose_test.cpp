/*
 * Drives the capture-and-diagnose code with its platform steps replaced by fakes that answer from
 * globals, so no real process is probed or walked. A CaptureAction test picks a target with
 * select(), sets g_capture or g_samples, calls run(), and compares the report lines, the stored
 * last capture or the verdict with expected values. The report, the last capture, the instance
 * list and the selected index outlive a single test, so the fixture resets them before each one.
 * The tests at the end need no fixture and check the time and severity helpers directly.
 */
#include <gtest/gtest.h>

#include "common/report_texts.h"
#include "diagnosis/diagnose.h"
#include "diagnosis/frames.h"
#include "diagnosis/last_capture.h"

namespace {

// What the fake platform steps answer.
bool g_responsive = false;
// The two counters let a test prove that a step was skipped, not merely that its answer made no
// difference.
int g_probes = 0;
int g_captures = 0;
// Left as reset, with at most an error text set, this makes fake_sample report a failed capture;
// captured() builds the successful kind.
CaptureResult g_capture;

// Ignores the window pointer, so the made-up handle from select() is not dereferenced here. A
// wrong timeout fails the running test but still returns an answer.
bool fake_responsive(void*, uint32_t timeout_ms) {
    ++g_probes;
    EXPECT_EQ(timeout_ms, 800u);
    return g_responsive;
}

// Samples as given, or else g_capture's frames in every sample of the plan.
std::vector<std::vector<StackFrame>> g_samples;
// The plan of the latest capture, kept so that a test can check afterwards how many samples were
// asked for and over what span.
SamplePlan g_plan;

// Checks that the ids of the selected instance reach the capture step, then answers at once: no
// time passes, whatever span the plan asks for.
SampledCapture fake_sample(uint32_t pid, uint32_t tid, SamplePlan plan) {
    ++g_captures;
    g_plan = plan;
    EXPECT_EQ(pid, 4242u);
    EXPECT_EQ(tid, 77u);
    SampledCapture s;
    // Samples in g_samples count as a success by themselves, so a test that sets them need not
    // fill g_capture.
    s.ok = g_capture.ok || !g_samples.empty();
    s.error = g_capture.error;
    // The span is echoed from the plan, which is where "1.0 s" (1000 ms) and "2.0 s" (2000 ms) in
    // the reports come from.
    s.span_ms = plan.span_ms;
    // Repeating one stack for every sample gives the blocked case: a plan of 5 samples reads "5 of
    // 5", one of 8 reads "8 of 8".
    s.samples = g_samples.empty() ? std::vector<std::vector<StackFrame>>(plan.samples, g_capture.frames) : g_samples;
    return s;
}

// Single-digit parts, so the verdict's time "09:05:07" also shows that each part is padded.
std::tm fixed_clock() {
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
}

CaptureResult captured(std::vector<StackFrame> frames) {
    CaptureResult r;
    r.ok = true;
    r.frames = std::move(frames);
    return r;
}

// Innermost frame first: three system wait frames, then fakeprint, which the verdict test expects
// as the suspect module, then the program itself.
std::vector<StackFrame> print_stack() {
    return {frame(u"ntdll", u"NtWaitForMultipleObjects"), frame(u"kernelbase", u"WaitForMultipleObjectsEx"),
            frame(u"kernelbase", u"WaitForSingleObject"), frame(u"fakeprint", u"PrintHangWait"),
            frame(u"coreldrw", u"start_hang")};
}

class CaptureAction : public ::testing::Test {
protected:
    void SetUp() override {
        clear_report_lines();
        reset_last_capture();
        instance_list().clear();
        selected_instance_index() = -1;
        g_responsive = false;
        g_probes = g_captures = 0;
        g_capture = {};
        // Must be emptied: samples left by an earlier test would take precedence over g_capture in
        // fake_sample.
        g_samples.clear();
        g_plan = {};
        steps.is_responsive = fake_responsive;
        steps.sample = fake_sample;
        steps.local_time = fixed_clock;
    }
    // Makes one instance the selected target. Pass a null window to test a target that cannot be
    // probed.
    void select(std::u16string version, void* window = reinterpret_cast<void*>(0x1234)) {
        CdrInstance i;
        i.pid = 4242;
        i.main_thread_id = 77;
        i.instance_window = window;
        i.version = std::move(version);
        // The target sits at index 1 behind a default entry, so code that took the first instance
        // instead of the selected one would fail the id checks in fake_sample.
        instance_list() = {CdrInstance{}, i};
        selected_instance_index() = 1;
    }
    // Does not clear the report first, so a test that runs several times and compares whole
    // reports has to call clear_report_lines() in between.
    std::vector<std::u16string> run() {
        run_capture_and_diagnose(steps, rules);
        return report_texts();
    }
    CaptureSteps steps;
    // Each test has its own copy, so a test may insert rules without affecting the others.
    std::vector<DiagnosisRule> rules = builtin_rules();
};

using Lines = std::vector<std::u16string>;

// The full block for a matched rule. The frame heading says 8 although only five frames exist, and
// an empty line closes the block.
TEST_F(CaptureAction, MatchedRuleBlock) {
    select(u"24.5.0.686");
    g_capture = captured(print_stack());
    EXPECT_EQ(run(), (Lines{
                         u"[Capture] Target: PID 4242  Version 24.5.0.686",
                         u"===== Diagnosis =====",
                         u"Samples: 5 over 1.0 s; the same innermost frame in 5 of 5 (blocked)",
                         u"[Stuck in print spooling] (severity: high)",
                         u"Your default printer is most likely a network printer or offline - the No.1 cause of slow "
                         u"startup and random freezes in CDR. Use 'Temp Switch (auto-revert)' on the Fix tab, or set "
                         u"the default printer to Microsoft Print to PDF in system settings.",
                         u"--- Top 8 frames ---",
                         u"  ntdll!NtWaitForMultipleObjects",
                         u"  kernelbase!WaitForMultipleObjectsEx",
                         u"  kernelbase!WaitForSingleObject",
                         u"  fakeprint!PrintHangWait",
                         u"  coreldrw!start_hang",
                         u"",
                     }));
    // A target with a window is probed exactly once before it is captured.
    EXPECT_EQ(g_probes, 1);
    EXPECT_EQ(last_capture_category(), kCategoryPrint);
    EXPECT_EQ(last_capture_frames().size(), 5u);
    EXPECT_EQ(last_capture_version(), u"24.5.0.686");
}

// With nothing but system modules on the stack no rule matches. Compared with a matched block, the
// title carries the suspect label instead of a severity, and a hint line about submitting follows
// the advice.
TEST_F(CaptureAction, FallbackWithSuspectModuleForSystemWaits) {
    select(u"24.5.0.686");
    g_capture = captured({frame(u"ntdll", u"NtWaitForMultipleObjects"), frame(u"kernelbase", u"WaitForSingleObjectEx"),
                          frame(u"kernel32", u"BaseThreadInitThunk")});
    Lines got = run();
    EXPECT_EQ(got, (Lines{
                       u"[Capture] Target: PID 4242  Version 24.5.0.686",
                       u"===== Diagnosis =====",
                         u"Samples: 5 over 1.0 s; the same innermost frame in 5 of 5 (blocked)",
                       u"[Could not classify automatically]  Suspect module: System-level wait (submit to analyze "
                       u"further)",
                       u"Copy the raw stack, or click 'Submit Unknown (anonymous)' on the Cloud tab to help improve the "
                       u"signature database.",
                       u"  (No signature matched - you may click 'Submit Unknown' to feed the community database "
                       u"anonymously.)",
                       u"--- Top 8 frames ---",
                       u"  ntdll!NtWaitForMultipleObjects",
                       u"  kernelbase!WaitForSingleObjectEx",
                       u"  kernel32!BaseThreadInitThunk",
                       u"",
                   }));
    EXPECT_EQ(last_capture_category(), kCategorySystemOnly);
}

TEST_F(CaptureAction, ThirdPartyFrameWithoutNames) {
    select(u"");
    // Only the address is set, so the frame prints as "?!(no symbol)".
    StackFrame nameless;
    nameless.address = 0x7ff000123456;
    g_capture = captured({nameless, frame(u"crlcore", u"CoreHangWait")});
    EXPECT_EQ(run(), (Lines{
                         u"[Capture] Target: PID 4242  Version (unknown)",
                         u"===== Diagnosis =====",
                         u"Samples: 5 over 1.0 s; the same innermost frame in 5 of 5 (blocked)",
                         u"[Blocked in a third-party component]",
                         u"This component is not part of CDR itself - submit the signature to confirm its source.",
                         u"  (No signature matched - you may click 'Submit Unknown' to feed the community database "
                         u"anonymously.)",
                         u"--- Top 8 frames ---",
                         u"  ?!(no symbol)",
                         u"  crlcore!CoreHangWait",
                         u"",
                     }));
    // The version is kept as read: empty, not "(unknown)".
    EXPECT_EQ(last_capture_version(), u"");
    // The nameless innermost frame decides this: crlcore alone is classified as kCategoryCdrCore
    // in LastCaptureReplacedOnlyBySuccessfulCaptures.
    EXPECT_EQ(last_capture_category(), kCategoryThirdParty);
}

TEST_F(CaptureAction, AtMostEightFrameLines) {
    select(u"1.0");
    std::vector<StackFrame> deep;
    // Names run from fA to fZ and then repeat, so neighbouring frames differ and the first eight
    // are fA to fH.
    for (int i = 0; i < 64; ++i) deep.push_back(frame(u"myplug.cpg", u"f" + std::u16string(1, char16_t(u'A' + i % 26))));
    g_capture = captured(deep);
    Lines got = run();
    // One target line, five lines of heading, samples, title, advice and frame heading, eight
    // frames and the closing empty line make 15. The frames therefore sit at indexes 6 to 13.
    ASSERT_EQ(got.size(), 1u + 5u + 8u + 1u);
    EXPECT_EQ(got[3], u"[Stuck in a third-party plugin] (severity: high)");
    EXPECT_EQ(got[5], u"--- Top 8 frames ---");
    EXPECT_EQ(got[6], u"  myplug.cpg!fA");
    EXPECT_EQ(got[13], u"  myplug.cpg!fH");
    EXPECT_EQ(got[14], u"");
    // The submission keeps every frame, not only the printed ones.
    EXPECT_EQ(last_capture_frames().size(), 64u);
}

TEST_F(CaptureAction, NoSelection) {
    instance_list() = {CdrInstance{}};
    // The list holds one entry, so these are no selection, one past the end and far past the end.
    // Each must be refused before the list is indexed.
    for (int32_t index : {-1, 1, 7}) {
        clear_report_lines();
        selected_instance_index() = index;
        EXPECT_EQ(run(), (Lines{u"[Capture] Please select a CDR instance first."}));
    }
    instance_list().clear();
    selected_instance_index() = -1;
    clear_report_lines();
    EXPECT_EQ(run(), (Lines{u"[Capture] Please select a CDR instance first."}));
    // The counters are reset only in SetUp, so this covers all four runs above.
    EXPECT_EQ(g_probes + g_captures, 0);
}

// A good capture is ready, so only the probe's answer can stop the run. The target line is still
// printed first.
TEST_F(CaptureAction, ResponsiveTargetIsNotCaptured) {
    select(u"24.5.0.686");
    g_responsive = true;
    g_capture = captured(print_stack());
    EXPECT_EQ(run(), (Lines{u"[Capture] Target: PID 4242  Version 24.5.0.686",
                            u"[Capture] CDR main thread is responsive right now. Click 'Capture Now' again while it "
                            u"hangs."}));
    EXPECT_EQ(g_captures, 0);
}

TEST_F(CaptureAction, NullWindowSkipsTheProbe) {
    select(u"24.5.0.686", nullptr);
    // If the probe were made, this answer would end the run without a capture.
    g_responsive = true;
    g_capture = captured(print_stack());
    Lines got = run();
    EXPECT_EQ(g_probes, 0);
    EXPECT_EQ(g_captures, 1);
    // Stops the test here if the block is absent, before got[1] is read out of range.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], u"===== Diagnosis =====");
}

TEST_F(CaptureAction, FailedCapture) {
    select(u"24.5.0.686");
    // Only the error is set; ok stays false from the reset in SetUp. The text must appear
    // unchanged after "Failed: ", and no diagnosis block may follow.
    g_capture.error = u"Stack walk failed. CDR may have recovered - capture again while it hangs.";
    EXPECT_EQ(run(), (Lines{u"[Capture] Target: PID 4242  Version 24.5.0.686",
                            u"[Capture] Failed: Stack walk failed. CDR may have recovered - capture again while it "
                            u"hangs."}));
    EXPECT_EQ(report_lines()[0].tone, LineTone::Normal);
    EXPECT_EQ(report_lines()[1].tone, LineTone::Error);
}

TEST_F(CaptureAction, TheBlockSetsItsTonesWhateverItsTextsSay) {
    // Names that come from the target or a signature document never pick a colour.
    select(u"[OK] failed");
    g_capture = captured({frame(u"failed.dll", u"[HIGH RISK]"), frame(u"=====", u"[WARN]")});
    run();
    std::vector<LineTone> tones;
    for (const ReportLine& line : report_lines()) tones.push_back(line.tone);
    using enum LineTone;
    // In order: target, heading, samples, title, advice, submit hint, frame heading, two frames
    // and the closing empty line.
    EXPECT_EQ(tones, (std::vector<LineTone>{Normal, Heading, Normal, Normal, Normal, Normal, Muted, Muted, Muted, Normal}));
}

TEST_F(CaptureAction, LastCaptureReplacedOnlyBySuccessfulCaptures) {
    // The state after a reset, before any capture has succeeded.
    EXPECT_TRUE(last_capture_frames().empty());
    EXPECT_EQ(last_capture_category(), kNoCategory);
    EXPECT_TRUE(last_capture_version().empty());

    select(u"24.5.0.686");
    g_capture = captured(print_stack());
    run();
    ASSERT_EQ(last_capture_frames().size(), 5u);
    EXPECT_EQ(last_capture_frames()[3].symbol, u"PrintHangWait");

    // A failed capture, a responsive target and no selection leave it alone.
    g_capture = {};
    g_capture.error = u"Failed to read thread context.";
    run();
    // Stays true for the next run as well, where the missing selection ends the run before any
    // probe.
    g_responsive = true;
    run();
    selected_instance_index() = -1;
    run();
    EXPECT_EQ(last_capture_frames().size(), 5u);
    EXPECT_EQ(last_capture_category(), kCategoryPrint);
    EXPECT_EQ(last_capture_version(), u"24.5.0.686");

    // The next success replaces all three, also when no rule matched.
    select(u"");
    // Without this the run would stop at the probe and the old capture would remain. The call to
    // select() above has already restored the selected index.
    g_responsive = false;
    g_capture = captured({frame(u"crlcore", u"CoreHangWait")});
    run();
    ASSERT_EQ(last_capture_frames().size(), 1u);
    EXPECT_EQ(last_capture_frames()[0].module_name, u"crlcore");
    EXPECT_EQ(last_capture_category(), kCategoryCdrCore);
    EXPECT_EQ(last_capture_version(), u"");
}

TEST_F(CaptureAction, TheVerdictForTheCardAndItsConfidence) {
    select(u"24.5.0.686");
    EXPECT_FALSE(last_verdict().has_value());
    // A rule for the whole category: medium confidence, the rule's own texts.
    g_capture = captured(print_stack());
    run();
    // Ends the test before an empty optional is dereferenced below.
    ASSERT_TRUE(last_verdict().has_value());
    // rules[0] must be the built-in print rule here, so reordering the built-in rules breaks this
    // check.
    EXPECT_EQ(*last_verdict(), (Verdict{u"Stuck in print spooling", u"high", rules[0].advice, u"fakeprint",
                                        Confidence::Medium, u"09:05:07"}));

    // A rule that names a module or a function: high.
    DiagnosisRule specific{"print-fake", kCategoryPrint, u"fakeprint", u"", u"Fake print driver", u"medium",
                           u"Update the driver."};
    // Goes in front because the built-in print rule matches the same stack, and the earlier rule
    // wins.
    rules.insert(rules.begin(), specific);
    run();
    EXPECT_EQ(last_verdict()->title, u"Fake print driver");
    EXPECT_EQ(last_verdict()->confidence, Confidence::High);
    EXPECT_EQ(last_verdict()->severity, u"medium");

    // No rule: the fallback verdict, low, without a severity, with the suspect label.
    g_capture = captured({frame(u"ntdll", u"NtWaitForMultipleObjects"), frame(u"kernel32", u"BaseThreadInitThunk")});
    run();
    // The expected title and advice are taken from the fallback table, so this part checks the
    // wiring; the literal title at the end of the test pins the wording.
    const FallbackVerdict fallback = fallback_verdict(kCategorySystemOnly);
    EXPECT_EQ(*last_verdict(), (Verdict{std::u16string(fallback.title), u"", std::u16string(fallback.advice),
                                        u"System-level wait (submit to analyze further)", Confidence::Low,
                                        u"09:05:07"}));

    // A failed capture keeps the verdict of the last successful one.
    g_capture = {};
    g_capture.error = u"Failed to read thread context.";
    run();
    EXPECT_EQ(last_verdict()->title, u"Could not classify automatically");
}

// The window keeps the diagnosis in view: its first line asks to be brought to the top.
TEST_F(CaptureAction, TheDiagnosisHeadingAsksToBeRevealed) {
    select(u"24.5.0.686");
    g_capture = captured(print_stack());
    run();
    int revealed = 0;
    for (const ReportLine& line : report_lines())
        if (line.reveal) {
            // Counting as well as comparing the text makes a second revealed line fail too, even
            // one with the same heading.
            ++revealed;
            EXPECT_EQ(line.text, u"===== Diagnosis =====");
        }
    EXPECT_EQ(revealed, 1);
}

// A busy plug-in: the innermost frame moves, the callers stay. The block reads "(busy)", and
// what is classified and printed is the most common innermost frame over the stable part.
TEST_F(CaptureAction, BusySamplesAreFoldedBeforeTheyAreClassified) {
    select(u"24.5.0.686");
    const std::vector<StackFrame> outer = {frame(u"myplug.cpg", u"busy_round"), frame(u"myplug.cpg", u"PlugBusyLoop"),
                                           frame(u"coreldrw", u"start_hang")};
    // Puts one changing innermost frame in front of the three fixed callers, giving four frames
    // per sample.
    auto sample = [&](std::u16string leaf) {
        std::vector<StackFrame> s{frame(u"myplug.cpg", std::move(leaf))};
        s.insert(s.end(), outer.begin(), outer.end());
        return s;
    };
    // Five samples, but the empty one is left out, so the report counts 4. Their innermost frames
    // are busy_mix, busy_fold twice and busy_scan: three different ones, with busy_fold the most
    // common.
    g_samples = {sample(u"busy_mix"), sample(u"busy_fold"), sample(u"busy_fold"), sample(u"busy_scan"), {}};
    Lines got = run();
    EXPECT_EQ(g_plan.samples, 5u);
    EXPECT_EQ(g_plan.span_ms, 1000u);
    EXPECT_EQ(got, (Lines{
                       u"[Capture] Target: PID 4242  Version 24.5.0.686",
                       u"===== Diagnosis =====",
                       u"Samples: 4 over 1.0 s; 3 different innermost frames, 3 shared outer frames (busy)",
                       u"[Stuck in a third-party plugin] (severity: high)",
                       rules[3].advice,
                       u"--- Top 8 frames ---",
                       u"  myplug.cpg!busy_fold",
                       u"  myplug.cpg!busy_round",
                       u"  myplug.cpg!PlugBusyLoop",
                       u"  coreldrw!start_hang",
                       u"",
                   }));
    // The folded stack is what gets stored: busy_fold plus the three shared callers.
    EXPECT_EQ(last_capture_frames().size(), 4u);
    EXPECT_EQ(last_capture_category(), kCategoryPlugin);
}

// A watch episode: eight samples over two seconds, no target line and no probe (the watch has
// just found the window silent); a capture that fails says so under the watch's tag.
TEST_F(CaptureAction, WatchEpisodeSamplesEightOverTwoSeconds) {
    select(u"24.5.0.686");
    // Would end an ordinary run at the probe, so a diagnosis here shows that the episode does not
    // ask.
    g_responsive = true;
    g_capture = captured(print_stack());
    // The instance is passed in directly, and the result tells whether the capture succeeded.
    EXPECT_TRUE(run_watch_episode(steps, rules, instance_list()[1]));
    EXPECT_EQ(g_probes, 0);
    EXPECT_EQ(g_plan.samples, 8u);
    EXPECT_EQ(g_plan.span_ms, 2000u);
    Lines got = report_texts();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], u"===== Diagnosis =====");
    EXPECT_EQ(got[1], u"Samples: 8 over 2.0 s; the same innermost frame in 8 of 8 (blocked)");
    EXPECT_EQ(got[2], u"[Stuck in print spooling] (severity: high)");
    EXPECT_EQ(last_verdict()->title, u"Stuck in print spooling");

    clear_report_lines();
    g_capture = {};
    g_capture.error = u"Failed to read thread context.";
    EXPECT_FALSE(run_watch_episode(steps, rules, instance_list()[1]));
    EXPECT_EQ(report_texts(), (Lines{u"[Watch] Capture of PID 4242 failed: Failed to read thread context."}));
    // The failed episode leaves the earlier verdict in place, as a failed manual capture does.
    EXPECT_EQ(last_verdict()->title, u"Stuck in print spooling");
}

TEST(TimeOfDay, TwoDigitsEach) {
    struct Case {
        int h, m, s;
        std::u16string text;
    };
    // A tm may hold second 60 for a leap second; it is printed as it stands and not carried into
    // the next minute.
    const Case cases[] = {{0, 0, 0, u"00:00:00"}, {9, 5, 7, u"09:05:07"}, {23, 59, 60, u"23:59:60"}};
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_hour = c.h;
        t.tm_min = c.m;
        t.tm_sec = c.s;
        EXPECT_EQ(time_of_day_text(t), c.text);
    }
}

// Case is ignored. Words without a level of their own, "low" and the empty text included, fall to
// Other instead of failing.
TEST(Severity, WordsAndTheirLevels) {
    EXPECT_EQ(severity_level(u"high"), SeverityLevel::High);
    EXPECT_EQ(severity_level(u"HIGH"), SeverityLevel::High);
    EXPECT_EQ(severity_level(u"Medium"), SeverityLevel::Medium);
    EXPECT_EQ(severity_level(u"low"), SeverityLevel::Other);
    EXPECT_EQ(severity_level(u""), SeverityLevel::Other);
    EXPECT_EQ(severity_level(u"critical"), SeverityLevel::Other);
}

}  // namespace

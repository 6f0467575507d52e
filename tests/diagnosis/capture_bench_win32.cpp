// Capture benchmark: how long the fake CorelDRAW's main thread stays suspended per capture of
// a 64-frame stack, and how long a whole capture takes; then a watch episode's samples. Run by
// bench/capture_bench.sh.
//   capture_bench.exe [captures]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnosis/capture_win32.h"
#include "target/fake_target_win32.h"

namespace {

struct Figures {
    double median = 0;
    double max = 0;
};

Figures figures(std::vector<double> v) {
    Figures f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    f.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    f.max = v.back();
    return f;
}

bool run(FakeTarget& t, WalkMode mode, int count, std::vector<double>& suspended, std::vector<double>& total) {
    for (int i = 0; i < count; ++i) {
        CaptureTimings timings;
        CaptureResult r = capture_thread_stack(t.pid, t.thread_id, mode, &timings);
        if (!r.ok || r.frames.size() != kMaxCaptureFrames) {
            std::printf("capture %d failed: ok=%d frames=%zu\n", i, int(r.ok), r.frames.size());
            return false;
        }
        suspended.push_back(timings.suspended_ms);
        total.push_back(timings.total_ms);
    }
    return true;
}

// A watch episode's samples (8 over 2 s) of a busy and of a blocked target, with the symbol
// engine made ready first as the watch does: the longest suspension of any one snapshot, how
// long the walks left after the last snapshot take (what the verdict waits for), and the span.
bool sample_figures(int rounds) {
    for (const wchar_t* mode : {L"busy", L"print"}) {
        FakeTarget t;
        if (!start_fake_target(t, fake_cdr_exe(), std::wstring(L"--delay-ms 0 --hang ") + mode) ||
            !wait_until_hanging(t)) {
            std::printf("the fake CorelDRAW did not hang (%ls)\n", mode);
            return false;
        }
        prepare_symbol_context(t.pid, t.thread_id);
        std::vector<double> longest, after, spans;
        for (int i = 0; i < rounds; ++i) {
            SampleTimings timings;
            const SampledCapture s = sample_thread_stack(t.pid, t.thread_id, kWatchEpisodeSamples, nullptr, &timings);
            if (!s.ok) {
                std::printf("sampling failed (%ls)\n", mode);
                return false;
            }
            longest.push_back(timings.longest_suspension_ms);
            after.push_back(timings.walk_ms);
            spans.push_back(double(s.span_ms));
        }
        const Figures l = figures(longest), a = figures(after), sp = figures(spans);
        std::printf("%ls target, %d episodes of 8 samples over 2 s: longest suspension of a sample median %.3f ms, "
                    "max %.3f ms; walks after the last sample median %.0f ms, max %.0f ms; span max %.0f ms\n",
                    mode, rounds, l.median, l.max, a.median, a.max, sp.max);
        stop_fake_target(t);
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int count = argc > 1 ? _wtoi(argv[1]) : 100;
    if (count < 1) count = 1;
    FakeTarget t;
    if (!start_fake_target(t, fake_cdr_exe(), L"--delay-ms 0 --hang recurse") || !wait_until_hanging(t)) {
        std::printf("the fake CorelDRAW did not start (TOVRIN_BUILD_DIR set?)\n");
        return 2;
    }
    CaptureTimings first;
    CaptureResult r = capture_thread_stack(t.pid, t.thread_id, WalkMode::FromStackCopy, &first);
    if (!r.ok) {
        std::printf("first capture failed\n");
        return 1;
    }
    std::printf("frames per capture: %zu\n", r.frames.size());
    std::printf("first capture (starts the symbol engine): whole %.2f ms, suspended %.3f ms\n", first.total_ms,
                first.suspended_ms);

    std::vector<double> suspended, total;
    if (!run(t, WalkMode::FromStackCopy, count, suspended, total)) return 1;
    Figures s = figures(suspended), w = figures(total);
    std::printf("copy then walk, %d captures: suspended median %.3f ms, max %.3f ms; whole capture median %.2f ms, "
                "max %.2f ms\n",
                count, s.median, s.max, w.median, w.max);

    std::vector<double> s2, w2;
    int slow = std::max(1, count / 5);
    if (!run(t, WalkMode::WhileSuspended, slow, s2, w2)) return 1;
    Figures ss = figures(s2), ws = figures(w2);
    std::printf("walk while suspended (for comparison), %d captures: suspended median %.2f ms, max %.2f ms; whole "
                "capture median %.2f ms\n",
                slow, ss.median, ss.max, ws.median);
    std::printf("goal suspended <= 50 ms per capture: %s\n", s.max <= 50.0 ? "met" : "NOT met");
    stop_fake_target(t);
    return sample_figures(std::max(1, count / 10)) ? 0 : 1;
}

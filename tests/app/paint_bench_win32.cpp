// One full paint (layout + drawing + present) of the real renderer with a full report log of
// 2000 lines, a third of them wrapping over several rows. Prints the median and the worst of
// a series of paints. Run by paint_bench.sh under Wine.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/layout.h"
#include "app/render_win32.h"
#include "app/report_view.h"
#include "app/window_win32.h"
#include "common/text.h"
#include "i18n/strings.h"
#include "report/report_log.h"

namespace {

LRESULT CALLBACK bench_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        AppState& s = app_state();
        s.main_window = w;
        create_device_independent_resources();
        create_device_resources(w);
        return 0;
    }
    if (msg == WM_PAINT) {   // painted explicitly below
        ValidateRect(w, nullptr);
        return 0;
    }
    return main_window_proc(w, msg, wp, lp);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int paints = argc > 1 ? _wtoi(argv[1]) : 200;
    // Second argument, for comparison: "short" (no line wraps) or "empty" (no report at all).
    const std::wstring mode = argc > 2 ? argv[2] : L"";
    load_language_tables();
    set_current_language(kEnglish);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = bench_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TovrinPaintBench";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"paint bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1040, 880,
                             nullptr, nullptr, wc.hInstance, nullptr);
    if (!w) return 1;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);

    for (int i = 0; i < (mode == L"empty" ? 0 : 2000); ++i) {
        std::u16string line = u"[Capture] frame " + u16_decimal(i) + u": kernelbase!WaitForSingleObject";
        if (i % 3 == 0 && mode != L"short")
            for (int k = 0; k < 6; ++k) line += u" - a long diagnosis line that wraps over several rows of the panel";
        if (i % 7 == 0) line += u" [WARN]";
        append_report_line(line, i % 7 == 0 ? LineTone::Warning : LineTone::Normal);
    }
    AppState& s = app_state();
    s.selection_anchor = 1990;
    s.selection_end = 1996;
    s.status_text = u"Report copied (7 lines)";

    // The mouse rests on the Refresh button every other paint, so the hover changes between paints.
    build_layout();
    for (const Region& r : layout().regions)
        if (r.id == command_region(CommandId::Refresh)) {
            s.mouse_x = r.x + r.w / 2;
            s.mouse_y = r.y + r.h / 2;
        }
    std::vector<double> ms;
    for (int i = 0; i < paints + 10; ++i) {
        s.mouse_inside = (i % 2) != 0;
        auto t0 = std::chrono::steady_clock::now();
        render_window();
        auto t1 = std::chrono::steady_clock::now();
        if (i >= 10) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // The portable share of a paint: the layout and the report viewport (the lines in view and
    // the scrollbar), measured by DirectWrite and kept between paints.
    std::vector<double> layout_ms;
    for (int i = 0; i < paints; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        build_layout();
        volatile size_t n = visible_report_slots().size();
        volatile bool bar = report_scrollbar().shown;
        (void)n;
        (void)bar;
        auto t1 = std::chrono::steady_clock::now();
        layout_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(layout_ms.begin(), layout_ms.end());
    // The same after the window changed width: every line in view is measured anew.
    std::vector<double> resized_ms;
    const float width = s.client_width;
    for (int i = 0; i < 20; ++i) {
        s.client_width = 1000.0f - float(i);
        auto t0 = std::chrono::steady_clock::now();
        build_layout();
        volatile size_t n = visible_report_slots().size();
        (void)n;
        auto t1 = std::chrono::steady_clock::now();
        resized_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    s.client_width = width;
    build_layout();
    std::sort(resized_ms.begin(), resized_ms.end());
    std::printf("layout and report viewport at a new width (everything measured again): median %.3f ms\n",
                resized_ms[resized_ms.size() / 2]);
    const std::vector<ReportLine>& lines = report_lines();
    if (lines.size() == 2000) {
        // DirectWrite itself, past the kept measurements: what a measurement costs when it is new.
        const LayoutHooks& hooks = layout_hooks();
        const std::u16string& longest = lines[1998].text;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) hooks.text_height(longest, TextFormatId::Report, 968);
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) hooks.text_height(lines[1999].text, TextFormatId::Report, 968);
        auto t2 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) hooks.text_width(u"Diagnose", TextFormatId::Tab);
        auto t3 = std::chrono::steady_clock::now();
        auto per = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count() / 20; };
        std::printf("one text layout: %zu units %.3f ms, %zu units %.3f ms, a tab label %.3f ms\n", longest.size(),
                    per(t0, t1), lines[1999].text.size(), per(t1, t2), per(t2, t3));
    }
    std::printf("layout and report viewport alone: median %.3f ms, max %.3f ms\n", layout_ms[layout_ms.size() / 2],
                layout_ms.back());
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("paint with 2000 report lines (%zu visible), %d paints: median %.2f ms, mean %.2f ms, p95 %.2f ms, "
                "max %.2f ms\n",
                visible_report_slots().size(), paints, ms[ms.size() / 2], sum / double(ms.size()),
                ms[ms.size() * 95 / 100], ms.back());
    DestroyWindow(w);
    return 0;
}

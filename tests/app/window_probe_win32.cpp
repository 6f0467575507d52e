// A small helper for the GUI tests: looks at Tovrin's window from another process.
//   window_probe wait [SECONDS]    wait up to SECONDS (30) for the window, print its title
//   window_probe title LANG        exit 0 when the title is that language's app_title
//   window_probe size W H          exit 0 when the window is W x H pixels
//   window_probe mintrack W H      shrink the window to 100 x 100; exit 0 when it stays W x H
//   window_probe shrink            shrink the window to 100 x 100 and print the size it keeps:
//                                  "window W x H"
//   window_probe cpu               print Tovrin's processor time so far: "cpu_ms N"
//   window_probe hang PID          ask a fake CorelDRAW started with --hang-on-request to hang
//   window_probe endhang PID       end its hang (--hang-ms) before its time
//   window_probe clipboard         print the clipboard's text, CR and LF written as \r and \n
//   window_probe close             ask the window to close (WM_CLOSE), wait for Tovrin to end and
//                                  print "exit CODE"; exit 0 when CODE is 0
//   window_probe layout LANG TAB [clip] [heading] [verdict TITLE SEVERITY CONFIDENCE]
//                                  lay the window out as Tovrin does (DirectWrite measuring, the
//                                  window's client size and DPI) for that language and tab, and
//                                  print, in client pixels:
//                                    client W H DPI
//                                    rect NAME LEFT TOP RIGHT BOTTOM   (report_header, report_area,
//                                                                       status_bar)
//                                    card LEFT TOP RIGHT BOTTOM TITLE
//                                    region KIND ID LEFT TOP RIGHT BOTTOM SELECTED NAME
//                                    label KIND ID TEXT                (after each region with a text)
//                                    instance INDEX PID EXE_PATH
//                                  KIND and ID are numbers the scripts know: texts 0 (title), 2
//                                  (body), 3 (note), 4 (hint) and 10 (the header's, card titles, the
//                                  status line) with ID 0; buttons 5 (secondary)
//                                  and 6 (primary) with their command's number (500 Refresh, 501
//                                  Check, 502 Capture, 503 Dashboard, 504 Printer, 505 Clean, 506
//                                  Restore, 507 Optimize, 508 Slim, 509 Update, 510 Submit, 511
//                                  Network, 512 Watch for hangs, 513 Save Dump, 980 Copy, 981 Clear,
//                                  982 Cancel, 9001 web site); tabs 7
//                                  (300 + tab), instance rows 8 (4000 + position), language chips
//                                  9 (4100 + position). NAME is the label's key or which text it is
//                                  (verdict_title, status...).
//                                  The instance rows are those of the CorelDRAW processes running
//                                  now, found the way Tovrin finds them; which one Tovrin has
//                                  selected only its window shows, so no row is marked selected.
//                                  With clip, the clipboard's text is taken as the report lines and
//                                  every visible one is printed as: slot LINE TOP BOTTOM; with
//                                  heading, the view has the last "===== Diagnosis =====" line at
//                                  its top (where Tovrin shows it after a capture). With verdict,
//                                  the verdict card shows that verdict, its advice the report line
//                                  after the "[TITLE] (severity: ...)" line (clip needed).
//   window_probe hang PID          ask the fake CorelDRAW with that process id (started with
//                                  --hang-on-request) to hang now
//   window_probe status            print what Tovrin says of its running action and status line,
//                                  as it answers the status query: running=NAME (slim, printer, ...; none),
//                                  cancellable=0|1, progress=TEXT, status=TEXT
//   window_probe idle [SECONDS]    wait up to SECONDS (30) until no action runs
//   window_probe roundtrips STOPFILE [SECONDS]
//                                  send WM_NULL to the window every 50 ms and time each round trip
//                                  (3 s at most), until the file STOPFILE exists or SECONDS (600)
//                                  have passed. The files STOPFILE.1, STOPFILE.2, ... start phases
//                                  1, 2, ... (phase 0 runs from the start). Prints "slow PHASE
//                                  AT_MS TRIP_MS" for every round trip over 100 ms (AT_MS: when it
//                                  began, from the first), then per phase "phase K rounds N longest
//                                  MS p99 MS"
//   window_probe boxes             print the number of dialog boxes Tovrin shows now
//   window_probe post-click X Y    post a left click at client pixels (X, Y) straight to the window:
//                                  it arrives even while the window is disabled
//   window_probe answers MS        send WM_NULL to the window every 100 ms for MS milliseconds and
//                                  print "longest N": the longest time in ms the window went
//                                  without answering (a round trip, or a run of unanswered ones)
//   window_probe measure FORMAT TEXT
//                                  in one of Tovrin's text formats (body, note, button, status,
//                                  report, cardtitle) at the window's DPI, in pixels: "width W",
//                                  then for every space "space FROM TO" (where it starts and ends)
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "../common/close_window_win32.h"
#include "../target/fake_cdr/hang_requests.h"
#include "app/app_state.h"
#include "app/layout.h"
#include "app/render_win32.h"
#include "app/report_view.h"
#include "common/win32_text.h"
#include "diagnosis/last_capture.h"
#include "i18n/strings.h"
#include "report/report_log.h"
#include "target/instances.h"
#include "target/instances_win32.h"

namespace {

HWND find_tovrin(int wait_ms) {
    for (int waited = 0;; waited += 100) {
        if (HWND w = FindWindowW(L"TovrinMain", nullptr)) return w;
        if (waited >= wait_ms) return nullptr;
        Sleep(100);
    }
}

std::wstring title_of(HWND w) {
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, 512);
    return buf;
}

void print_utf8(const std::wstring& text) {
    char buf[2048];
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, buf, sizeof(buf), nullptr, nullptr);
    if (n > 0) std::printf("%s\n", buf);
}

std::wstring clipboard_text() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

UINT window_dpi(HWND w) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    auto dpi_fn = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = dpi_fn ? dpi_fn(w) : 96;
    return dpi == 0 ? 96 : dpi;
}

// The numbers the GUI scripts know the regions by (see the top of this file).
unsigned script_kind(const Region& r) {
    switch (r.kind) {
        case RegionKind::SecondaryButton: return 5;
        case RegionKind::PrimaryButton: return 6;
        case RegionKind::Tab: return 7;
        case RegionKind::InstanceRow: return 8;
        case RegionKind::LanguageChip: return 9;
        case RegionKind::Text: break;
    }
    switch (r.format) {
        case TextFormatId::Title: return 0;
        case TextFormatId::Body: return 2;
        case TextFormatId::Note:
        case TextFormatId::Paragraph: return 3;
        case TextFormatId::Hint: return 4;
        default: return 10;   // the header, card titles, the status line
    }
}

unsigned script_id(RegionId id) {
    static constexpr unsigned kCommands[] = {500, 501, 502, 503, 504, 505, 506, 507,
                                             508, 509, 510, 511, 980, 981, 9001, 982, 512, 513};
    switch (id.kind) {
        case IdKind::Command: return kCommands[size_t(id.index)];
        case IdKind::Tab: return 300 + unsigned(id.index);
        case IdKind::Instance: return 4000 + unsigned(id.index);
        case IdKind::Language: return 4100 + unsigned(id.index);
        case IdKind::None: break;
    }
    return 0;
}

struct LayoutOptions {
    bool clip = false;
    bool heading = false;
    bool verdict = false;
    std::u16string title, severity, confidence;
};

// The advice of a verdict: the report line after its "[TITLE] (severity: ...)" line.
std::u16string advice_after(std::u16string_view title) {
    const std::u16string head = u"[" + std::u16string(title) + u"]";
    const std::vector<ReportLine>& lines = report_lines();
    for (size_t i = lines.size(); i-- > 1;)
        if (lines[i - 1].text.rfind(head, 0) == 0) return lines[i].text;
    return u"";
}

int print_layout(HWND w, int lang, int tab, const LayoutOptions& options) {
    load_language_tables();
    set_current_language(lang);
    create_device_independent_resources();
    UINT dpi = window_dpi(w);
    RECT client{};
    GetClientRect(w, &client);
    AppState& s = app_state();
    s.dpi = dpi;
    s.dpi_f = float(dpi);
    s.client_width = float(client.right) * 96.0f / s.dpi_f;
    s.client_height = float(client.bottom) * 96.0f / s.dpi_f;
    s.current_tab = Tab(tab);
    if (options.clip) {
        std::wstring text = clipboard_text();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(L"\r\n", start);
            if (end == std::wstring::npos) end = text.size();
            append_report_line(from_wide(std::wstring_view(text).substr(start, end - start)));
            start = end + 2;
        }
    }
    if (options.verdict) {
        Verdict v;
        v.title = options.title;
        v.severity = options.severity;
        v.advice = advice_after(options.title);
        v.confidence = options.confidence == u"high"     ? Confidence::High
                       : options.confidence == u"medium" ? Confidence::Medium
                                                         : Confidence::Low;
        v.captured_at = u"00:00:00";
        set_last_capture({}, kNoCategory, u"", v);
    }
    refresh_instances();
    selected_instance_index() = -1;
    build_layout();
    if (options.heading) {
        const std::vector<ReportLine>& lines = report_lines();
        for (size_t i = lines.size(); i-- > 0;)
            if (lines[i].text == u"===== Diagnosis =====") {
                scroll_report_to(int32_t(i));
                break;
            }
    }
    const float k = s.dpi_f / 96.0f;
    auto px = [k](float v) { return long(std::lround(v * k)); };
    std::printf("client %ld %ld %u\n", client.right, client.bottom, dpi);
    auto print_rect = [&](const char* name, const Rect& r) {
        std::printf("rect %s %ld %ld %ld %ld\n", name, px(r.x), px(r.y), px(r.x + r.w), px(r.y + r.h));
    };
    print_rect("report_header", layout().report_header);
    print_rect("report_area", layout().report_area);
    print_rect("status_bar", layout().status_bar);
    for (const Card& c : layout().cards) {
        std::printf("card %ld %ld %ld %ld ", px(c.x), px(c.y), px(c.right()), px(c.bottom()));
        print_utf8(to_wide(c.title));
    }
    for (const Region& r : layout().regions) {
        const unsigned kind = script_kind(r), id = script_id(r.id);
        std::printf("region %u %u %ld %ld %ld %ld %d %.*s\n", kind, id, px(r.x), px(r.y), px(r.x + r.w),
                    px(r.y + r.h), r.selected ? 1 : 0, int(r.name.size()), r.name.data());
        if (!r.label.empty()) {
            std::printf("label %u %u ", kind, id);
            print_utf8(to_wide(r.label));
        }
    }
    for (size_t i = 0; i < instance_list().size(); ++i) {
        const CdrInstance& c = instance_list()[i];
        std::printf("instance %zu %u ", i, c.pid);
        print_utf8(to_wide(c.exe_path));
    }
    for (const ReportSlot& slot : visible_report_slots())
        std::printf("slot %d %ld %ld\n", slot.line, px(slot.top), px(slot.bottom));
    return 0;
}

int print_text_width(HWND w, const std::wstring& format, const std::wstring& text) {
    struct Name {
        const wchar_t* name;
        TextFormatId id;
    } names[] = {{L"body", TextFormatId::Body},
                 {L"note", TextFormatId::Note},
                 {L"button", TextFormatId::Button},
                 {L"status", TextFormatId::Status},
                 {L"report", TextFormatId::Report},
                 {L"cardtitle", TextFormatId::CardTitle}};
    for (const Name& n : names) {
        if (format != n.name) continue;
        create_device_independent_resources();
        const float k = float(window_dpi(w)) / 96.0f;
        const std::u16string t = from_wide(text);
        std::printf("width %ld\n", long(std::lround(measure_text_width(t, n.id) * k)));
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != u' ') continue;
            const float from = i == 0 ? 0.0f : measure_text_width(std::u16string_view(t).substr(0, i), n.id);
            const float to = measure_text_width(std::u16string_view(t).substr(0, i + 1), n.id);
            std::printf("space %ld %ld\n", long(std::lround(from * k)), long(std::lround(to * k)));
        }
        return 0;
    }
    return 2;
}

// Tovrin's answer to its status query, sent back to a window of ours as WM_COPYDATA.
std::wstring g_status_answer;
LRESULT CALLBACK answer_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        g_status_answer.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        return TRUE;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// The answer, or empty when Tovrin did not give one within 3 s.
std::wstring query_status(HWND w) {
    static HWND receiver = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = answer_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovrinProbeAnswers";
        RegisterClassW(&wc);
        return CreateWindowW(L"TovrinProbeAnswers", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }();
    g_status_answer.clear();
    DWORD_PTR result = 0;
    // Our thread takes the WM_COPYDATA that Tovrin sends while this call waits.
    SendMessageTimeoutW(w, RegisterWindowMessageW(L"Tovrin.StatusQuery"), reinterpret_cast<WPARAM>(receiver), 0,
                        SMTO_NORMAL, 3000, &result);
    return g_status_answer;
}

// Round trips of WM_NULL every 50 ms, in milliseconds, per phase, until the stop file appears.
std::vector<std::vector<double>> round_trips(HWND w, const std::wstring& stop_file, int limit_s) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    auto ms_since = [&](const LARGE_INTEGER& from) {
        QueryPerformanceCounter(&now);
        return double(now.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
    };
    auto exists = [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
    std::vector<std::vector<double>> phases(1);
    for (int round = 0; !exists(stop_file); ++round) {
        if (ms_since(start) > limit_s * 1000.0) break;
        while (exists(stop_file + L"." + std::to_wstring(phases.size()))) phases.emplace_back();
        const double at = ms_since(start);
        LARGE_INTEGER sent;
        QueryPerformanceCounter(&sent);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result);
        const double trip = ms_since(sent);
        phases.back().push_back(trip);
        if (trip > 100) std::printf("slow %zu %.0f %.1f\n", phases.size() - 1, at, trip);
        // The next probe 50 ms after this one's start (at once when this one took longer).
        const double wait = 50.0 * (round + 1) - ms_since(start);
        if (wait > 0) Sleep(DWORD(wait));
        else round = int(ms_since(start) / 50.0);
    }
    return phases;
}

struct BoxCount {
    DWORD process = 0;
    int boxes = 0;
};
BOOL CALLBACK count_box(HWND w, LPARAM p) {
    auto* count = reinterpret_cast<BoxCount*>(p);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (process == count->process && IsWindowVisible(w) && lstrcmpW(cls, L"#32770") == 0) ++count->boxes;
    return TRUE;
}

// The longest stretch without an answer while probing for `ms` milliseconds: from the start of
// a probe that got no quick answer to the end of the next answered one.
ULONGLONG longest_unanswered(HWND w, ULONGLONG ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    ULONGLONG longest = 0, waiting_since = 0;
    bool waiting = false;
    while (GetTickCount64() < end) {
        const ULONGLONG start = GetTickCount64();
        DWORD_PTR result = 0;
        const bool answered = SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result) != 0;
        const ULONGLONG now = GetTickCount64();
        if (!waiting) waiting_since = start;
        waiting = !answered;
        if (now - waiting_since > longest) longest = now - waiting_since;
        if (answered) Sleep(100);
    }
    return longest;
}

bool has_size(HWND w, int width, int height) {
    RECT r{};
    GetWindowRect(w, &r);
    std::printf("window %ld x %ld\n", r.right - r.left, r.bottom - r.top);
    return r.right - r.left == width && r.bottom - r.top == height;
}

}  // namespace

// Posts the hang request to the main thread of the process: the thread of its main window.
bool request_hang(DWORD pid) {
    const DWORD thread = search_main_window(pid).main_thread_id;
    return thread && PostThreadMessageW(thread, kFakeStartHangMessage, 0, 0);
}

// Ends the hang of a fake CorelDRAW started with --hang-ms, before its time is up.
bool end_hang(DWORD pid) {
    wchar_t name[64];
    fake_end_hang_event_name(pid, name);
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (!event) return false;
    const bool set = SetEvent(event) != FALSE;
    CloseHandle(event);
    return set;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring cmd = argv[1];
    if (cmd == L"hang" && argc == 3) return request_hang(DWORD(_wtoi(argv[2]))) ? 0 : 1;
    if (cmd == L"endhang" && argc == 3) return end_hang(DWORD(_wtoi(argv[2]))) ? 0 : 1;
    const int wait_s = cmd == L"wait" ? (argc >= 3 ? _wtoi(argv[2]) : 30) : 5;
    HWND w = find_tovrin(wait_s * 1000);
    if (!w) {
        std::printf("no Tovrin window\n");
        return 1;
    }
    if (cmd == L"wait") {
        print_utf8(title_of(w));
        return 0;
    }
    if (cmd == L"title" && argc == 3) {
        load_language_tables();
        std::wstring expected = to_wide(lookup_text(_wtoi(argv[2]), "app_title"));
        print_utf8(title_of(w));
        return title_of(w) == expected ? 0 : 1;
    }
    if (cmd == L"size" && argc == 4) return has_size(w, _wtoi(argv[2]), _wtoi(argv[3])) ? 0 : 1;
    if (cmd == L"mintrack" && argc == 4) {
        RECT before{};
        GetWindowRect(w, &before);
        SetWindowPos(w, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        bool ok = has_size(w, _wtoi(argv[2]), _wtoi(argv[3]));
        SetWindowPos(w, nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return ok ? 0 : 1;
    }
    if (cmd == L"shrink") {
        SetWindowPos(w, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        has_size(w, 0, 0);
        return 0;
    }
    if (cmd == L"layout" && argc >= 4) {
        LayoutOptions options;
        for (int i = 4; i < argc; ++i) {
            const std::wstring word = argv[i];
            if (word == L"clip") options.clip = true;
            else if (word == L"heading") options.heading = true;
            else if (word == L"verdict" && i + 3 < argc) {
                options.verdict = true;
                options.title = from_wide(argv[i + 1]);
                options.severity = from_wide(argv[i + 2]);
                options.confidence = from_wide(argv[i + 3]);
                i += 3;
            } else {
                return 2;
            }
        }
        return print_layout(w, _wtoi(argv[2]), _wtoi(argv[3]), options);
    }
    if (cmd == L"measure" && argc == 4) return print_text_width(w, argv[2], argv[3]);
    if (cmd == L"status") {
        const std::wstring answer = query_status(w);
        if (answer.empty()) return 1;
        print_utf8(answer);
        return 0;
    }
    if (cmd == L"idle") {
        const int limit_ms = (argc >= 3 ? _wtoi(argv[2]) : 30) * 1000;
        for (int waited = 0; waited < limit_ms; waited += 100) {
            if (query_status(w).rfind(L"running=none\n", 0) == 0) return 0;
            Sleep(100);
        }
        std::printf("still running\n");
        return 1;
    }
    if (cmd == L"roundtrips" && argc >= 3) {
        std::vector<std::vector<double>> phases = round_trips(w, argv[2], argc >= 4 ? _wtoi(argv[3]) : 600);
        for (size_t k = 0; k < phases.size(); ++k) {
            std::vector<double>& trips = phases[k];
            if (trips.empty()) continue;
            std::sort(trips.begin(), trips.end());
            const size_t p99 = std::min(trips.size() - 1, size_t(std::ceil(double(trips.size()) * 0.99)) - 1);
            std::printf("phase %zu rounds %zu longest %.1f p99 %.1f\n", k, trips.size(), trips.back(), trips[p99]);
        }
        return 0;
    }
    if (cmd == L"boxes") {
        BoxCount count;
        GetWindowThreadProcessId(w, &count.process);
        EnumWindows(count_box, reinterpret_cast<LPARAM>(&count));
        std::printf("%d\n", count.boxes);
        return 0;
    }
    if (cmd == L"post-click" && argc == 4) {
        const LPARAM at = MAKELPARAM(_wtoi(argv[2]), _wtoi(argv[3]));
        return PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at) && PostMessageW(w, WM_LBUTTONUP, 0, at) ? 0 : 1;
    }
    if (cmd == L"answers" && argc == 3) {
        std::printf("longest %llu\n", longest_unanswered(w, ULONGLONG(_wtoi(argv[2]))));
        return 0;
    }
    if (cmd == L"cpu") {   // Tovrin's processor time so far, user and kernel
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        FILETIME created, exited, kernel, user;
        const bool ok = process && GetProcessTimes(process, &created, &exited, &kernel, &user);
        if (process) CloseHandle(process);
        if (!ok) return 1;
        auto ms = [](FILETIME t) { return ((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
        std::printf("cpu_ms %llu\n", static_cast<unsigned long long>(ms(kernel) + ms(user)));
        return 0;
    }
    if (cmd == L"clipboard") {
        std::wstring text = clipboard_text();
        std::wstring shown;
        for (wchar_t c : text) shown += c == L'\r' ? L"\\r" : c == L'\n' ? L"\\n" : std::wstring(1, c);
        print_utf8(shown);
        return 0;
    }
    if (cmd == L"close") {   // Tovrin's exit code as Windows sees it
        const long code = close_window_and_wait(w);
        print_utf8(L"exit " + std::to_wstring(code));
        return code == 0 ? 0 : 1;
    }
    return 2;
}

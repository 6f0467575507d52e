// The action thread behind Tovrin's real window procedure (its real WM_CREATE, with the network
// switch off): an action's lines and state changes reach the window in order, the window shows
// it as running and refuses a second one, progress reaches the status text, a cancel is seen at
// the action's safe point, and closing waits for the action.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/action_runner_win32.h"
#include "app/app_state.h"
#include "app/commands_win32.h"
#include "app/layout.h"
#include "app/window_win32.h"
#include "cloud/network_switch_win32.h"
#include "common/ask_win32.h"
#include "common/text.h"
#include "common/ui_thread_win32.h"
#include "i18n/strings.h"
#include "report/action_progress.h"
#include "report/report_log.h"

namespace {

int g_paints = 0;
LRESULT CALLBACK counting_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) ++g_paints;
    return main_window_proc(w, msg, wp, lp);
}

int g_questions = 0;
int answer_yes(HWND, const wchar_t*, const wchar_t*, UINT) {
    ++g_questions;
    return IDYES;
}

class ActionRunnerTest : public testing::Test {
protected:
    HWND window = nullptr;
    size_t first_line = 0;

    void SetUp() override {
        set_network_enabled(false);
        load_language_tables();
        set_current_language(kEnglish);
        app_state() = AppState{};
        clear_report_lines();
        g_paints = 0;
        g_questions = 0;
        message_box_hook = answer_yes;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = counting_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovrinActionTest";
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, L"TovrinActionTest", L"action test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1040,
                                 880, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        first_line = report_lines().size();   // after the start-up lines
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        message_box_hook = nullptr;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tovrin", L"NetworkEnabled");
    }
    // Runs the window's messages until `done` (at most 20 s).
    template <class Done>
    bool pump_until(Done done) {
        for (int waited = 0; waited < 20000 && !done(); waited += 5) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        return done();
    }
    void pump_for(int ms) {
        const DWORD until = GetTickCount() + DWORD(ms);
        pump_until([&] { return int(GetTickCount() - until) >= 0; });
    }
    bool idle() const { return !app_state().running_command; }
    std::vector<std::u16string> new_lines() const {
        std::vector<std::u16string> out;
        for (size_t i = first_line; i < report_lines().size(); ++i) out.push_back(report_lines()[i].text);
        return out;
    }
};

}  // namespace

TEST_F(ActionRunnerTest, LinesAndStateComeInTheActionsOrderAndTheWindowShowsItRunning) {
    std::atomic<bool> release{false};
    DWORD action_thread = 0;
    std::vector<std::u16string> seen_by_ui;   // the report as the user-interface work saw it
    ASSERT_TRUE(start_action(CommandId::Restore, [&] {
        action_thread = GetCurrentThreadId();
        append_report_line(u"one");
        run_on_ui_thread([&] { seen_by_ui = {report_lines().back().text}; });
        append_report_line(u"two", LineTone::Warning);
        post_to_ui_thread([&] { seen_by_ui.push_back(report_lines().back().text); });
        while (!release) Sleep(5);
        append_report_line(u"three");
    }, false));
    EXPECT_EQ(app_state().running_command, CommandId::Restore);
    EXPECT_FALSE(app_state().cancellable);
    ASSERT_TRUE(pump_until([&] { return seen_by_ui.size() == 2; }));
    EXPECT_EQ(seen_by_ui, (std::vector<std::u16string>{u"one", u"two"}));
    EXPECT_NE(action_thread, GetCurrentThreadId());
    // While it runs the window answers, and another action is refused.
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result), 0);
    EXPECT_FALSE(start_action(CommandId::Scan, [] { ADD_FAILURE() << "a second action ran"; }, false));
    // A click on another action's button only says "busy".
    build_layout();
    for (const Region& r : layout().regions)
        if (r.id == command_region(CommandId::Refresh)) dispatch_click(window, r.x + 1, r.y + 1);
    EXPECT_EQ(app_state().status_text, tr("status_busy"));
    EXPECT_EQ(app_state().running_command, CommandId::Restore);
    const int paints_before = g_paints;
    release = true;
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_EQ(new_lines(), (std::vector<std::u16string>{u"one", u"two", u"three"}));
    EXPECT_TRUE(app_state().progress_text.empty());
    // The window painted what came in, and the busy text went with the action.
    ASSERT_TRUE(pump_until([&] { return g_paints > paints_before; }));
    EXPECT_EQ(app_state().status_text, u"");
    // Clearing the report runs at once, also while an action runs.
    release = false;
    ASSERT_TRUE(start_action(CommandId::Restore, [&] { while (!release) Sleep(5); }, false));
    run_command(CommandId::ClearReport, window);
    EXPECT_EQ(app_state().status_text, u"Report cleared");
    EXPECT_TRUE(report_lines().empty());
    release = true;
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_EQ(app_state().status_text, u"Report cleared");
}

TEST_F(ActionRunnerTest, ProgressShowsInTheStatusTextAndACancelIsSeenAtTheSafePoint) {
    std::atomic<int> step{0};
    std::atomic<bool> saw_cancel{false};
    ASSERT_TRUE(start_action(CommandId::Slim, [&] {
        report_progress({ProgressKind::SlimFile, 1, 3, u"a.cdr", 0});
        while (step == 0) Sleep(5);
        report_progress({ProgressKind::SlimFile, 2, 3, u"b.cdr", 50});
        while (!cancel_requested()) Sleep(5);   // the safe point
        saw_cancel = true;
    }, true));
    EXPECT_TRUE(app_state().cancellable);
    ASSERT_TRUE(pump_until([&] { return app_state().progress_text == u"Slimming file 1 of 3: a.cdr (0%)"; }))
        << std::string(app_state().progress_text.begin(), app_state().progress_text.end());
    step = 1;
    ASSERT_TRUE(pump_until([&] { return app_state().progress_text == u"Slimming file 2 of 3: b.cdr (50%)"; }));
    // Esc asks the action to stop; the status says so until it has.
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(app_state().progress_text, u"Stopping at the next safe point…");
    ASSERT_TRUE(pump_until([&] { return idle(); }));
    EXPECT_TRUE(saw_cancel);
    EXPECT_FALSE(cancel_requested());   // the next action starts without it
    EXPECT_TRUE(app_state().progress_text.empty());
}

TEST_F(ActionRunnerTest, EscLeavesAnActionThatCannotStopAlone) {
    std::atomic<bool> release{false};
    ASSERT_TRUE(start_action(CommandId::Restore, [&] { while (!release) Sleep(5); }, false));
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(cancel_requested());
    release = true;
    ASSERT_TRUE(pump_until([&] { return idle(); }));
}

TEST_F(ActionRunnerTest, ClosingWaitsForTheActionAndRefusesItsQuestions) {
    std::atomic<bool> asked_after_close{true};
    std::atomic<bool> release{false};
    ASSERT_TRUE(start_action(CommandId::Slim, [&] {
        while (!cancel_requested() || !release) Sleep(5);
        asked_after_close = ask_yes_no(u"Go on?", u"Question", MB_ICONQUESTION);
        append_report_line(u"stopped");
    }, true));
    PostMessageW(window, WM_CLOSE, 0, 0);
    pump_until([&] { return cancel_requested(); });
    EXPECT_TRUE(cancel_requested());
    // The window stays, answering, until the action has ended.
    pump_for(500);
    EXPECT_TRUE(IsWindow(window));
    release = true;
    ASSERT_TRUE(pump_until([&] { return !IsWindow(window); }));
    EXPECT_FALSE(asked_after_close);
    EXPECT_EQ(g_questions, 0);
    EXPECT_EQ(new_lines(), (std::vector<std::u16string>{u"stopped"}));
}

TEST_F(ActionRunnerTest, TheEndOfASessionAnswersTheActionWhileWaitingForIt) {
    std::atomic<bool> handed_over{false};
    ASSERT_TRUE(start_action(CommandId::Restore, [&] {
        Sleep(200);
        // The window is inside WM_ENDSESSION now, waiting: it still runs this.
        handed_over = run_on_ui_thread([] { set_status_text(u"handed over"); });
        append_report_line(u"last line");
    }, false));
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(handed_over);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(new_lines(), (std::vector<std::u16string>{u"last line"}));
}

// Work handed to the user-interface thread from another thread, and the question boxes shown
// there for it, on a real window.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/ask_win32.h"
#include "common/ui_thread_win32.h"

namespace {

LRESULT CALLBACK work_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP_UI_WORK) {
        run_ui_thread_work();
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// What a question hook saw: the thread it ran on, the owner, and whether a box showed then.
struct Asked {
    DWORD thread;
    HWND owner;
    std::wstring caption;
};
std::vector<Asked> g_asked;
int g_answer = IDYES;
int record(HWND owner, const wchar_t*, const wchar_t* caption, UINT) {
    g_asked.push_back({GetCurrentThreadId(), owner, caption});
    return g_answer;
}

class UiThreadTest : public testing::Test {
protected:
    HWND window = nullptr;

    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = work_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovrinUiThreadTest";
        RegisterClassW(&wc);
        window = CreateWindowW(L"TovrinUiThreadTest", L"ui thread test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                               nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        set_ui_thread_window(window);
        g_asked.clear();
        g_answer = IDYES;
        message_box_hook = record;
        refuse_boxes(false);
    }
    void TearDown() override {
        message_box_hook = nullptr;
        refuse_boxes(false);
        end_ui_thread_work();
        set_ui_thread_window(nullptr);
        if (IsWindow(window)) DestroyWindow(window);
    }
    // Runs the window's messages until `done` (at most 10 s).
    template <class Done>
    bool pump_until(Done done) {
        for (int waited = 0; waited < 10000 && !done(); waited += 5) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        return done();
    }
    void pump_for(int ms) {
        const DWORD until = GetTickCount() + DWORD(ms);
        pump_until([&] { return int(GetTickCount() - until) >= 0; });
    }
};

}  // namespace

TEST_F(UiThreadTest, WorkFromAnotherThreadRunsHereInTheOrderHandedIn) {
    const DWORD ui = GetCurrentThreadId();
    std::vector<int> order;
    std::vector<DWORD> threads;
    std::atomic<bool> finished{false};
    bool sent_ran_before_return = false;
    std::thread worker([&] {
        EXPECT_FALSE(on_ui_thread());
        post_to_ui_thread([&] { order.push_back(1); threads.push_back(GetCurrentThreadId()); });
        post_to_ui_thread([&] { order.push_back(2); threads.push_back(GetCurrentThreadId()); });
        // Sent work waits for everything posted before it, then for itself.
        EXPECT_TRUE(run_on_ui_thread([&] {
            order.push_back(3);
            threads.push_back(GetCurrentThreadId());
            EXPECT_TRUE(on_ui_thread());
            EXPECT_TRUE(running_ui_thread_work());
        }));
        sent_ran_before_return = order.size() == 3;
        post_to_ui_thread([&] { order.push_back(4); });
        finished = true;
    });
    ASSERT_TRUE(pump_until([&] { return finished && order.size() == 4; }));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(sent_ran_before_return);
    for (DWORD t : threads) EXPECT_EQ(t, ui);
    EXPECT_FALSE(running_ui_thread_work());
}

TEST_F(UiThreadTest, OnItsOwnThreadSentWorkRunsAtOnceAndPostedWorkWaitsItsTurn) {
    std::vector<int> order;
    post_to_ui_thread([&] { order.push_back(1); });
    EXPECT_TRUE(run_on_ui_thread([&] { order.push_back(2); }));
    EXPECT_EQ(order, (std::vector<int>{2}));
    ASSERT_TRUE(pump_until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(UiThreadTest, WithoutAWindowWorkRunsWhereItIsHandedIn) {
    set_ui_thread_window(nullptr);
    int ran = 0;
    post_to_ui_thread([&] { ++ran; });
    EXPECT_TRUE(run_on_ui_thread([&] { ++ran; }));
    EXPECT_EQ(ran, 2);
}

TEST_F(UiThreadTest, AfterTheWindowEndsWorkIsDroppedAndNobodyWaitsForever) {
    // A thread that waits for its work when the window ends hears that it was dropped.
    std::atomic<int> result{-1};
    std::thread waiting([&] { result = run_on_ui_thread([] { ADD_FAILURE() << "dropped work ran"; }) ? 1 : 0; });
    // Its work is queued (it waits in SendMessage, which this thread has not answered yet).
    Sleep(200);
    end_ui_thread_work();
    ASSERT_TRUE(pump_until([&] { return result != -1; }));
    waiting.join();
    EXPECT_EQ(result, 0);
    // From now on nothing runs, on any thread.
    bool ran = false;
    post_to_ui_thread([&] { ran = true; });
    std::thread later([&] { EXPECT_FALSE(run_on_ui_thread([&] { ran = true; })); });
    later.join();
    pump_for(300);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ui_thread_window(), nullptr);
}

TEST_F(UiThreadTest, AWindowDestroyedUnannouncedDropsTheWork) {
    std::atomic<int> result{-1};
    DestroyWindow(window);
    std::thread worker([&] { result = run_on_ui_thread([] { ADD_FAILURE() << "work ran without a window"; }) ? 1 : 0; });
    worker.join();
    EXPECT_EQ(result, 0);
}

TEST_F(UiThreadTest, QuestionsFromAnotherThreadAreAskedHereOwnedByTheWindow) {
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = ask_yes_no(u"Continue?", u"Question", MB_ICONQUESTION) ? 1 : 0; });
    ASSERT_TRUE(pump_until([&] { return answer != -1; }));
    worker.join();
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].thread, GetCurrentThreadId());
    EXPECT_EQ(g_asked[0].owner, window);
    EXPECT_EQ(g_asked[0].caption, L"Question");
    // Any answer but Yes is a No.
    g_answer = IDCANCEL;
    EXPECT_FALSE(ask_yes_no(u"Continue?", u"Question", MB_ICONQUESTION));
}

TEST_F(UiThreadTest, OneBoxAtATimeAndNoneWhileRefused) {
    // A question asked while a box shows (from code run inside that box's message loop) is
    // answered No without a second box.
    bool inner = true;
    message_box_hook = [](HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
        record(owner, text, caption, type);
        EXPECT_TRUE(box_showing());
        return IDYES;
    };
    EXPECT_TRUE(show_modal_dialog([&](HWND) {
        inner = ask_yes_no(u"Again?", u"Second", MB_ICONQUESTION);
        return true;
    }));
    EXPECT_FALSE(inner);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_FALSE(box_showing());
    // While the window closes, every box is refused without showing.
    message_box_hook = record;
    refuse_boxes(true);
    EXPECT_FALSE(ask_yes_no(u"Continue?", u"Question", MB_ICONQUESTION));
    bool shown = false;
    EXPECT_FALSE(show_modal_dialog([&](HWND) { return shown = true; }));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(g_asked.empty());
}

TEST_F(UiThreadTest, DismissingEndsTheRealBoxWithNo) {
    message_box_hook = nullptr;
    // The box's own message loop runs the timer, which ends the box.
    SetTimer(window, 1, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(ui_thread_window(), id);
        dismiss_boxes();
    });
    const DWORD started = GetTickCount();
    EXPECT_FALSE(ask_yes_no(u"Shown for a moment", u"Dismissed", MB_ICONQUESTION));
    EXPECT_LT(GetTickCount() - started, 20000u);
}

// Runs one Fix-page command in Tovrin's real main window, for the GUI test: the message
// boxes and the open-file dialog are the real ones, answered with xdotool.
//   action_driver clean|restore|optimize|slim [running] OUT   run the command, write its report lines to OUT,
//                                                             then an empty OUT.done once all is done
//   action_driver makedoc PATH                                write a small document to slim
// "running" starts the fake CorelDRAW (tests/target/fake_cdr) first and ends it afterwards.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/command_ids.h"
#include "app/commands_win32.h"
#include "app/window_win32.h"
#include "common/utf8.h"
#include "common/win32_text.h"
#include "i18n/preferences_win32.h"
#include "report/report_log.h"
#include "target/fake_target_win32.h"
#include "test_documents.h"

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"makedoc") {
        std::ofstream f(argv[2], std::ios::binary);
        f << full_document();
        return f ? 0 : 1;
    }
    if (argc < 3) return 2;
    const std::wstring action = argv[1];
    const bool running = argc == 4 && std::wstring(argv[2]) == L"running";
    const wchar_t* out = argv[argc - 1];
    std::optional<CommandId> command;
    if (action == L"clean") command = CommandId::Clean;
    else if (action == L"restore") command = CommandId::Restore;
    else if (action == L"optimize") command = CommandId::Optimize;
    else if (action == L"slim") command = CommandId::Slim;
    if (!command) return 2;

    choose_startup_language();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TovrinMain";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, L"TovrinMain", L"Tovrin action driver", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  1040, 880, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return 3;
    UpdateWindow(window);
    const size_t first = report_lines().size();
    FakeTarget cdr;
    if (running && !launch_fake_target(cdr, L"--hang-on-request")) return 4;

    run_command(*command, window);
    // The command runs on the action thread; its questions and lines come through the window.
    MSG msg;
    while (app_state().running_command && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    std::ofstream f(out, std::ios::binary);
    for (size_t i = first; i < report_lines().size(); ++i) f << wide_to_utf8(report_lines()[i].text) << "\n";
    f.close();
    DestroyWindow(window);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // The shell cannot trust our exit status: Wine may end a process that is slow to finish
    // exiting with SIGKILL (see close_window_win32.h). This file says the run got this far.
    std::ofstream done((std::wstring(out) + L".done").c_str(), std::ios::binary);
    return done ? 0 : 1;
}

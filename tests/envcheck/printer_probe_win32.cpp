// The GUI test's helper: makes printers in the prefix and looks at the spooler and at the
// host's window from another process.
//   envcheck_probe setup                 Office Laser (\\server\queue, default) and Microsoft Print to PDF
//   envcheck_probe default NAME          exit 0 when NAME is the default printer (prints it)
//   envcheck_probe set-default NAME PORT
//   envcheck_probe wait                  wait up to 120 s for Tovrin's window (a first start on a busy
//                                        machine is slow)
//   envcheck_probe press ID              post the command to the host
//   envcheck_probe dump                  have the host write its dump file
//   envcheck_probe box                   wait for the question box; exit 0 when its caption, text,
//                                        buttons and owner are right (prints what it found)
//   envcheck_probe nobox                 exit 0 once no question box is open (waits up to 30 s)
//   envcheck_probe endsession 0|1        send WM_ENDSESSION with that wParam
//   envcheck_probe endsession-exit       send WM_ENDSESSION (the session ends), wait for the host to
//                                        end and print "exit CODE"; exit 0 when CODE is 0
//   envcheck_probe close                 post WM_CLOSE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/close_window_win32.h"
#include "printer_host_messages.h"
#include "printer_fixture_win32.h"

namespace {

HWND find_window(const wchar_t* cls, const wchar_t* title, int wait_ms) {
    for (int waited = 0;; waited += 50) {
        if (HWND w = FindWindowW(cls, title)) return w;
        if (waited >= wait_ms) return nullptr;
        Sleep(50);
    }
}

void print(const std::wstring& text) {
    std::string bytes(text.size() * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), bytes.data(), int(bytes.size()),
                                nullptr, nullptr);
    bytes.resize(size_t(n > 0 ? n : 0));
    std::printf("%s\n", bytes.c_str());
}

std::wstring text_of(HWND w) {
    wchar_t buf[1024] = {};
    GetWindowTextW(w, buf, 1024);
    return buf;
}

std::wstring class_of(HWND w) {
    wchar_t buf[256] = {};
    GetClassNameW(w, buf, 256);
    return buf;
}

BOOL CALLBACK collect_child(HWND child, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;
}

// One look at the box: true when its caption, text, buttons, icon and owner are right.
bool box_is_right(HWND box, bool report) {
    const std::wstring expected =
        L"Temporarily switch the default printer to Microsoft Print to PDF?\nYour original default printer is "
        L"restored automatically when Tovrin exits.\n\nContinue?";
    std::vector<HWND> children;
    EnumChildWindows(box, collect_child, LPARAM(&children));
    bool text_ok = false, yes = false, no = false, icon = false;
    for (HWND c : children) {
        std::wstring cls = class_of(c), text = text_of(c);
        LONG style = GetWindowLongW(c, GWL_STYLE);
        if (lstrcmpiW(cls.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
            icon = SendMessageW(c, STM_GETICON, 0, 0) != 0;
        } else if (lstrcmpiW(cls.c_str(), L"Static") == 0 && text == expected) {
            text_ok = true;
        } else if (lstrcmpiW(cls.c_str(), L"Button") == 0 && IsWindowVisible(c)) {
            int id = GetDlgCtrlID(c);
            yes |= id == IDYES;
            no |= id == IDNO;
            // No other visible button (OK, Cancel) belongs in a yes/no box.
            if (id != IDYES && id != IDNO) {
                if (report) print(L"unexpected button: " + text);
                return false;
            }
        }
    }
    HWND owner = GetWindow(box, GW_OWNER);
    if (report)
        std::printf("text %d yes %d no %d icon %d owner %p\n", text_ok, yes, no, icon, static_cast<void*>(owner));
    // Owned by Tovrin's window, which is disabled while the box shows.
    return text_ok && yes && no && icon && owner && owner == FindWindowW(L"TovrinMain", nullptr);
}

// The box exists before its controls do and shows later still, on a busy machine seconds later:
// it is looked at until it is right, for up to 60 s, and the last look is reported.
int check_box() {
    HWND box = nullptr;
    for (int waited = 0; waited < 60000; waited += 100) {
        box = FindWindowW(L"#32770", L"Confirm Temp Switch");
        if (box && IsWindowVisible(box) && box_is_right(box, false)) break;
        Sleep(100);
    }
    if (!box) {
        print(L"no question box");
        return 1;
    }
    return box_is_right(box, true) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring cmd = argv[1];
    if (cmd == L"setup") {
        fixture::clear_printers();
        bool ok = fixture::add_printer(L"Office Laser", L"\\\\server\\queue") &&
                  fixture::add_printer(L"Microsoft Print to PDF", L"PORTPROMPT:") &&
                  fixture::set_default_device(L"Office Laser", L"\\\\server\\queue");
        return ok && fixture::default_printer() == L"Office Laser" ? 0 : 1;
    }
    if (cmd == L"default" && argc == 3) {
        std::wstring name = fixture::default_printer();
        print(name);
        return name == argv[2] ? 0 : 1;
    }
    if (cmd == L"set-default" && argc == 4) return fixture::set_default_device(argv[2], argv[3]) ? 0 : 1;
    if (cmd == L"box") return check_box();
    if (cmd == L"nobox") {
        for (int waited = 0; waited < 30000; waited += 50) {
            if (!FindWindowW(L"#32770", L"Confirm Temp Switch")) return 0;
            Sleep(50);
        }
        return 1;
    }

    HWND w = find_window(L"TovrinMain", nullptr, cmd == L"wait" ? 120000 : 5000);
    if (!w) {
        print(L"no Tovrin window");
        return 1;
    }
    DWORD_PTR result = 0;
    if (cmd == L"wait") return 0;
    if (cmd == L"press" && argc == 3) return PostMessageW(w, kHostRunCommand, WPARAM(_wtoi(argv[2])), 0) ? 0 : 1;
    if (cmd == L"dump")
        return SendMessageTimeoutW(w, kHostDump, 0, 0, SMTO_NORMAL, 30000, &result) && result == 1 ? 0 : 1;
    if (cmd == L"endsession" && argc == 3) {
        WPARAM ending = WPARAM(_wtoi(argv[2]));
        // Sent as a session manager sends it: it waits for the answer, however busy the machine.
        if (SendMessageTimeoutW(w, WM_ENDSESSION, ending, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &result)) return 0;
        print(L"WM_ENDSESSION not delivered, error " + std::to_wstring(GetLastError()));
        return 1;
    }
    if (cmd == L"endsession-exit") {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process) return 1;
        DWORD code = 1;
        SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &result);
        const bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
        CloseHandle(process);
        print(L"exit " + std::to_wstring(ended ? long(code) : -1));
        return ended && code == 0 ? 0 : 1;
    }
    if (cmd == L"close") {   // the host's exit code as Windows sees it
        const long code = close_window_and_wait(w);
        print(L"exit " + std::to_wstring(code));
        return code == 0 ? 0 : 1;
    }
    return 2;
}

// A small helper for the GUI tests: looks at Tovrin's window from another process.
//   window_probe wait              wait up to 30 s for the window, print its title
//   window_probe title LANG        exit 0 when the title is that language's app_title
//   window_probe size W H          exit 0 when the window is W x H pixels
//   window_probe mintrack W H      shrink the window to 100 x 100; exit 0 when it stays W x H
//   window_probe clipboard         print the clipboard's text, CR and LF written as \r and \n
//   window_probe close             ask the window to close (WM_CLOSE)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/win32_text.h"
#include "i18n/strings.h"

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

bool has_size(HWND w, int width, int height) {
    RECT r{};
    GetWindowRect(w, &r);
    std::printf("window %ld x %ld\n", r.right - r.left, r.bottom - r.top);
    return r.right - r.left == width && r.bottom - r.top == height;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring cmd = argv[1];
    HWND w = find_tovrin(cmd == L"wait" ? 30000 : 5000);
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
    if (cmd == L"clipboard") {
        if (!OpenClipboard(nullptr)) return 1;
        std::wstring text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = p;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        std::wstring shown;
        for (wchar_t c : text) shown += c == L'\r' ? L"\\r" : c == L'\n' ? L"\\n" : std::wstring(1, c);
        print_utf8(shown);
        return 0;
    }
    if (cmd == L"close") return PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
    return 2;
}

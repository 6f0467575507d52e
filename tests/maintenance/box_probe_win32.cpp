// Looks at a message box from outside, for the GUI test:
//   box_probe CAPTION   waits up to 60 s for the box, then prints its owner's class, its text,
//                       its buttons and which standard icon it shows
//   box_probe CAPTION foreground
//                       waits up to 60 s for the box and 30 s more until it is the foreground
//                       window, the one that keys typed now reach; exit 0 when it is
// The icon is recognised by drawing each standard icon the way the box does and comparing
// the pixels with the box's icon on screen, until one matches exactly (the box may not have
// drawn it yet) or 10 s have passed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void print_utf8(const wchar_t* label, const std::wstring& text) {
    std::wstring shown;
    for (wchar_t c : text) shown += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    std::string out(shown.size() * 4 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, shown.c_str(), int(shown.size()), out.data(), int(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? n : 0);
    char l[64];
    WideCharToMultiByte(CP_UTF8, 0, label, -1, l, sizeof l, nullptr, nullptr);
    std::printf("%s=%s\n", l, out.c_str());
}

struct Found {
    std::vector<HWND> children;
};
BOOL CALLBACK collect(HWND w, LPARAM p) {
    reinterpret_cast<Found*>(p)->children.push_back(w);
    return TRUE;
}

bool has_visible_button(HWND box) {
    Found found;
    EnumChildWindows(box, collect, reinterpret_cast<LPARAM>(&found));
    for (HWND c : found.children) {
        wchar_t name[64] = {};
        GetClassNameW(c, name, 64);
        if (lstrcmpiW(name, L"Button") == 0 && IsWindowVisible(c)) return true;
    }
    return false;
}

std::vector<COLORREF> grab(HDC source, int x, int y, int w, int h) {
    HDC mem = CreateCompatibleDC(source);
    HBITMAP bmp = CreateCompatibleBitmap(source, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, source, x, y, SRCCOPY);
    std::vector<COLORREF> px;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) px.push_back(GetPixel(mem, i, j));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return px;
}

long long distance(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    long long d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d += std::abs(GetRValue(a[i]) - GetRValue(b[i])) + std::abs(GetGValue(a[i]) - GetGValue(b[i])) +
             std::abs(GetBValue(a[i]) - GetBValue(b[i]));
    return d;
}

// The standard icon closest to what the control shows now, and its distance (0: exact); with
// report, every candidate's distance is printed.
const wchar_t* closest_icon(HWND icon_control, long long& best_distance, bool report) {
    best_distance = -1;
    RECT r{};
    GetWindowRect(icon_control, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return L"none";
    HDC screen = GetDC(nullptr);
    const std::vector<COLORREF> shown = grab(screen, r.left, r.top, w, h);
    struct Candidate {
        const wchar_t* name;
        LPCWSTR id;
    } candidates[] = {{L"warning", IDI_WARNING}, {L"question", IDI_QUESTION}, {L"error", IDI_ERROR},
                      {L"information", IDI_INFORMATION}};
    const wchar_t* best = L"none";
    for (const Candidate& c : candidates) {
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
        HGDIOBJ old = SelectObject(mem, bmp);
        HBRUSH back = CreateSolidBrush(shown.empty() ? RGB(0, 0, 0) : shown[0]);
        RECT all{0, 0, w, h};
        FillRect(mem, &all, back);
        DeleteObject(back);
        DrawIcon(mem, 0, 0, LoadIconW(nullptr, c.id));
        SelectObject(mem, old);
        HDC again = CreateCompatibleDC(screen);
        HGDIOBJ old2 = SelectObject(again, bmp);
        std::vector<COLORREF> drawn;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) drawn.push_back(GetPixel(again, i, j));
        SelectObject(again, old2);
        DeleteDC(again);
        DeleteObject(bmp);
        DeleteDC(mem);
        const long long d = distance(shown, drawn);
        if (report) std::printf("distance %ls %lld\n", c.name, d);
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = c.name;
        }
    }
    ReleaseDC(nullptr, screen);
    return best;
}

const wchar_t* which_icon(HWND icon_control) {
    long long off = -1;
    for (int waited = 0; waited < 10000; waited += 100) {
        closest_icon(icon_control, off, false);
        if (off == 0) break;
        Sleep(100);
    }
    return closest_icon(icon_control, off, true);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool foreground = argc == 3 && std::wstring(argv[2]) == L"foreground";
    if (argc != 2 && !foreground) return 2;
    // The box is found as soon as it exists; on a busy machine its buttons and its showing
    // come later, so wait for both.
    HWND box = nullptr;
    for (int waited = 0; waited < 60000; waited += 100) {
        box = FindWindowW(L"#32770", argv[1]);
        if (box && IsWindowVisible(box) && has_visible_button(box)) break;
        Sleep(100);
    }
    if (!box) {
        std::printf("no box\n");
        return 1;
    }
    if (foreground) {
        // An activated box becomes the foreground window only once its thread has taken the
        // focus; a key typed before that reaches the window that had it.
        for (int waited = 0; GetForegroundWindow() != box; waited += 50) {
            if (waited >= 30000) {
                std::printf("not the foreground window\n");
                return 1;
            }
            Sleep(50);
        }
        return 0;
    }
    HWND owner = GetWindow(box, GW_OWNER);
    wchar_t cls[128] = L"none";
    if (owner) GetClassNameW(owner, cls, 128);
    print_utf8(L"owner", cls);
    Found found;
    EnumChildWindows(box, collect, reinterpret_cast<LPARAM>(&found));
    std::wstring buttons;
    for (HWND c : found.children) {
        wchar_t name[64] = {}, text[2048] = {};
        GetClassNameW(c, name, 64);
        GetWindowTextW(c, text, 2048);
        const LONG style = GetWindowLongW(c, GWL_STYLE);
        if (!IsWindowVisible(c)) continue;
        if (lstrcmpiW(name, L"Button") == 0) {
            buttons += (buttons.empty() ? L"" : L",") + std::wstring(text);
        } else if (lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
            print_utf8(L"icon", which_icon(c));
        } else if (lstrcmpiW(name, L"Static") == 0 && text[0]) {
            print_utf8(L"text", text);
        }
    }
    print_utf8(L"buttons", buttons);
    return 0;
}

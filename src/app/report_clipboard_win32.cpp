#include "app/report_clipboard_win32.h"

#include <cstring>
#include <string>

#include "app/app_state.h"

namespace {

// Empties the open clipboard and puts the text on it; when that fails, it stays empty.
void put_text_on_clipboard(const std::u16string& text) {
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return;
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, text.c_str(), bytes);
        GlobalUnlock(block);
        if (SetClipboardData(CF_UNICODETEXT, block)) return;   // the clipboard owns the block now
    }
    GlobalFree(block);
}

}  // namespace

void copy_report() {
    AppState& s = app_state();
    const HWND window = static_cast<HWND>(s.main_window);
    const CopyRange range = report_copy_range(s);
    if (!range.ok) {
        set_status_text(u"No report to copy");
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    // Held by another program: nothing is copied and nothing is said.
    if (!OpenClipboard(window)) return;
    put_text_on_clipboard(report_copy_text(range));
    CloseClipboard();
    set_status_text(report_copied_status(range));
    InvalidateRect(window, nullptr, FALSE);
}

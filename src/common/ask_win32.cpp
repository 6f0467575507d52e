#include "common/ask_win32.h"

#include "common/win32_text.h"

MessageBoxFn message_box_hook = nullptr;

bool ask_yes_no(HWND owner, std::u16string_view text, std::u16string_view caption, UINT icon) {
    const std::wstring t = to_wide(text), c = to_wide(caption);
    const UINT type = MB_YESNO | icon;
    const int answer = message_box_hook ? message_box_hook(owner, t.c_str(), c.c_str(), type)
                                        : MessageBoxW(owner, t.c_str(), c.c_str(), type);
    return answer == IDYES;
}

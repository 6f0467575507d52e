/*
 * Takes the slim command from file choice to report: the dialog fills one buffer, a question
 * follows, and only after a yes are the paths parsed and slimmed, each batch of lines going
 * straight to the report.
 */
#include "slim/slim_command_win32.h"

#include <vector>

#include "common/ask_win32.h"
#include "common/win32_text.h"
#include "report/report_log.h"
#include "slim/slim_command.h"

OpenDialogFn open_dialog_hook = nullptr;

namespace {

bool show_open_dialog(OPENFILENAMEW& dialog, DWORD& error) {
    if (open_dialog_hook) return open_dialog_hook(dialog, error);
    if (GetOpenFileNameW(&dialog)) return true;
    // A plain cancel gives 0 here, so only a real dialog failure leaves a code for the caller to
    // tell apart.
    error = CommDlgExtendedError();
    return false;
}

}  // namespace

void run_slim_files_action() {
    std::vector<wchar_t> buffer(kSlimDialogBufferUnits, L'\0');
    const std::wstring title = to_wide(kSlimDialogTitle);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.lpstrFilter = L"CDR files\0*.cdr\0";   // the literal's own NUL ends the list
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
    DWORD error = 0;
    const bool chosen = show_modal_dialog([&](HWND owner) {
        dialog.hwndOwner = owner;
        return show_open_dialog(dialog, error);
    });
    if (!chosen) {
        if (error == FNERR_BUFFERTOOSMALL) append_report_line(std::u16string(kSlimTooManyFilesLine), LineTone::Warning);
        return;
    }
    if (!ask_yes_no(kSlimConfirmText, kSlimConfirmCaption, MB_ICONQUESTION)) return;
    // The whole buffer goes in, NULs included: the parser needs them to split the names and stops
    // at the first empty one.
    const std::vector<std::u16string> paths =
        parse_dialog_file_list(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size()));
    slim_batch(paths, [](std::vector<ReportLine>&& lines) { append_report_lines(std::move(lines)); });
}

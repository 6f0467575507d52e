// The "Select CDR file(s) to slim" command (508): the dialog's file list, the question and
// the batch that writes a line per file and a summary.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_log.h"

// The open-file dialog's buffer, in UTF-16 units: room for about two thousand names.
inline constexpr size_t kSlimDialogBufferUnits = 65536;
inline constexpr std::u16string_view kSlimDialogTitle = u"Select CDR files to slim (multi-select supported)";
inline constexpr std::u16string_view kSlimConfirmCaption = u"File Slimming Confirmation";
inline constexpr std::u16string_view kSlimConfirmText =
    u"File slimming will be performed on the selected files:\n"
    u"  - Strip view snapshots (clears ALL saved views in View Manager, including yours)\n"
    u"  - Clear redundant color styles (verified: object colors unaffected)\n"
    u"  - Delete preview/thumbnail caches (auto-rebuilt by CDR on open)\n"
    u"Each file is backed up as .tovrinbak next to the original first.\n"
    u"Make sure these files are NOT open in CDR right now. Continue?";
// Written when the selection did not fit into the dialog's buffer, so that it does not look
// like a cancel.
inline constexpr std::u16string_view kSlimTooManyFilesLine =
    u"[Slim] [WARN] Too many files selected at once for the file list; select fewer files per batch.";

// The paths of a multi-select dialog buffer: one full path alone, or the folder followed by
// the names in it, each string ended by NUL and the list by an empty string.
std::vector<std::u16string> parse_dialog_file_list(std::u16string_view buffer);

// "[Slim] Cancelled: D of N files done, L left untouched." (D + L = N)
std::u16string slim_cancelled_line(size_t done, size_t count);

// Slims every file in order; hands each file's lines to `emit` as soon as the file is done,
// then the summary and the tip line. Before each file it reports its progress, and stops
// when a cancel was requested (report/action_progress.h): the files left are not touched,
// and the cancelled line comes before the summary.
void slim_batch(const std::vector<std::u16string>& paths, const std::function<void(std::vector<ReportLine>&&)>& emit);

// The report log: the lines every action writes its progress and results into, oldest first,
// at most kMaxReportLines (the oldest go first). The window shows them in its report panel
// and copies them to the clipboard. Each line carries its tone, set by the code that writes
// it; the window draws the tone it is given.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum class LineTone { Normal, Heading, Ok, Warning, Error, Muted };

struct ReportLine {
    std::u16string text;   // fixed English text, shown as it is
    LineTone tone = LineTone::Normal;

    bool operator==(const ReportLine&) const = default;
};

constexpr size_t kMaxReportLines = 2000;

// ---- Writing: every action writes its lines through these.

void append_report_line(std::u16string text, LineTone tone = LineTone::Normal);
void append_report_lines(std::vector<ReportLine> lines);

// Where written lines go. The default sink stores each one in the log at once, which is
// right while every writer runs on the user-interface thread; a writer on another thread
// needs a sink that hands the line over to that thread, which then stores it. Returns the
// previous sink; null puts the default back.
using ReportSink = void (*)(ReportLine line);
ReportSink set_report_sink(ReportSink sink);

// ---- The log itself, touched only on the user-interface thread.

// Adds a line, dropping the oldest one beyond kMaxReportLines, then tells the listener.
void store_report_line(ReportLine line);

const std::vector<ReportLine>& report_lines();

void clear_report_lines();

// Told after every stored line whether the oldest line was dropped to make room for it, so
// that what the window keeps about lines (the selection, the scroll position) can follow.
// Null: nobody listens.
using ReportListener = void (*)(bool dropped_oldest);
void set_report_listener(ReportListener listener);

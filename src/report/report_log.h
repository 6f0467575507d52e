// The report log: the lines every action writes its progress and results into, oldest first,
// at most kMaxReportLines (the oldest go first). The window shows them in its report panel
// and copies them to the clipboard. Each line carries its tone, set by the code that writes
// it; the window draws the tone it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class LineTone { Normal, Heading, Ok, Warning, Error, Muted };

struct ReportLine {
    std::u16string text;   // fixed English text, shown as it is
    LineTone tone = LineTone::Normal;
    // The window brings this line to the top of the report view when it arrives: the start of a
    // block the user asked for (a diagnosis) stays in view while the rest of the block follows.
    // It travels with the line, so it keeps its place among lines written on another thread.
    bool reveal = false;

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

// How many lines have left the front of the log so far, dropped for room or cleared: line i of
// report_lines() is the (dropped_report_lines() + i)-th line ever stored, counting from 0. A view
// that remembers a line by that number stays on its text while older lines go.
uint64_t dropped_report_lines();

// Told after every stored line whether the oldest line was dropped to make room for it, so
// that what the window keeps about lines (the selection, the scroll position) can follow.
// Null: nobody listens.
using ReportListener = void (*)(bool dropped_oldest);
void set_report_listener(ReportListener listener);

/*
 * Keeps the report in one unlocked Log: writers go through the sink, which by default stores the
 * line, trims the front and then tells the listener.
 */
#include "report/report_log.h"

#include <utility>

namespace {

struct Log {
    std::vector<ReportLine> lines;
    ReportSink sink = store_report_line;
    ReportListener listener = nullptr;
    uint64_t dropped = 0;
};

Log& log() {
    static Log log;
    return log;
}

}  // namespace

void append_report_line(std::u16string text, LineTone tone) { log().sink(ReportLine{std::move(text), tone}); }

void append_report_lines(std::vector<ReportLine> lines) {
    for (ReportLine& line : lines) log().sink(std::move(line));
}

ReportSink set_report_sink(ReportSink sink) {
    return std::exchange(log().sink, sink ? sink : store_report_line);
}

void store_report_line(ReportLine line) {
    Log& l = log();
    l.lines.push_back(std::move(line));
    const bool dropped = l.lines.size() > kMaxReportLines;
    if (dropped) {
        l.lines.erase(l.lines.begin());
        l.dropped += 1;
    }
    if (l.listener) l.listener(dropped);
}

const std::vector<ReportLine>& report_lines() { return log().lines; }

void clear_report_lines() {
    Log& l = log();
    // Cleared lines count too: after 5 dropped and 10 cleared, the next line is number 15.
    l.dropped += l.lines.size();
    l.lines.clear();
}

uint64_t dropped_report_lines() { return log().dropped; }

void set_report_listener(ReportListener listener) { log().listener = listener; }

// The report lines of file slimming, shared by the GUI Slim command and tovrin-slim.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_log.h"
#include "slim/slim_document.h"

struct CdrAnalysis;
struct SlimResult;

struct SlimCounters {
    uint32_t succeeded = 0;
    uint32_t already_clean = 0;
    uint32_t failed_or_skipped = 0;
};

// The part of a path after its last separator, shown in every line.
std::u16string slim_display_name(std::u16string_view path);

std::u16string slim_check_line(std::u16string_view name, const CdrAnalysis& analysis);
std::u16string slim_analysis_error_line(std::u16string_view name, std::u16string_view error);
std::u16string slim_legacy_line(std::u16string_view name);
// The "  [OK] ...", already-clean, no-gain or failed line of a slimming result.
ReportLine slim_result_line(std::u16string_view name, const SlimResult& result);
std::u16string slim_summary_line(const SlimCounters& counters);
std::u16string slim_tip_line();
// The batch's closing lines: the summary, and the tip about slimmed files only when there is one.
std::vector<ReportLine> slim_summary_lines(const SlimCounters& counters);

// Analyses and (unless dry_run) slims one file with all four options, counting the outcome
// (a file left as it was for no gain counts as skipped), and returns its lines in report
// order. A dry run writes nothing and gives only the check line, or the analysis error; a
// legacy file gets its check line and the legacy line. `progress` hears how far the slimming
// of the file has come.
std::vector<ReportLine> slim_file_report(std::u16string_view path, bool dry_run, SlimCounters& counters,
                                         const SlimProgress& progress = {});

/*
 * Turns analysis and slimming results into the text lines a user reads. slim_file_report handles
 * one file: it analyses or slims it, picks the matching line builders and adds the outcome to
 * counters that the caller carries from file to file. slim_summary_lines closes the batch from
 * those counters, so it belongs after the last file.
 */
#include "slim/slim_report.h"

#include <cstdio>

#include "common/text.h"
#include "report/report_log.h"
#include "slim/cdr_analysis.h"
#include "slim/slim_document.h"

namespace {

// printf-style text of numbers only; names are joined as UTF-16 around it.
template <typename... Args>
std::u16string format_numbers(const char* format, Args... args) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // snprintf returns the length the full text would have had, so a result of 300 is cut to the
    // 255 characters that fit before the terminator; an error gives empty text.
    return ascii_to_u16(std::string_view(buffer, n < 0 ? 0 : size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1));
}

// Units of 1024 bytes: 1536 gives 1.5.
double kilobytes(uint64_t bytes) { return double(bytes) / 1024.0; }

}  // namespace

std::u16string slim_display_name(std::u16string_view path) {
    // Either slash counts, so C:\a/b.cdr gives b.cdr; a path without one is returned whole, and
    // one ending in a separator gives an empty name.
    const size_t cut = path.find_last_of(u"\\/");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

std::u16string slim_check_line(std::u16string_view name, const CdrAnalysis& a) {
    // Views inside compressed sections are counted but not removed: the line says so.
    const std::u16string views = a.views_in_sections == 0
                                     ? format_numbers("views %u", a.views)
                                     : format_numbers("views %u (%u in compressed sections, left in place)", a.views,
                                                      a.views_in_sections);
    return u"[Check] " + std::u16string(name) + u": " + views +
           format_numbers(" | color styles %u | previews %u (%.1fKB) | root.dat %.1fKB", a.color_styles, a.previews,
                          kilobytes(a.preview_bytes), kilobytes(a.root_size));
}

std::u16string slim_analysis_error_line(std::u16string_view name, std::u16string_view error) {
    return u"[Slim] " + std::u16string(name) + u": " + std::u16string(error);
}

std::u16string slim_legacy_line(std::u16string_view name) {
    return u"[Slim] " + std::u16string(name) +
           u": old format (a bare RIFF file of CorelDRAW X3 or earlier, not a ZIP document). Skipped - save as X6+ "
           u"first.";
}

ReportLine slim_result_line(std::u16string_view name, const SlimResult& r) {
    // Failure is tested first because a failed result can still carry counts from steps that ran.
    // The next two cases have ok set, but their file was not rewritten.
    if (!r.ok) return {u"[Slim] " + std::u16string(name) + u" failed: " + r.error, LineTone::Error};
    if (r.already_clean) return {u"[Slim] " + std::u16string(name) + u": already clean, nothing to do."};
    if (r.no_gain) return {u"[Slim] " + std::u16string(name) + u": no gain, file left as it was"};
    return {u"  [OK] " + std::u16string(name) +
                format_numbers(": %.1fKB -> %.1fKB (views %u removed, colors %u cleared, previews %u removed)",
                               kilobytes(r.size_before), kilobytes(r.size_after), r.views_removed, r.colors_cleared, r.previews_removed),
            LineTone::Ok};
}

std::u16string slim_summary_line(const SlimCounters& c) {
    return format_numbers(
        "[Slim] Done: succeeded %u / already clean %u / failed or skipped %u. Backups are .tovrinbak files next to originals.",
        c.succeeded, c.already_clean, c.failed_or_skipped);
}

std::u16string slim_tip_line() {
    return u"  Tip: open one slimmed file in CDR to confirm it is fine before batch processing. Slimmed files are safe to share.";
}

std::vector<ReportLine> slim_summary_lines(const SlimCounters& counters) {
    std::vector<ReportLine> lines{{slim_summary_line(counters)}};
    if (counters.succeeded > 0) lines.push_back({slim_tip_line()});
    return lines;
}

std::vector<ReportLine> slim_file_report(std::u16string_view path, bool dry_run, SlimCounters& counters,
                                         const SlimProgress& progress) {
    const std::u16string name = slim_display_name(path);
    CdrAnalysis a;
    SlimResult r;
    if (dry_run) {
        a = analyze_cdr_file(path);
    } else {
        // The analysis made at the start of slimming is the one the check line shows.
        r = slim_cdr_file(path, SlimOptions{}, a, progress);
    }
    // Both branches above fill the analysis, so these checks serve dry runs and real ones alike. A
    // document that could not be analysed shows the analysis error, and the slimming result is
    // ignored.
    if (!a.ok) {
        ++counters.failed_or_skipped;
        return {{slim_analysis_error_line(name, a.error), LineTone::Error}};
    }
    // A legacy file gets its check line too: the views it keeps are counted.
    if (a.legacy) {
        // Dry runs count failed analyses and legacy files too, although they return before the
        // other outcomes are counted.
        ++counters.failed_or_skipped;
        return {{slim_check_line(name, a)}, {slim_legacy_line(name)}};
    }
    std::vector<ReportLine> lines{{slim_check_line(name, a)}};
    if (dry_run) return lines;
    lines.push_back(slim_result_line(name, r));
    // A no-gain result has ok set, so it is tested here before it could fall through to succeeded;
    // each file lands in exactly one counter.
    if (!r.ok || r.no_gain) ++counters.failed_or_skipped;
    else if (r.already_clean) ++counters.already_clean;
    else ++counters.succeeded;
    return lines;
}

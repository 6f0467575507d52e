#include "slim/slim_command.h"

#include <algorithm>

#include "common/text.h"
#include "report/action_progress.h"
#include "slim/slim_report.h"

namespace {

// The string starting at `at`, up to the next NUL or the buffer's end; moves `at` past it.
std::u16string_view next_string(std::u16string_view buffer, size_t& at) {
    if (at >= buffer.size()) return {};
    const size_t end = std::min(buffer.find(u'\0', at), buffer.size());
    const std::u16string_view s = buffer.substr(at, end - at);
    at = end + 1;
    return s;
}

}  // namespace

std::vector<std::u16string> parse_dialog_file_list(std::u16string_view buffer) {
    size_t at = 0;
    const std::u16string_view first = next_string(buffer, at);
    if (first.empty()) return {};
    std::u16string_view name = next_string(buffer, at);
    if (name.empty()) return {std::u16string(first)};
    // A folder that is a drive root already ends with its backslash.
    std::u16string folder(first);
    if (folder.back() != u'\\') folder += u'\\';
    std::vector<std::u16string> paths;
    for (; !name.empty(); name = next_string(buffer, at)) paths.push_back(folder + std::u16string(name));
    return paths;
}

std::u16string slim_cancelled_line(size_t done, size_t count) {
    return u"[Slim] Cancelled: " + u16_decimal_unsigned(done) + u" of " + u16_decimal_unsigned(count) +
           u" files done, " + u16_decimal_unsigned(count - done) + u" left untouched.";
}

void slim_batch(const std::vector<std::u16string>& paths, const std::function<void(std::vector<ReportLine>&&)>& emit) {
    SlimCounters counters;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Between two files is the batch's one safe point: a file is never left half done.
        if (cancel_requested()) {
            emit({{slim_cancelled_line(i, paths.size()), LineTone::Warning}});
            break;
        }
        Progress progress{ProgressKind::SlimFile, uint32_t(i + 1), uint32_t(paths.size()), slim_display_name(paths[i])};
        report_progress(progress);
        // The pipeline tells how many of the file's bytes it has dealt with; a new percent is news.
        auto file_progress = [&progress](uint64_t done, uint64_t total) {
            const uint32_t percent = percent_of(done, total);
            if (percent == progress.percent) return;
            progress.percent = percent;
            report_progress(progress);
        };
        emit(slim_file_report(paths[i], false, counters, file_progress));
    }
    emit(slim_summary_lines(counters));
}

#include "slim/slim_command.h"

#include <algorithm>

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

void slim_batch(const std::vector<std::u16string>& paths, const std::function<void(std::vector<ReportLine>&&)>& emit) {
    SlimCounters counters;
    for (const std::u16string& path : paths) emit(slim_file_report(path, false, counters));
    emit({{slim_summary_line(counters)}, {slim_tip_line()}});
}

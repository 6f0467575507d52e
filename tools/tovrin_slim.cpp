// tovrin-slim [--dry-run] FILE...
// Slims CorelDRAW documents from the command line with the same analysis, per-file steps
// and report lines as the Slim command. Exit status: 0 no file failed, 1 some did, 2 usage.
#include <cstdio>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "slim/native_path.h"
#include "slim/slim_report.h"

namespace {

void print_line(const std::u16string& line) {
    const std::string utf8 = wide_to_utf8(line);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}

int run(const std::vector<std::u16string>& args) {
    bool dry_run = false;
    std::vector<std::u16string> files;
    bool options_done = false;
    for (const auto& a : args) {
        if (!options_done && a == u"--dry-run") {
            dry_run = true;
        } else if (!options_done && a == u"--") {
            options_done = true;
        } else if (!options_done && a.size() > 1 && a[0] == u'-') {
            files.clear();
            break;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fputs("usage: tovrin-slim [--dry-run] FILE...\n", stderr);
        return 2;
    }
    SlimCounters counters;
    for (const auto& file : files)
        for (const ReportLine& line : slim_file_report(file, dry_run, counters)) print_line(line.text);
    if (!dry_run)
        for (const ReportLine& line : slim_summary_lines(counters)) print_line(line.text);
    std::fflush(stdout);
    return counters.failed_or_skipped > 0 ? 1 : 0;
}

}  // namespace

#if defined(_WIN32)
// Wide arguments keep non-ASCII paths intact; wchar_t is UTF-16 on Windows.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    return run(args);
}
#else
// Names are taken as their exact bytes, UTF-8 or not, so that the file named is the file slimmed.
int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.push_back(path_from_native(argv[i]));
    return run(args);
}
#endif

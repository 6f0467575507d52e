// The texts of report lines, to compare with the texts a test expects.
#pragma once
#include <string>
#include <vector>

#include "report/report_log.h"

inline std::vector<std::u16string> texts(const std::vector<ReportLine>& lines) {
    std::vector<std::u16string> out;
    out.reserve(lines.size());
    for (const ReportLine& line : lines) out.push_back(line.text);
    return out;
}

// The texts of the report log, oldest first.
inline std::vector<std::u16string> report_texts() { return texts(report_lines()); }

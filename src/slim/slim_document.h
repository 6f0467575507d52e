// Slimming one document, the pipeline: analyse, back up, strip views, clear colour styles,
// drop previews, repack, verify, write back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "slim/cdr_analysis.h"

struct SlimOptions {
    bool strip_views = true;
    bool clear_colors = true;
    bool delete_previews = true;
    bool make_backup = true;
};

struct SlimResult {
    bool ok = false;
    std::u16string error;
    uint64_t size_before = 0;
    uint64_t size_after = 0;
    uint32_t views_removed = 0;
    uint32_t colors_cleared = 0;
    uint32_t previews_removed = 0;
    std::u16string backup_path;
    bool already_clean = false;
};

// <path>.<timestamp>.tovrinbak
std::u16string slim_backup_path(std::u16string_view path, std::u16string_view timestamp);

SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options);

// The same, also handing out the analysis it starts with (the one a report shows before
// the result). The file is read and its document data decoded once for both.
SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options, CdrAnalysis& analysis);

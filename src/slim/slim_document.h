// Slimming one document, the pipeline: open it so that nobody writes it meanwhile, analyse,
// back up, drop previews, strip views, clear colour styles, write the new archive beside it
// in pieces while every entry copied unchanged is checked, verify, and put it in place.
#pragma once
#include <cstdint>
#include <functional>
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
    std::u16string backup_path;   // the backup made (empty when none was kept)
    bool already_clean = false;
    bool no_gain = false;         // slimming would not make the file smaller: left as it was, no backup kept
};

// How far the work on one document is: bytes of it dealt with, of its size. Called on the
// thread that slims, often enough for a progress bar and cheap to ignore.
using SlimProgress = std::function<void(uint64_t done, uint64_t total)>;

// <path>.<timestamp>.tovrinbak
std::u16string slim_backup_path(std::u16string_view path, std::u16string_view timestamp);

SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options);

// The same, also handing out the analysis it starts with (the one a report shows before
// the result). The document is read and its document data decoded once for both.
SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options, CdrAnalysis& analysis,
                         const SlimProgress& progress = {});

// Large document data that hardly deflated is written out while it is still decoded, as the
// strip makes it final; once all of it is there the file is checked to hold exactly its final
// bytes. For tests: how often what went out early was taken, and how often it was not those
// bytes and was written again (never, unless the strip and its writer disagree).
struct EarlyWriteCounts {
    uint64_t taken = 0;
    uint64_t redone = 0;
};
EarlyWriteCounts early_write_counts();

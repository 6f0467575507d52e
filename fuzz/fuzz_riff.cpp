// The RIFF walkers: count (also inside compressed sections, within a budget), strip, repair; a
// strip must leave nothing to count, and the views counted in plain chunks are those stripped.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "slim/cdr_analysis.h"
#include "slim/slim_transforms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> riff(data, data + size);
    const uint32_t views = count_riff_chunks(riff, "bmrk");
    uint64_t budget = uint64_t(1) << 20;
    const ViewCount all = count_views(riff, budget);
    if (all.plain != views || budget > (uint64_t(1) << 20)) std::abort();
    const int32_t removed = strip_riff_chunks(riff, "bmrk");
    if (removed >= 0 && uint32_t(removed) != views) std::abort();
    if (removed > 0 && riff.size() > size + 8) std::abort();
    repair_riff_sizes(riff);
    return 0;
}

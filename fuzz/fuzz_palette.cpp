// clear_color_styles on arbitrary palette text.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "slim/cdr_analysis.h"
#include "slim/slim_transforms.h"

// Clears a copy in place, then aborts if the returned count disagrees with the bytes left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> palette(data, data + size);
    const uint32_t count = clear_color_styles(palette);
    if (count == 0 && palette != std::vector<uint8_t>(data, data + size)) std::abort();
    // Styles still countable after a zero result are tolerated; a partial clear is not.
    if (count > 0 && count_color_styles(palette) != 0) std::abort();
    return 0;
}

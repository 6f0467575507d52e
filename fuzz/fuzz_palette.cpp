// clear_color_styles on arbitrary palette text.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "slim/slim_transforms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> palette(data, data + size);
    uint32_t count = 0;
    const bool ok = clear_color_styles(palette, count);
    if ((!ok || count == 0) && palette != std::vector<uint8_t>(data, data + size)) std::abort();
    return 0;
}

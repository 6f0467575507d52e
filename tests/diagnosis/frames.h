// Frame records for the classification, matching and report tests.
#pragma once
#include <string>

#include "diagnosis/stack_frame.h"

inline StackFrame frame(std::u16string module, std::u16string symbol = u"", std::u16string image = u"") {
    StackFrame f;
    f.module_name = std::move(module);
    f.symbol = std::move(symbol);
    f.image_path = std::move(image);
    return f;
}

// A captured frame as the submission tests use it: the image path holds a folder that must
// never reach the service, and the address is set.
#pragma once
#include <string>

#include "diagnosis/stack_frame.h"

inline StackFrame frame(std::u16string module, std::u16string symbol) {
    StackFrame f;
    f.module_name = std::move(module);
    f.symbol = std::move(symbol);
    f.image_path = u"C:\\secret\\path\\" + f.module_name;
    f.address = 0x1234;
    return f;
}

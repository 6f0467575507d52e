#include "slim/file_steps.h"

#include <string>

std::u16string temporary_name(std::u16string_view path, int n) {
    std::u16string name(path);
    name += u".tovrintmp";
    for (char c : std::to_string(n)) name += char16_t(c);
    return name;
}

PendingReplacement write_replacement(std::u16string_view path, std::span<const uint8_t> bytes) {
    PendingReplacement pending;
    if (write_temporary_beside(path, bytes, pending)) {
        pending.ok = true;
    } else {
        discard_replacement(pending);
    }
    return pending;
}

bool commit_replacement(std::u16string_view path, PendingReplacement& pending) {
    const bool ok = pending.ok && move_replacing(pending.temp_path, path, pending.attributes);
    if (ok) {
        pending = PendingReplacement{};   // the temporary file is the document now
    } else {
        discard_replacement(pending);
    }
    return ok;
}

void discard_replacement(PendingReplacement& pending) {
    if (!pending.temp_path.empty()) remove_file(pending.temp_path);
    pending = PendingReplacement{};
}

bool write_file_replacing(std::u16string_view path, std::span<const uint8_t> bytes) {
    PendingReplacement pending = write_replacement(path, bytes);
    return commit_replacement(path, pending);
}

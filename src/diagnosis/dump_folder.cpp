/*
 * Builds dump file names, recognises them again, chooses which dumps to delete and words the
 * report lines about them. dump_file_name and parse_dump_name are two halves of one format, so a
 * change to its layout must be made in both. dumps_to_remove depends on the parser: a name that
 * does not parse is never put up for removal. The code works on names and numbers alone and leaves
 * disk access to its callers.
 */
#include "diagnosis/dump_folder.h"

#include <algorithm>

#include "common/text.h"

namespace {

constexpr std::u16string_view kPrefix = u"CorelDRW_";
constexpr std::u16string_view kExtension = u".dmp";
constexpr std::u16string_view kTempSuffix = u".tmp";

bool all_digits(std::u16string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The length test comes first so that s[8] and both substr calls stay in range. Only the shape is
// checked, eight digits, an underscore and six digits, so "99999999_999999" passes too.
bool is_timestamp(std::u16string_view s) {
    return s.size() == 15 && s[8] == u'_' && all_digits(s.substr(0, 8)) && all_digits(s.substr(9));
}

// Tenths of a unit, rounded (without overflow for any size).
uint64_t tenths(uint64_t bytes, uint64_t unit) { return bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit; }

// Takes a value already scaled by ten: 31 with "MB" gives "3.1 MB".
std::u16string one_decimal(uint64_t tenths_value, std::u16string_view unit) {
    return u16_decimal_unsigned(tenths_value / 10) + u"." + u16_decimal_unsigned(tenths_value % 10) + u" " +
           std::u16string(unit);
}

}  // namespace

std::u16string dump_file_name(uint32_t pid, std::u16string_view timestamp) {
    return std::u16string(kPrefix) + u16_decimal_unsigned(pid) + u"_" + std::u16string(timestamp) +
           std::u16string(kExtension);
}

std::u16string dump_temp_name(std::u16string_view final_name) {
    return std::u16string(final_name) + std::u16string(kTempSuffix);
}

bool parse_dump_name(std::u16string_view name, DumpName& out) {
    DumpName parsed;
    parsed.complete = true;
    // The temporary suffix is taken off first, so an unfinished dump goes through the same checks
    // as a finished one.
    if (name.size() > kTempSuffix.size() && name.substr(name.size() - kTempSuffix.size()) == kTempSuffix) {
        parsed.complete = false;
        name.remove_suffix(kTempSuffix.size());
    }
    // substr stops at the end of a short name, which then simply compares unequal.
    if (name.substr(0, kPrefix.size()) != kPrefix) return false;
    name.remove_prefix(kPrefix.size());
    if (name.size() < kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension) return false;
    name.remove_suffix(kExtension.size());
    // <pid>_<timestamp>: the timestamp is the last 15 characters.
    if (name.size() < 17 || name[name.size() - 16] != u'_') return false;
    // In "1234_20240102_030405", 20 characters long, 20 - 16 leaves the first four for the pid.
    const std::u16string_view pid = name.substr(0, name.size() - 16);
    const std::u16string_view timestamp = name.substr(name.size() - 15);
    // Ten digits at most keep the sum below well inside 64 bits, so the UINT32_MAX test sees the
    // true value: 4294967295 passes, 4294967296 does not.
    if (!all_digits(pid) || pid.size() > 10 || !is_timestamp(timestamp)) return false;
    uint64_t value = 0;
    for (char16_t c : pid) value = value * 10 + uint64_t(c - u'0');
    if (value > UINT32_MAX) return false;
    parsed.pid = uint32_t(value);
    parsed.timestamp = std::u16string(timestamp);
    // out is written only here, so a rejected name leaves the caller's value untouched.
    out = std::move(parsed);
    return true;
}

std::vector<std::u16string> dumps_to_remove(const std::vector<std::u16string>& names_in_folder) {
    struct Dump {
        DumpName name;
        // Points into names_in_folder, which stays unchanged for the whole call.
        const std::u16string* file;
    };
    std::vector<std::u16string> remove;
    std::vector<Dump> complete;
    for (const std::u16string& file : names_in_folder) {
        DumpName n;
        if (!parse_dump_name(file, n)) continue;
        if (n.complete) complete.push_back({std::move(n), &file});
        else remove.push_back(file);
    }
    // Besides saving work, this keeps the unsigned subtraction below from wrapping when there are
    // fewer than nine dumps.
    if (complete.size() < kMaxDumpsKept) return remove;
    // Timestamps are digits of fixed width, so text order is time order. The pid and then the file
    // name settle ties, which keeps the choice independent of the order of the input.
    std::sort(complete.begin(), complete.end(), [](const Dump& a, const Dump& b) {
        if (a.name.timestamp != b.name.timestamp) return a.name.timestamp < b.name.timestamp;
        if (a.name.pid != b.name.pid) return a.name.pid < b.name.pid;
        return *a.file < *b.file;
    });
    // With 12 complete dumps, 12 - 9 = 3 of the oldest go, and the new one brings the remaining
    // nine to ten.
    const size_t excess = complete.size() - (kMaxDumpsKept - 1);   // room for the new one
    for (size_t i = 0; i < excess; ++i) remove.push_back(*complete[i].file);
    return remove;
}

bool enough_space_for_dump(uint64_t free_bytes) { return free_bytes >= kMinFreeBytesForDump; }

std::u16string size_text(uint64_t bytes) {
    constexpr uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    if (bytes < kKB) return u16_decimal_unsigned(bytes) + u" bytes";
    // Each unit is used while the rounded number stays below 1024 of it.
    const uint64_t kilobytes = bytes / kKB + (bytes % kKB >= kKB / 2 ? 1 : 0);
    if (kilobytes < 1024) return u16_decimal_unsigned(kilobytes) + u" KB";
    // 10240 tenths are 1024.0 MB, where GB takes over. At the lower edge, 1048575 bytes round to
    // 1024 KB, fail the KB test and print as "1.0 MB".
    if (tenths(bytes, kMB) < 10240) return one_decimal(tenths(bytes, kMB), u"MB");
    return one_decimal(tenths(bytes, kGB), u"GB");
}

std::u16string dump_saved_line(std::u16string_view path, uint64_t bytes) {
    return u"[Dump] Saved " + std::u16string(path) + u" (" + size_text(bytes) + u")";
}

std::u16string dump_failed_line(std::u16string_view reason) { return u"[Dump] Failed: " + std::u16string(reason); }

std::u16string dump_low_space_line(std::u16string_view folder, uint64_t free_bytes) {
    return dump_failed_line(u"only " + size_text(free_bytes) + u" free on the disk of " + std::u16string(folder) +
                            u"; a dump is written only with at least " + size_text(kMinFreeBytesForDump) + u" free");
}

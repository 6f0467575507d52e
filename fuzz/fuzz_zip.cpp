// ZipArchive::open, read_entry of every entry, the strict checks (whole and in pieces, which
// must agree), edits and serialize, then re-open.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "slim/cdr_analysis.h"
#include "slim/zip_archive.h"
#include "slim/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZipArchive zip;
    if (!zip.open(std::span<const uint8_t>(data, size)).ok) return 0;
    const auto names = zip.list_names();
    for (const auto& name : names) (void)zip.read_entry(name);
    const ZipSource source = memory_source(zip.archive_bytes);
    for (const ZipEntry& e : zip.entries) {
        if (e.uncompressed_size > (1u << 24)) continue;   // callers bound what they decode whole
        std::vector<uint8_t> content;
        const EntryCheck whole = read_entry_content(source, e, content);
        const EntryCheck pieces = check_entry(source, e);
        if (whole.ok != pieces.ok || (whole.problem != pieces.problem && whole.problem != u"not enough memory")) std::abort();
    }
    if (!names.empty()) {
        zip.remove_entry(names[0]);
        const uint8_t fresh[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'C', 'D', 'R', 'T'};
        if (names.size() > 1) zip.replace_entry(names.back(), fresh);
    }
    const std::vector<uint8_t> out = zip.serialize();
    (void)verify_repacked_archive(out);
    if (!out.empty()) {
        ZipArchive again;
        const bool reopened = again.open(out).ok;
        // Whatever was written with live entries must open again with the same count.
        if (names.size() > 1 && (!reopened || again.entries.size() != names.size() - 1)) std::abort();
    }
    (void)analyze_cdr_bytes(std::vector<uint8_t>(data, data + size));
    return 0;
}

#include "slim/cdr_analysis.h"

#include <cstring>
#include <new>

#include "slim/file_steps.h"
#include "slim/le_bytes.h"
#include "slim/riff_chunks.h"
#include "slim/riff_sections.h"
#include "slim/zip_archive.h"

namespace {

// Chunks with that id in [start, end), down to seven list levels. Inside a compressed section
// `sizes` is its table of chunk sizes. Compressed sections met outside one are opened (within
// `budget`) and what they hold is counted in `in_sections`; without a budget they are not.
void count_range(const uint8_t* b, uint64_t start, uint64_t end, int depth, const char* id, uint32_t& found,
                 const std::vector<uint32_t>* sizes, uint64_t* budget, uint32_t* in_sections) {
    if (depth >= 8) return;
    auto visit = [&](const RiffChunk& c) {
        if (c.damaged) return true;   // the rest of this range is not searched
        if (chunk_has_id(b, c, id)) ++found;
        if (is_riff_list(b, c)) {
            count_range(b, c.offset + 12, c.offset + 8 + c.size, depth + 1, id, found, sizes, budget, in_sections);
        } else if (sizes == nullptr && budget != nullptr && is_compressed_section(b, c)) {
            CompressedSection section;
            if (open_compressed_section({b + c.offset + 8, c.size}, *budget, section))
                count_range(section.stream.data(), 0, section.stream.size(), depth + 1, id, *in_sections, &section.sizes,
                            nullptr, nullptr);
        }
        return true;
    };
    if (sizes == nullptr) {
        walk_riff_chunks(b, start, end, visit);
    } else {
        walk_riff_chunks(b, start, end, visit, [sizes](uint32_t index) {
            return index < sizes->size() ? uint64_t((*sizes)[index]) : ~uint64_t(0);
        });
    }
}

// First non-empty content among the names.
std::vector<uint8_t> read_first(const ZipArchive& zip, std::span<const std::u16string_view> names) {
    for (auto name : names) {
        auto bytes = zip.read_entry(name);
        if (!bytes.empty()) return bytes;
    }
    return {};
}

// The archive is open (or failed to open): what the small entries say.
CdrAnalysis examine_opened(bool opened, bool starts_riff, uint64_t file_size, const ZipArchive& zip) {
    CdrAnalysis a;
    a.file_size = file_size;
    if (!opened) {
        if (starts_riff) {
            a.ok = true;
            a.legacy = true;
        } else {
            a.error = u"Not a recognizable CDR file (neither ZIP container nor legacy RIFF)";
        }
        return a;
    }
    a.ok = true;
    a.color_styles = count_color_styles(read_first(zip, kPaletteNames));
    const auto names = zip.list_names();
    for (auto prefix : kPreviewPrefixes) {
        for (const auto& name : names) {
            if (!zip_name_has_prefix(name, prefix)) continue;
            ++a.previews;
            // A stored preview's content is its stored bytes: no copy is needed to size it.
            const ZipEntry* e = zip.find_live(name);
            a.preview_bytes += e != nullptr && e->method == 0 ? zip.stored_bytes(*e).size() : zip.read_entry(name).size();
        }
    }
    return a;
}

}  // namespace

uint32_t count_riff_chunks(std::span<const uint8_t> riff, std::string_view id) {
    if (id.size() != 4 || !is_riff(riff, 12)) return 0;
    uint32_t found = 0;
    count_range(riff.data(), 12, riff.size(), 0, id.data(), found, nullptr, nullptr, nullptr);
    return found;
}

ViewCount count_views(std::span<const uint8_t> riff, uint64_t& budget) {
    ViewCount v;
    if (!is_riff(riff, 12)) return v;
    count_range(riff.data(), 12, riff.size(), 0, "bmrk", v.plain, nullptr, &budget, &v.in_sections);
    return v;
}

uint32_t count_color_styles(std::span<const uint8_t> palette) {
    static const uint8_t kMarker[7] = {'<', 'c', 'o', 'l', 'o', 'r', ' '};
    if (palette.size() < 7) return 0;
    uint32_t n = 0;
    for (size_t i = 0; i + 7 <= palette.size(); ++i)
        if (palette[i] == '<' && std::memcmp(palette.data() + i, kMarker, 7) == 0) ++n;
    return n;
}

CdrAnalysis analyze_cdr_file(std::u16string_view path) { return analyze_cdr_bytes(load_whole_file(path).bytes()); }

CdrAnalysis analyze_cdr_bytes(std::span<const uint8_t> bytes) {
    ZipArchive zip;
    OpenedDocument opened;
    opened.zip = &zip;
    CdrAnalysis a = open_cdr_document(bytes, opened);
    if (a.ok && !a.legacy) read_cdr_document_data(a, opened);
    return a;
}

CdrAnalysis open_cdr_document(std::span<const uint8_t> bytes, OpenedDocument& opened) {
    if (bytes.empty()) {
        CdrAnalysis a;
        a.error = u"Cannot read file";
        return a;
    }
    const bool ok = opened.zip->open_borrowed(bytes).ok;
    return examine_opened(ok, is_riff(bytes, 4), bytes.size(), *opened.zip);
}

void read_cdr_document_data(CdrAnalysis& a, OpenedDocument& opened) {
    const ZipArchive& zip = *opened.zip;
    opened.root_data = zip.read_entry(kRootDataName);
    opened.second_data = zip.read_entry(kSecondDataName);
    a.root_size = opened.root_data.size();
    a.views = count_riff_chunks(opened.root_data, "bmrk") + count_riff_chunks(opened.second_data, "bmrk");
}

RepackCheck verify_repacked_archive(std::span<const uint8_t> archive) {
    RepackCheck c;
    // Checked where it lies: a new archive is as large as the document.
    ZipArchive zip;
    if (!zip.open_borrowed(archive).ok) {
        c.message = u"ZIP structure damaged";
        return c;
    }
    // Stored entries are looked at in place; only deflated ones are decoded.
    std::vector<uint8_t> decoded;
    auto content = [&](std::span<const std::u16string_view> names) -> std::span<const uint8_t> {
        for (auto name : names) {
            const ZipEntry* e = zip.find_live(name);
            if (e == nullptr) continue;
            if (e->method == 0) {
                auto stored = zip.stored_bytes(*e);
                if (!stored.empty()) return stored;
                continue;
            }
            decoded = zip.read_entry(name);
            if (!decoded.empty()) return decoded;
        }
        return {};
    };
    std::span<const uint8_t> riff = content(kRiffDataVerifyNames);
    if (riff.empty()) {
        std::span<const uint8_t> root = content(kRootDataVerifyNames);
        if (is_riff(root, 12)) riff = root;
    }
    if (riff.empty()) {
        c.message = u"riffData.cdr not found";
        return c;
    }
    if (!is_riff(riff, 12)) {
        c.message = u"Invalid RIFF header";
        return c;
    }
    const uint64_t s = load_le32(riff.data() + 4);
    if (s > riff.size() - 8) {
        c.message = u"RIFF size field abnormal";
        return c;
    }
    c.ok = true;
    c.message = s + 8 == riff.size() ? u"Verified" : u"Verified (RIFF tail has padding)";
    return c;
}

/*
 * Examines a document without changing it, and checks that an archive still reads. The analysis
 * reads the ZIP directory, refuses sizes out of proportion, decodes palette and RIFF entries into
 * the caller's OpenedDocument, and counts colour styles, previews and views. One memory budget
 * runs through it: entries decoded whole are taken off first, and compressed sections opened while
 * counting share the rest. With a follower, decoder, counter and follower work one behind another
 * on the same buffer, so each stage has to publish or abandon for the next to wake.
 */
#include "slim/cdr_analysis.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "common/text.h"
#include "slim/le_bytes.h"
#include "slim/riff_chunks.h"
#include "slim/riff_sections.h"
#include "slim/zip_names.h"

namespace {

const char16_t kOutOfMemory[] = u"Not enough memory to slim this file. File not modified.";

// A count that follows the decoder: it reads only what has been decoded, and tells how far
// it is done (it never reads below that again) in steps of at least kCountedStep. What it
// passes over unread (lists too deep, what follows a damaged chunk) it tells of only once it
// is decoded: past what is told the strip writes.
struct CountFollow {
    // 65536 bytes; telling after each small chunk would wake the waiting threads far too often.
    static constexpr uint64_t kCountedStep = uint64_t(64) << 10;
    const ArrivingBytes& decoded;
    ArrivingBytes& counted;
    uint64_t told = 0;
    // Once set it stays set: until() then answers false at once instead of waiting for the decoder
    // again.
    bool gave_up = false;

    bool until(uint64_t end) {
        if (!gave_up && !decoded.until(end)) gave_up = true;
        return !gave_up;
    }
    void done_below(uint64_t end) {
        // The step is tested first, so small advances cost no wait. The wait covers bytes that
        // were passed over unread and may not be decoded yet.
        if (end < told + kCountedStep || !until(end)) return;
        counted.publish(end);
        told = end;
    }
};

// Chunks with that id in [start, end), down to seven list levels. Inside a compressed section
// `sizes` is its table of chunk sizes. Compressed sections met outside one are opened (within
// `budget`) and what they hold is counted in `in_sections`; without a budget they are not.
void count_range(const uint8_t* b, uint64_t start, uint64_t end, int depth, const char* id, uint32_t& found,
                 const std::vector<uint32_t>* sizes, uint64_t* budget, uint32_t* in_sections,
                 CountFollow* follow = nullptr) {
    // Bounds the recursion on nested lists; stepping into a compressed section uses up a level as
    // well.
    if (depth >= 8) return;
    auto visit = [&](const RiffChunk& c) {
        if (c.damaged) return true;   // the rest of this range is not searched
        if (chunk_has_id(b, c, id)) ++found;
        if (is_riff_list(b, c)) {
            // A list has 8 bytes of id and size and 4 bytes of list type before its first child.
            // Its end is counted from behind the 8 bytes: at offset 100 with size 50 the children
            // lie in 112 to 158.
            count_range(b, c.offset + 12, c.offset + 8 + c.size, depth + 1, id, found, sizes, budget, in_sections,
                        follow);
        } else if (sizes == nullptr && budget != nullptr && is_compressed_section(b, c)) {
            // A section is opened in one go, so its last byte has to be decoded first.
            if (follow != nullptr && !follow->until(c.offset + 8 + c.size)) return false;
            CompressedSection section;
            if (open_compressed_section({b + c.offset + 8, c.size}, *budget, section))
                count_range(section.stream.data(), 0, section.stream.size(), depth + 1, id, *in_sections, &section.sizes,
                            nullptr, nullptr);
        }
        // Told only after the chunk and its children have been read, because the follower may
        // overwrite what lies below.
        if (follow != nullptr) follow->done_below(c.offset + c.span);
        return true;
    };
    auto ready = [follow](uint64_t to) { return follow == nullptr || follow->until(to); };
    if (sizes != nullptr) {
        walk_riff_chunks(
            b, start, end, visit,
            [sizes](uint32_t index) { return index < sizes->size() ? uint64_t((*sizes)[index]) : ~uint64_t(0); }, ready);
    } else {
        walk_riff_chunks(b, start, end, visit, riff_size_field, ready);
    }
}

int first_named(const std::vector<ZipEntry>& entries, std::u16string_view name) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].removed && zip_names_equal(entries[i].name, name)) return int(i);
    return -1;
}

bool is_preview(const ZipEntry& e) {
    for (auto prefix : kPreviewPrefixes)
        if (zip_name_has_prefix(e.name, prefix)) return true;
    return false;
}

// Sizes as a person reads them: "512.0 KB", "4.2 MB".
std::u16string size_text(uint64_t bytes) {
    char buffer[48];
    // The unit changes at 1048576 bytes: 524288 gives "512.0 KB".
    if (bytes < (uint64_t(1) << 20))
        std::snprintf(buffer, sizeof buffer, "%.1f KB", double(bytes) / 1024.0);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return ascii_to_u16(buffer);
}

CdrAnalysis failure(std::u16string error) {
    CdrAnalysis a;
    a.error = std::move(error);
    return a;
}

// A bare RIFF file: refused by slimming, but its views are counted where memory allows.
CdrAnalysis examine_legacy(const ZipSource& source) {
    CdrAnalysis a;
    a.ok = a.legacy = true;
    a.file_size = source.size;
    uint64_t budget = kDecodedPerFileByte * source.size + kDecodedAllowance;
    // Leaving here or after a failed read keeps ok and legacy set with the views at zero, so the
    // file is still recognised as a bare RIFF file.
    if (source.size > budget) return a;
    std::vector<uint8_t> whole(static_cast<size_t>(source.size));
    if (!source.read(0, whole)) return a;
    // The file itself is in memory now; only the rest may go into opening its sections.
    budget -= whole.size();
    const ViewCount v = count_views(whole, budget);
    a.views = v.plain + v.in_sections;
    a.views_in_sections = v.in_sections;
    return a;
}

CdrAnalysis examine(const ZipSource& source, OpenedDocument& opened,
                    const std::function<void(const CdrAnalysis&)>& small_entries_seen, DecodeFollower* follower) {
    const uint64_t n = source.size;
    if (n == 0) return failure(u"Cannot read file");
    opened = OpenedDocument{};
    if (!read_zip_directory(source, opened.directory).ok) {
        uint8_t head[4];
        if (n >= 4 && source.read(0, head) && std::memcmp(head, "RIFF", 4) == 0) return examine_legacy(source);
        return failure(u"Not a recognizable CDR file (neither ZIP container nor legacy RIFF)");
    }
    const std::vector<ZipEntry>& entries = opened.directory.entries;
    // One mark per entry, in directory order, set to 1 once that entry's content has been read and
    // found good.
    opened.checked.assign(entries.size(), 0);

    // Declared sizes in proportion to the file: the previews are removed unread, everything
    // else will be decoded.
    uint64_t declared = 0;
    const ZipEntry* largest = nullptr;
    for (const ZipEntry& e : entries) {
        if (is_preview(e)) continue;
        declared += e.uncompressed_size;
        if (largest == nullptr || e.uncompressed_size > largest->uncompressed_size) largest = &e;
    }
    // The limit applies to the sum; the largest entry only serves to name a culprit in the
    // message. It is null when there is nothing but previews.
    if (largest != nullptr && declared > kMaxDeclaredPerFileByte * n + kDeclaredAllowance)
        return failure(u"declared sizes out of proportion to the file (" + largest->name + u" declares " +
                       size_text(largest->uncompressed_size) + u" in a file of " + size_text(n) +
                       u"); file not modified");

    // The entries decoded whole must fit the memory slimming may take.
    std::vector<int> whole;
    for (auto name : kPaletteNames)
        if (const int i = first_named(entries, name); i >= 0) whole.push_back(i);
    for (auto& riff : opened.riff)
        if ((riff.index = first_named(entries, riff.name)) >= 0) whole.push_back(riff.index);
    uint64_t budget = kDecodedPerFileByte * n + kDecodedAllowance;
    for (const int i : whole) {
        const ZipEntry& e = entries[size_t(i)];
        // Compared before subtracting, because the unsigned budget would wrap to a huge value.
        // With 100 left, an entry of 60 leaves 40, and a following one of 50 is refused.
        if (e.uncompressed_size > budget)
            return failure(u"too large to slim (" + e.name + u" decodes to " + size_text(e.uncompressed_size) +
                           u"); file not modified");
        budget -= e.uncompressed_size;
    }
    auto read_checked = [&](int i, std::vector<uint8_t>& content, ArrivingBytes* arriving = nullptr) {
        const EntryCheck c = read_entry_content(source, entries[size_t(i)], content, arriving);
        if (c.ok) opened.checked[size_t(i)] = 1;
        return c;
    };

    CdrAnalysis a;
    a.file_size = n;
    // The first palette with content is used. An empty one gives way to the next name, while a
    // damaged one ends the analysis.
    for (auto name : kPaletteNames) {
        const int i = first_named(entries, name);
        if (i < 0) continue;
        const EntryCheck c = read_checked(i, opened.palette_content);
        if (!c.ok) return failure(damaged_entry_text(entries[size_t(i)].name, c.problem));
        if (opened.palette_content.empty()) continue;
        opened.palette = i;
        break;
    }
    a.color_styles = count_color_styles(opened.palette_content);
    for (auto prefix : kPreviewPrefixes) {
        for (const ZipEntry& e : entries) {
            if (!zip_name_has_prefix(e.name, prefix)) continue;
            ++a.previews;
            a.preview_bytes += e.uncompressed_size;
        }
    }
    // Called before the long decoding, so colour styles and previews are filled in while the views
    // are still zero and ok is still false.
    if (small_entries_seen) small_entries_seen(a);
    // A follower whose entry is never decoded (the analysis failed before it) is let go.
    struct LetFollowerGo {
        DecodeFollower* follower;
        ~LetFollowerGo() {
            // Wakes a thread waiting on the count; without this an early return would leave it
            // waiting for good.
            if (follower != nullptr) follower->counted.abandon();
        }
    } let_go{follower != nullptr && follower->entry >= 0 ? follower : nullptr};
    for (auto& riff : opened.riff) {
        if (riff.index < 0) continue;
        ViewCount v;
        bool counted = true;
        EntryCheck c;
        if (follower != nullptr && follower->entry == riff.index) {
            // Counted on a thread of its own just behind the decoder, which someone follows
            // in turn. (Without a thread the count runs after the decoding, never waiting.)
            ArrivingBytes decoded;
            const uint64_t size = entries[size_t(riff.index)].uncompressed_size;
            // Works on locals of this block by reference, so the thread has to be joined before
            // the block ends.
            auto count = [&] { counted = count_views_following(size, budget, decoded, follower->counted, v); };
            std::thread counter;
            try {
                counter = std::thread(count);
            } catch (const std::system_error&) {
            }
            c = read_checked(riff.index, riff.content, &decoded);
            if (counter.joinable()) counter.join();
            else count();
            // The count has itself published the full size or abandoned, so the guard must not
            // abandon on top of a finished count.
            let_go.follower = nullptr;
        } else {
            c = read_checked(riff.index, riff.content);
            if (c.ok) v = count_views(riff.content, budget);
        }
        // Asked before counted, which is false as well when the decoder broke off; after this line
        // it stands for lack of memory.
        if (!c.ok) return failure(damaged_entry_text(entries[size_t(riff.index)].name, c.problem));
        if (!counted) return failure(kOutOfMemory);
        riff.plain_views = v.plain;
        a.views += v.plain + v.in_sections;
        a.views_in_sections += v.in_sections;
    }
    // Stays 0 when the document has no entry for the first RIFF name.
    a.root_size = opened.riff[0].content.size();
    a.ok = true;
    return a;
}

}  // namespace

ZipSource document_source(const DocumentFile& file) {
    ZipSource s;
    s.size = file.size;
    // Holds a reference to the file, so the DocumentFile has to outlive the source.
    s.read = [&file](uint64_t offset, std::span<uint8_t> to) {
        // Written as a subtraction because offset plus length could wrap. In a file of 100 bytes,
        // offset 90 allows at most 10.
        return offset <= file.size && to.size() <= file.size - offset && read_document(file, offset, to);
    };
    return s;
}

std::u16string open_problem_text(FileProblem problem) {
    switch (problem) {
    case FileProblem::InUse:
        return u"File is in use by another program (close it in CDR first). File not modified.";
    case FileProblem::NotRegular:
        return u"Not a regular file (a folder, a pipe or a device). Skipped.";
    case FileProblem::TooLarge:
        return u"File is larger than 2 GB. Skipped.";
    default:
        return u"Cannot read file";
    }
}

std::u16string damaged_entry_text(std::u16string_view name, std::u16string_view problem) {
    return u"damaged entry " + std::u16string(name) + u" (" + std::u16string(problem) + u"); file not modified";
}

uint32_t count_riff_chunks(std::span<const uint8_t> riff, std::string_view id) {
    // The id is handed on as a bare pointer without its length, so anything but four characters is
    // turned away here.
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

// Returns true only for a count that reached the end of the data; otherwise the partial numbers
// are cleared, so they cannot pass for a result.
bool count_views_following(uint64_t size, uint64_t& budget, const ArrivingBytes& decoded, ArrivingBytes& counted,
                           ViewCount& v) {
    v = ViewCount{};
    CountFollow follow{decoded, counted};
    try {
        // For data shorter than 12 bytes it waits for what there is, since the full header would
        // never arrive.
        if (follow.until(std::min<uint64_t>(12, size))) {
            // The follower reads from the decoder's own buffer, and must be given it before the
            // first publish.
            counted.start(decoded.bytes());
            const std::span<const uint8_t> riff(decoded.bytes(), size_t(size));
            if (is_riff(riff, 12))
                count_range(riff.data(), 12, riff.size(), 0, "bmrk", v.plain, nullptr, &budget, &v.in_sections,
                            &follow);
        }
    } catch (const std::bad_alloc&) {
        follow.gave_up = true;   // no room to open a section in
    }
    // The count can end early, at data that is not RIFF or at a damaged chunk, so the rest of the
    // decoding is awaited before the full size is told.
    if (!follow.until(size)) {   // also when it gave up
        counted.abandon();
        v = ViewCount{};
        return false;
    }
    counted.publish(size);
    return true;
}

PaletteSpan color_list_span(std::span<const uint8_t> palette) {
    static constexpr std::string_view kOpen = "<colors>", kClose = "</colors>";
    const auto first = std::search(palette.begin(), palette.end(), kOpen.begin(), kOpen.end());
    // The last closing tag is taken, so the span runs from the first list to the end of the last
    // one. With the opening tag at 0 and the closing one at 9, the span is 0 to 18.
    const auto last = std::find_end(palette.begin(), palette.end(), kClose.begin(), kClose.end());
    if (first == palette.end() || last == palette.end() || last <= first) return {};
    return {size_t(first - palette.begin()), size_t(last - palette.begin()) + kClose.size()};
}

uint32_t count_color_styles(std::span<const uint8_t> palette) {
    // The space at the end keeps out the tag of the list itself, which has an "s" in that place.
    static const uint8_t kMarker[7] = {'<', 'c', 'o', 'l', 'o', 'r', ' '};
    const PaletteSpan list = color_list_span(palette);
    uint32_t n = 0;
    // Added on the left because list.end - 7 would wrap for a span shorter than the marker.
    for (size_t i = list.begin; i + 7 <= list.end; ++i)
        if (palette[i] == '<' && std::memcmp(palette.data() + i, kMarker, 7) == 0) ++n;
    return n;
}

CdrAnalysis analyze_document(const ZipSource& source, OpenedDocument& opened,
                             const std::function<void(const CdrAnalysis&)>& small_entries_seen,
                             DecodeFollower* follower) {
    try {
        return examine(source, opened, small_entries_seen, follower);
    } catch (const std::bad_alloc&) {
        // What was decoded stays for the caller to drop: a follower may still be reading it.
        return failure(kOutOfMemory);
    }
}

CdrAnalysis analyze_cdr_file(std::u16string_view path) {
    const DocumentFile file = open_document(path);
    if (!file.is_open()) return failure(open_problem_text(file.problem));
    OpenedDocument opened;
    return analyze_document(document_source(file), opened);
}

CdrAnalysis analyze_cdr_bytes(std::span<const uint8_t> bytes) {
    OpenedDocument opened;
    return analyze_document(memory_source(bytes), opened);
}

RepackCheck verify_repacked_archive(std::span<const uint8_t> archive) { return verify_archive(memory_source(archive)); }

// Tells whether an archive still opens and its RIFF data begins with a plausible header. It does
// not decode the entries in full, so it says nothing about damage further in.
RepackCheck verify_archive(const ZipSource& source) {
    RepackCheck c;
    ZipDirectory directory;
    if (!read_zip_directory(source, directory).ok) {
        c.message = u"ZIP structure damaged";
        return c;
    }
    // Only the RIFF header is looked at: the first 12 bytes and the length.
    struct Head {
        std::vector<uint8_t> bytes;
        uint64_t length = 0;
    };
    auto head_of = [&](std::span<const std::u16string_view> names) {
        for (auto name : names) {
            const int i = first_named(directory.entries, name);
            if (i < 0) continue;
            const ZipEntry& e = directory.entries[size_t(i)];
            // Method 0 is stored without compression, so the bytes in the archive are the length
            // itself.
            const uint64_t length = e.method == 0 ? e.data_size : e.uncompressed_size;
            // An empty entry does not end the search; the next name is tried, as it is when the
            // head cannot be read.
            if (length == 0) continue;
            Head h{read_entry_head(source, e, 12), length};
            if (!h.bytes.empty()) return h;
        }
        return Head{};
    };
    Head riff = head_of(kRiffDataVerifyNames);
    if (riff.bytes.empty()) {
        const Head root = head_of(kRootDataVerifyNames);
        // The root entry stands in only when it really starts as RIFF; otherwise the message stays
        // that riffData.cdr was not found.
        if (root.length >= 12 && is_riff(root.bytes, 12)) riff = root;
    }
    if (riff.bytes.empty()) {
        c.message = u"riffData.cdr not found";
        return c;
    }
    if (riff.length < 12 || !is_riff(riff.bytes, 12)) {
        c.message = u"Invalid RIFF header";
        return c;
    }
    // The size field follows the 4-byte id and leaves out the first 8 bytes. For a length of 1000,
    // 992 is exact, 900 means padding at the end and 993 is refused. The length check above keeps
    // the subtraction from wrapping.
    const uint64_t s = load_le32(riff.bytes.data() + 4);
    if (s > riff.length - 8) {
        c.message = u"RIFF size field abnormal";
        return c;
    }
    c.ok = true;
    c.message = s + 8 == riff.length ? u"Verified" : u"Verified (RIFF tail has padding)";
    return c;
}

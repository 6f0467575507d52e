/*
 * Finds a ZIP archive's directory from its end, turns the central records into entries, and
 * decodes or checks single entries against what those records declare. Bytes come through a
 * ZipSource, so memory and files take the same path. read_zip_directory has to run first: through
 * locate_data it sets the offset and size that the reading functions rely on, and they refuse an
 * entry whose data was not located. Deflated content flows from CompressedFeed::pull through a
 * window to a push callback that copies or sums it, and read_entry_content and check_entry get
 * their verdict on it from judge.
 */
#include "slim/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/utf8.h"
#include "slim/crc32.h"
#include "slim/inflate.h"
#include "slim/large_buffer.h"
#include "slim/le_bytes.h"

namespace {

// Signatures are compared as little-endian numbers, so 0x04034B50 stands for the bytes 50 4B 03 04
// in the archive.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
// A 32-bit size or offset of all ones says that the real value is in a ZIP64 record, so it must
// not be used as a number.
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kMaxCommentSize = 65535;
// Bits 0 and 6 of the flags; either one set is enough to refuse the archive.
constexpr uint16_t kEncryptedFlags = 0x41;   // encrypted, strong encryption

const char16_t kParseError[] = u"ZIP structure parsing failed";

ZipOpenResult failure(std::u16string detail = {}) {
    ZipOpenResult r;
    r.error = kParseError;
    r.detail = std::move(detail);
    return r;
}

// Bytes [offset, offset + n) of the source, or empty when they cannot be read.
std::vector<uint8_t> read_range(const ZipSource& source, uint64_t offset, uint64_t n) {
    // Comparing n with what is left after offset avoids the sum offset + n, which could wrap. A
    // request for zero bytes also gives an empty result, so callers that must tell failure apart
    // ask for at least one byte.
    if (offset > source.size || n > source.size - offset) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (n > 0 && !source.read(offset, bytes)) return {};
    return bytes;
}

// Finds where the entry's data starts from its local header, keeping the header's extra field.
void locate_data(const ZipSource& source, ZipEntry& e, uint32_t local) {
    // Each early return leaves located false: the entry stays listed, but its content cannot be
    // read. A bad local header does not fail the whole archive.
    const uint64_t n = source.size;
    uint8_t header[30];
    if (uint64_t(local) + 30 > n || !source.read(local, header) || load_le32(header) != kLocalSignature) return;
    const uint16_t name_len = load_le16(header + 26), extra_len = load_le16(header + 28);
    // The lengths come from the local header because its extra field may differ from the central
    // record's. A header at 100 with a 5-byte name and 28 extra bytes puts the data at 163.
    const uint64_t start = uint64_t(local) + 30 + name_len + extra_len;
    // The size is the central record's, since a local header may leave its own size at zero when
    // the archive was written as a stream.
    if (start + e.compressed_size > n) return;
    if (extra_len > 0) {
        const std::vector<uint8_t> extra = read_range(source, uint64_t(local) + 30 + name_len, extra_len);
        if (extra.size() != extra_len) return;
        e.local_extra.assign(extra.begin(), extra.end());
    }
    // Set last, so an entry marked as located has its data inside the source and its local extra
    // field read.
    e.located = true;
    e.data_offset = start;
    e.data_size = e.compressed_size;
}

// Gives an empty string when the range does not fit, so an extra field or comment cut off by the
// end of the file is dropped whole.
std::string text_at(const std::vector<uint8_t>& b, uint64_t at, uint64_t n) {
    if (at > b.size() || n > b.size() - at) return {};
    return std::string(reinterpret_cast<const char*>(b.data() + at), size_t(n));
}

}  // namespace

ZipSource memory_source(std::span<const uint8_t> bytes) {
    ZipSource s;
    s.size = bytes.size();
    // The lambda copies the span, not the bytes, so the memory has to outlive the source and its
    // copies.
    s.read = [bytes](uint64_t offset, std::span<uint8_t> to) {
        if (offset > bytes.size() || to.size() > bytes.size() - offset) return false;
        if (!to.empty()) std::memcpy(to.data(), bytes.data() + offset, to.size());
        return true;
    };
    return s;
}

ZipOpenResult read_zip_directory(const ZipSource& source, ZipDirectory& directory) {
    // Whatever the caller had in there is dropped first, also when the read then fails.
    directory = ZipDirectory{};
    const uint64_t n = source.size;
    if (n < kEndRecordSize) return failure();

    // The end record: its comment must reach exactly to the end of the file.
    const uint64_t tail_start = n > kEndRecordSize + kMaxCommentSize ? n - kEndRecordSize - kMaxCommentSize : 0;
    // At most 22 + 65,535 = 65,557 bytes are read, the farthest from the end the record can start.
    // For a file of 100,000 bytes the tail starts at 34,443.
    const std::vector<uint8_t> tail = read_range(source, tail_start, n - tail_start);
    if (tail.empty()) return failure();
    const uint8_t* const t = tail.data();
    uint64_t end = 0;
    bool found = false;
    // Searches backwards from the last place where 22 bytes fit; the tail holds at least that
    // many, so the start cannot wrap. In a 1,000-byte file with a 10-byte comment the match is at
    // 968, as 968 + 22 + 10 = 1,000. The length test passes over signature bytes that merely occur
    // in the comment.
    for (uint64_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
        if (load_le32(t + i) == kEndSignature && tail_start + i + kEndRecordSize + load_le16(t + i + 20) == n) {
            end = i;
            found = true;
            break;
        }
    }
    if (!found) return failure();
    const uint8_t* const r = t + end;
    const uint16_t disk = load_le16(r + 4);
    const uint16_t directory_disk = load_le16(r + 6);
    const uint16_t entries_on_disk = load_le16(r + 8);
    const uint16_t total = load_le16(r + 10);
    const uint32_t directory_size = load_le32(r + 12);
    const uint32_t directory_offset = load_le32(r + 16);
    // A ZIP64 locator is 20 bytes long and lies directly before the end record, so its signature
    // is looked for there when there is room for it.
    if (tail_start + end >= 20) {
        uint8_t locator[4];
        if (source.read(tail_start + end - 20, locator) && load_le32(locator) == kZip64LocatorSignature)
            return failure(u"ZIP64 archives are not supported");
    }
    if (directory_size == kZip64Marker || directory_offset == kZip64Marker)
        return failure(u"ZIP64 archives are not supported");
    if (disk != 0 || directory_disk != 0 || entries_on_disk != total)
        return failure(u"multi-disk archives are not supported");
    if (directory_offset > n || directory_size > n - directory_offset) return failure();
    // An archive without entries counts as a failure, not as an empty success.
    if (total == 0) return failure();
    directory.comment = text_at(tail, end + kEndRecordSize, load_le16(r + 20));

    // Records may run on past the declared directory size; they are read up to the file's end.
    const std::vector<uint8_t> records = read_range(source, directory_offset, n - directory_offset);
    if (records.empty()) return failure();
    const uint8_t* const b = records.data();
    const uint64_t size = records.size();
    uint64_t p = 0;
    uint16_t parsed = 0;
    // Stops at the declared count or at the first place that holds no complete central record.
    // Fewer records than declared are accepted as long as there is one, and entry_count reports
    // how many were read.
    for (;;) {
        if (p + 46 > size || load_le32(b + p) != kCentralSignature) break;
        const uint8_t* c = b + p;
        ZipEntry e;
        e.version_made_by = load_le16(c + 4);
        e.version_needed = load_le16(c + 6);
        e.flags = load_le16(c + 8);
        e.method = load_le16(c + 10);
        e.time = load_le16(c + 12);
        e.date = load_le16(c + 14);
        e.crc = load_le32(c + 16);
        e.compressed_size = load_le32(c + 20);
        e.uncompressed_size = load_le32(c + 24);
        const uint16_t name_len = load_le16(c + 28);
        const uint16_t extra_len = load_le16(c + 30);
        const uint16_t comment_len = load_le16(c + 32);
        e.internal_attributes = load_le16(c + 36);
        e.external_attributes = load_le32(c + 38);
        const uint32_t local = load_le32(c + 42);
        // One such entry refuses the whole archive. Entries read before it are still in directory,
        // so callers must go by the result.
        if (e.flags & kEncryptedFlags) return failure(u"encrypted entries are not supported");
        if (e.compressed_size == kZip64Marker || e.uncompressed_size == kZip64Marker || local == kZip64Marker)
            return failure(u"ZIP64 archives are not supported");
        // The name has to be there in full or the record is dropped; a cut-off extra field or
        // comment only comes out empty.
        if (p + 46 + name_len > size) break;
        e.raw_name = text_at(records, p + 46, name_len);
        e.name = utf8_to_wide(e.raw_name);
        e.extra = text_at(records, p + 46 + name_len, extra_len);
        e.comment = text_at(records, p + 46 + name_len + extra_len, comment_len);
        locate_data(source, e, local);
        directory.entries.push_back(std::move(e));

        const uint64_t record = 46 + uint64_t(name_len) + extra_len + comment_len;
        // The entry just added is kept, but when its record runs past the end there is no next one
        // to read.
        if (record > size - p) break;
        p += record;
        if (++parsed == total) break;
    }
    if (directory.entries.empty()) return failure();
    ZipOpenResult ok;
    ok.ok = true;
    ok.entry_count = uint32_t(directory.entries.size());
    return ok;
}

bool read_stored_bytes(const ZipSource& source, const ZipEntry& e, size_t piece,
                       const std::function<bool(std::span<const uint8_t>)>& take) {
    // An entry of zero bytes returns true below without take being called. The piece size must be
    // above zero, or done would not advance.
    if (!e.located) return false;
    std::vector<uint8_t> buffer(std::min<size_t>(piece, e.data_size));
    for (uint64_t done = 0; done < e.data_size;) {
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), e.data_size - done));
        if (!source.read(e.data_offset + done, {buffer.data(), n}) || !take({buffer.data(), n})) return false;
        done += n;
    }
    return true;
}

namespace {

EntryCheck problem(std::u16string text) { return {false, std::move(text)}; }

std::u16string method_problem(uint16_t method) {
    std::u16string text = u"compression method ";
    // The digits are ASCII, so each char widens directly to one UTF-16 unit.
    for (char c : std::to_string(method)) text += char16_t(c);
    return text + u" not supported";
}

// Pulls an entry's compressed bytes from the source for the decoder.
struct CompressedFeed {
    // The feed only points to the source and the entry, so both must outlive the decoding. done
    // counts the compressed bytes handed over so far and is also the position of the next read.
    const ZipSource* source;
    const ZipEntry* entry;
    uint64_t done = 0;
    bool read_failed = false;
    const std::function<void(uint64_t)>* progress = nullptr;

    // Static with a void pointer, because the decoder takes a plain function and a context. Zero
    // means both the end of the data and a failed read; read_failed tells the two apart
    // afterwards.
    static size_t pull(void* context, uint8_t* to, size_t room) {
        CompressedFeed& f = *static_cast<CompressedFeed*>(context);
        const size_t n = size_t(std::min<uint64_t>(room, f.entry->data_size - f.done));
        if (n == 0) return 0;
        if (!f.source->read(f.entry->data_offset + f.done, {to, n})) {
            f.read_failed = true;
            return 0;
        }
        f.done += n;
        // The pointer may be null, or point to an empty function when the caller gave none;
        // calling an empty std::function would throw.
        if (f.progress != nullptr && *f.progress) (*f.progress)(n);
        return n;
    }
};

// Decodes the feed's entry through the window, each piece of output handed to push (which may
// stop it by returning false).
int32_t inflate_feed(CompressedFeed& feed, std::vector<uint8_t>& window, void* push_context,
                     bool (*push)(void* context, const uint8_t* from, size_t n)) {
    InflatePieces p;
    p.pull = CompressedFeed::pull;
    p.pull_context = &feed;
    p.out = window.data();
    p.out_capacity = window.size();
    p.push_context = push_context;
    p.push = push;
    return inflate_pieces(p);
}

// The verdict on a decoded stream of `produced` bytes with CRC `crc`.
EntryCheck judge(int32_t status, const CompressedFeed& feed, const ZipEntry& e, uint64_t produced, uint32_t crc) {
    // The order matters: a failed read looks to the decoder like a stream that ended early, so it
    // is reported before the status is looked at. More output than declared was already refused by
    // the push callbacks, which leaves only the too-small case to compare.
    if (feed.read_failed) return problem(u"cannot be read");
    if (status == kInflateOutputFull) return problem(u"larger than declared");
    if (status == kInflateOutOfMemory) return problem(u"not enough memory");
    if (status != kInflateOk) return problem(u"cannot be decoded");
    if (produced < e.uncompressed_size) return problem(u"smaller than declared");
    if (crc != e.crc) return problem(u"checksum mismatch");
    return {true, {}};
}

// An entry's content appended to `content` piece by piece, each piece checksummed while it is
// fresh in the cache.
struct Filling {
    // The content must have room for limit bytes before the first append. Readers on other threads
    // hold the pointer given to arriving, and growing past the room would move the buffer away
    // from them.
    std::vector<uint8_t>& content;
    uint64_t limit;   // the declared size: never more
    ArrivingBytes* arriving = nullptr;
    uint32_t crc = 0;

    bool append(const uint8_t* from, size_t n) {
        // The content never exceeds limit here, so the subtraction cannot wrap. With a limit of
        // 100 and 90 bytes present, a piece of 20 is refused whole.
        if (n > limit - content.size()) return false;
        content.insert(content.end(), from, from + n);
        crc = crc32_update(crc, from, n);
        // Published only after the bytes are in place, so a reader is not told of bytes still to
        // be written.
        if (arriving != nullptr) arriving->publish(content.size());
        return true;
    }
};

EntryCheck read_stored_into(const ZipSource& source, const ZipEntry& e, Filling& fill) {
    // Stored data is its own content, so both declared sizes must be equal before anything is
    // read.
    if (e.data_size > e.uncompressed_size) return problem(u"larger than declared");
    if (e.data_size < e.uncompressed_size) return problem(u"smaller than declared");
    constexpr size_t kPiece = size_t(1) << 20;
    std::vector<uint8_t>& content = fill.content;
    for (size_t done = 0; done < e.data_size;) {
        const size_t n = std::min<size_t>(kPiece, e.data_size - done);
        content.resize(done + n);   // within the room: never moves
        if (!source.read(e.data_offset + done, {content.data() + done, n})) return problem(u"cannot be read");
        fill.crc = crc32_update(fill.crc, content.data() + done, n);
        done += n;
        if (fill.arriving != nullptr) fill.arriving->publish(done);
    }
    // The pieces were published before the checksum was known; on a mismatch read_entry_content
    // tells the readers by abandoning.
    return fill.crc == e.crc ? EntryCheck{true, {}} : problem(u"checksum mismatch");
}

// The window is the content size plus 32 KiB, held between 64 and 512 KiB: 10 KiB of content gets
// 64 KiB, 100 KiB gets 132 KiB, and from 480 KiB on it is 512 KiB.
EntryCheck inflate_into(const ZipSource& source, const ZipEntry& e, Filling& fill) {
    // A window no larger than the entry needs, up to a size at which handing the pieces on
    // costs little.
    std::vector<uint8_t> window(size_t(std::clamp<uint64_t>(e.uncompressed_size + (32u << 10), 64u << 10, 512u << 10)));
    CompressedFeed feed{&source, &e};
    // The lambda captures nothing so that it converts to the plain function pointer the decoder
    // takes; fill travels as the context.
    const int32_t status = inflate_feed(feed, window, &fill, [](void* context, const uint8_t* from, size_t n) {
        return static_cast<Filling*>(context)->append(from, n);
    });
    return judge(status, feed, e, fill.content.size(), fill.crc);
}

}  // namespace

EntryCheck read_entry_content(const ZipSource& source, const ZipEntry& e, std::vector<uint8_t>& content,
                              ArrivingBytes* arriving) {
    // Emptied first because Filling measures its progress by the content's size.
    content.clear();
    EntryCheck verdict;
    if (!e.located) {
        verdict = problem(u"data not found");
    } else if (e.method != 0 && e.method != 8) {
        verdict = problem(method_problem(e.method));
    } else {
        try {
            // The content goes into room whose fresh pages are mapped ahead of it meanwhile.
            const LargeBufferRoom room(content, e.uncompressed_size);
            // Must come after the room is made, when the buffer's address is settled, and before
            // the first piece is published.
            if (arriving != nullptr) arriving->start(content.data());
            Filling fill{content, e.uncompressed_size, arriving};
            verdict = e.method == 0 ? read_stored_into(source, e, fill) : inflate_into(source, e, fill);
        } catch (const std::bad_alloc&) {
            verdict = problem(u"not enough memory");
        }
    }
    if (!verdict.ok) {
        // Readers are told to give up before the content is cleared.
        if (arriving != nullptr) arriving->abandon();
        content.clear();   // the room stays: a reader told to give up may still be looking
    }
    return verdict;
}

// Makes the same checks as read_entry_content, in the same words, but keeps only a running CRC and
// a byte count.
EntryCheck check_entry(const ZipSource& source, const ZipEntry& e, const std::function<void(uint64_t)>& progress) {
    if (!e.located) return problem(u"data not found");
    if (e.method == 0) {
        if (e.data_size > e.uncompressed_size) return problem(u"larger than declared");
        if (e.data_size < e.uncompressed_size) return problem(u"smaller than declared");
        uint32_t crc = 0;
        const bool read = read_stored_bytes(source, e, size_t(1) << 20, [&](std::span<const uint8_t> piece) {
            crc = crc32_update(crc, piece.data(), piece.size());
            if (progress) progress(piece.size());
            return true;
        });
        if (!read) return problem(u"cannot be read");
        return crc == e.crc ? EntryCheck{true, {}} : problem(u"checksum mismatch");
    }
    if (e.method != 8) return problem(method_problem(e.method));
    // Takes the place of Filling: size is counted by hand because the decoded bytes are not kept.
    struct Sum {
        uint32_t crc = 0;
        uint64_t size = 0;
        uint64_t limit = 0;
    } sum{0, 0, e.uncompressed_size};
    std::vector<uint8_t> window;
    try {
        window.resize(size_t(256) << 10);
    } catch (const std::bad_alloc&) {
        return problem(u"not enough memory");
    }
    CompressedFeed feed{&source, &e, 0, false, &progress};
    const int32_t status = inflate_feed(feed, window, &sum, [](void* context, const uint8_t* from, size_t n) {
        Sum& s = *static_cast<Sum*>(context);
        // size stays at or below limit, so the difference cannot wrap, and an entry that decodes
        // to more than it declares is stopped at the piece that would pass it.
        if (n > s.limit - s.size) return false;
        s.crc = crc32_update(s.crc, from, n);
        s.size += n;
        return true;
    });
    return judge(status, feed, e, sum.size, sum.crc);
}

// Neither the CRC nor the declared size is compared, since both describe the whole content and
// only its start is decoded.
std::vector<uint8_t> read_entry_head(const ZipSource& source, const ZipEntry& e, size_t n) {
    if (!e.located) return {};
    if (e.method == 0) return read_range(source, e.data_offset, std::min<uint64_t>(n, e.data_size));
    if (e.method != 8) return {};
    struct Head {
        std::vector<uint8_t> bytes;
        size_t wanted;
    } head{{}, n};
    std::vector<uint8_t> window(size_t(64) << 10);
    CompressedFeed feed{&source, &e};
    const int32_t status = inflate_feed(feed, window, &head, [](void* context, const uint8_t* from, size_t count) {
        Head& h = *static_cast<Head*>(context);
        // The last piece is cut to what is still wanted: with n = 100 and 90 bytes held, a piece
        // of 4,096 adds 10.
        h.bytes.insert(h.bytes.end(), from, from + std::min(count, h.wanted - h.bytes.size()));
        return h.bytes.size() < h.wanted;   // enough: stop decoding
    });
    // Stopping on purpose shows up as kInflateOutputFull, which counts as success only when all n
    // bytes are there. A shorter entry ends with kInflateOk and gives what it has.
    if (status != kInflateOk && !(status == kInflateOutputFull && head.bytes.size() == n)) return {};
    return head.bytes;
}

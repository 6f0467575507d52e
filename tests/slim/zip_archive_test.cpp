/*
 * Checks the CRC functions, the matching of entry names, and the reading, editing and writing of
 * ZIP archives. Most input comes from build_zip, which either gets odd entries or has its output
 * patched at known offsets. ZipArchive is tested through open, lookup, edit and serialize, with
 * the result opened again to see what survived. The last tests go through a ZipSource instead:
 * read_zip_directory fills the entries, which read_entry_content and check_entry then decode and
 * judge.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "slim/crc32.h"
#include "slim/zip_archive.h"
#include "slim/zip_reader.h"
#include "slim_test_util.h"

namespace {

uint16_t get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

Bytes deflated(const Bytes& plain) { return zlib_deflate_raw(plain, 9); }

// Declares the CRC and length of the plain data, which build_zip cannot work out from deflated
// bytes. plain must not be empty: a size of 0 makes build_zip declare the compressed length
// instead.
TestZipEntry deflated_entry(std::string name, const Bytes& plain) {
    return {std::move(name), deflated(plain), 8, crc32(plain.data(), plain.size()), uint32_t(plain.size())};
}

}  // namespace

TEST(Crc32, KnownValuesAndChunking) {
    const Bytes check = bytes_of("123456789");
    EXPECT_EQ(crc32(check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
    Bytes big(100003);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + (i >> 5));
    // Any split gives the same CRC as the whole, and the whole matches byte-at-a-time.
    uint32_t slow = 0xFFFFFFFF;
    // The register starts at all ones and is inverted at the end; 0xEDB88320 is the bit-reversed
    // CRC-32 polynomial, which goes with shifting right.
    for (uint8_t c : big) {
        slow ^= c;
        for (int k = 0; k < 8; ++k) slow = (slow & 1) ? (slow >> 1) ^ 0xEDB88320u : slow >> 1;
    }
    const uint32_t whole = crc32(big.data(), big.size());
    EXPECT_EQ(whole, ~slow);
    // Every length up to 300 from several alignments: both the folding and the table path.
    auto reference = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFF;
        while (n--) {
            c ^= *p++;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        return ~c;
    };
    for (size_t start = 0; start < 4; ++start)
        for (size_t n = 0; n <= 300; ++n) ASSERT_EQ(crc32(big.data() + start, n), reference(big.data() + start, n)) << n;
    // crc32_update takes the finished CRC of the first part, not a raw register, so the result of
    // crc32 can be passed straight in. Splits of 15, 16 and 17 lie on and around a 16-byte
    // boundary.
    for (size_t split : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(50001)})
        EXPECT_EQ(crc32_update(crc32(big.data(), split), big.data() + split, big.size() - split), whole);
    // Combining the CRCs of two parts gives the CRC of the whole, for any split.
    for (size_t split : {size_t(0), size_t(1), size_t(4), size_t(50001), big.size() - 1, big.size()})
        EXPECT_EQ(crc32_combine(crc32(big.data(), split), crc32(big.data() + split, big.size() - split), big.size() - split),
                  whole)
            << split;
}

TEST(Crc32, LargeInputsSplitBetweenThreads) {
    // Large enough for several parts, of a length no part count divides.
    Bytes large((size_t(40) << 20) + 3);
    for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(i * 131 + (i >> 12));
    // Zero is the CRC of empty input, and so the right start for crc32_update.
    uint32_t piecewise = 0;
    for (size_t at = 0; at < large.size(); at += size_t(1) << 20)
        piecewise = crc32_update(piecewise, large.data() + at, std::min(size_t(1) << 20, large.size() - at));
    EXPECT_EQ(crc32_parallel(large.data(), large.size()), piecewise);
    EXPECT_EQ(crc32_parallel(large.data(), 1000), crc32(large.data(), 1000));
}

// Folding goes one character to one: accented and Cyrillic letters match their capitals, but the
// German sharp s does not match SS, and i does not match the dotted capital I.
TEST(ZipNames, MatchingIgnoresCaseAndSlashDirection) {
    struct Case {
        std::u16string a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {u"content/root.dat", u"CONTENT\\ROOT.DAT", true},
        {u"Content/Root.dat", u"content/root.dat", true},
        {u"content/root.dat", u"content/root.da", false},
        {u"caf\u00e9", u"CAF\u00c9", true},
        {u"\u0434\u043e\u043a", u"\u0414\u041e\u041a", true},
        {u"stra\u00dfe", u"STRASSE", false},
        {u"i", u"\u0130", false},
        {u"", u"", true},
        {std::u16string(u"root.dat\0junk", 13), u"ROOT.DAT", true},   // names end at a NUL
    };
    for (const auto& c : cases) EXPECT_EQ(zip_names_equal(c.a, c.b), c.equal);
    // A prefix ending in a slash matches names inside the folder, not the bare folder name.
    EXPECT_FALSE(zip_name_has_prefix(u"previews", u"previews/"));
    EXPECT_TRUE(zip_name_has_prefix(u"Previews/page1.png", u"previews/"));
    EXPECT_TRUE(zip_name_has_prefix(u"previews\\page1.png", u"previews/"));
    EXPECT_TRUE(zip_name_has_prefix(u"x", u""));
}

// The patches count back from the end of the file. This works because the archive in one has no
// comment, so its last 22 bytes are the end record, and a patch at size() - n changes byte 22 - n
// of it.
TEST(ZipOpen, StructuralCases) {
    const Bytes one = build_zip({{"a.txt", bytes_of("hello")}});
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        uint32_t entries;
    };
    Bytes end_only(22, 0);
    end_only[0] = 0x50, end_only[1] = 0x4B, end_only[2] = 0x05, end_only[3] = 0x06;
    Bytes trailing = build_zip({{"a.txt", bytes_of("hello")}}, std::string(100, 'c'));
    // The end record declares a 100-byte comment, but 101 bytes now follow it.
    trailing.push_back('x');
    Bytes bad_cd_offset = one;
    // This is the low byte of the directory offset. The archive has 113 bytes (40 for the local
    // entry, 51 for the directory, 22 for the end record), so an offset of 240 lies outside.
    bad_cd_offset[bad_cd_offset.size() - 6] = 0xF0;   // offset far past the end
    Bytes zip64 = one;
    // All ones tells a reader to look for the real value in ZIP64 data; open refuses such an
    // archive.
    for (int i = 0; i < 4; ++i) zip64[zip64.size() - 10 + i] = 0xFF;   // size 0xFFFFFFFF
    Bytes disk = one;
    disk[disk.size() - 18] = 1;   // this disk = 1
    // Holds three entries despite its name. The count of 5 is declared in the build_zip call
    // below, and open reports the three it finds.
    std::vector<TestZipEntry> five = {{"a", bytes_of("1")}, {"b", bytes_of("2")}, {"c", bytes_of("3")}};
    TestZipEntry encrypted{"secret", bytes_of("xx")};
    encrypted.flags = 1;
    TestZipEntry sized64{"big", bytes_of("xx")};
    sized64.usize = 0xFFFFFFFF;
    const std::vector<Case> cases = {
        {"21 bytes", Bytes(21, 0), false, 0},
        {"end record with no entries", end_only, false, 0},
        {"one entry", one, true, 1},
        {"100-byte archive comment", build_zip({{"a.txt", bytes_of("hello")}}, std::string(100, 'c')), true, 1},
        {"bytes after the comment", trailing, false, 0},
        {"directory offset past the end", bad_cd_offset, false, 0},
        {"claims 5 entries, holds 3", build_zip(five, {}, 5), true, 3},
        {"ZIP64 directory size", zip64, false, 0},
        {"second disk", disk, false, 0},
        {"encrypted entry", build_zip({encrypted}), false, 0},
        {"ZIP64 entry size", build_zip({sized64}), false, 0},
        {"not a zip", bytes_of(std::string(200, 'z')), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipArchive zip;
        const ZipOpenResult r = zip.open(c.bytes);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.entry_count, c.entries);
        EXPECT_EQ(r.error, c.ok ? u"" : u"ZIP structure parsing failed");
    }
}

// read_entry returns empty bytes for a missing name as well as for data it cannot decode, so its
// result alone does not tell them apart; has_entry and list_names do.
TEST(ZipRead, EntriesDecodeAsDeclared) {
    const Bytes root = bytes_of(std::string(5000, 'r') + "end");
    TestZipEntry small = deflated_entry("small.dat", root);
    // The stream yields 5003 bytes against 5002 declared. The read then gives nothing at all, not
    // a shortened result.
    small.usize = uint32_t(root.size() - 1);   // declared smaller than the stream's output
    TestZipEntry large = deflated_entry("large.dat", root);
    large.usize = uint32_t(root.size() + 100);   // declared larger: reads what was produced
    TestZipEntry odd{"odd.bin", bytes_of("zz"), 12};
    const Bytes zipped = build_zip({{"mimetype", bytes_of("cdr")}, deflated_entry("content/root.dat", root), small, large, odd,
                                    {"empty.dat", {}, 8}});
    ZipArchive zip;
    ASSERT_TRUE(zip.open(zipped).ok);
    EXPECT_EQ(zip.read_entry(u"CONTENT\\ROOT.DAT"), root);
    EXPECT_EQ(text_of(zip.read_entry(u"mimetype")), "cdr");
    EXPECT_TRUE(zip.read_entry(u"small.dat").empty());
    EXPECT_EQ(zip.read_entry(u"large.dat"), root);
    EXPECT_TRUE(zip.read_entry(u"odd.bin").empty());
    EXPECT_TRUE(zip.read_entry(u"empty.dat").empty());
    EXPECT_TRUE(zip.read_entry(u"missing").empty());
    EXPECT_EQ(zip.list_names().size(), 6u);

    // An entry whose local header is missing keeps empty data but is still listed.
    Bytes broken = zipped;
    // Byte 0 belongs to the local header of mimetype, the first entry. The central directory is
    // intact, so open succeeds and the other entry still reads.
    broken[0] = 'X';
    ZipArchive z2;
    ASSERT_TRUE(z2.open(broken).ok);
    EXPECT_TRUE(z2.has_entry(u"mimetype"));
    EXPECT_TRUE(z2.read_entry(u"mimetype").empty());
    EXPECT_EQ(z2.read_entry(u"content/root.dat"), root);
}

// open_borrowed works on the caller's bytes, so source must stay alive and in place while borrowed
// reads from it.
TEST(ZipOpen, BorrowedBytesAreReadWhereTheyAre) {
    const Bytes root = bytes_of(std::string(3000, 'q'));
    const Bytes source = build_zip({{"mimetype", bytes_of("cdr")}, deflated_entry("content/root.dat", root)});
    ZipArchive owned, borrowed;
    ASSERT_TRUE(owned.open(source).ok);
    ASSERT_TRUE(borrowed.open_borrowed(source).ok);
    EXPECT_TRUE(borrowed.archive_bytes.empty());
    const auto stored = borrowed.stored_bytes(*borrowed.find_live(u"content/root.dat"));
    EXPECT_TRUE(stored.data() >= source.data() && stored.data() + stored.size() <= source.data() + source.size());
    EXPECT_EQ(borrowed.read_entry(u"content/root.dat"), root);
    EXPECT_EQ(borrowed.serialize(), owned.serialize());
    // A copy of the archive reads the same bytes; opening by copy takes bytes of its own.
    const ZipArchive copied = borrowed;
    EXPECT_EQ(copied.read_entry(u"content/root.dat"), root);
    // Opening again on the same object must switch it from the caller's bytes to its own, so
    // source() has to follow archive_bytes.
    ASSERT_TRUE(borrowed.open(std::span<const uint8_t>(source)).ok);
    EXPECT_EQ(borrowed.archive_bytes, source);
    EXPECT_EQ(borrowed.source().data(), borrowed.archive_bytes.data());
    // Borrowed bytes that are no archive fail like any others.
    EXPECT_FALSE(ZipArchive{}.open_borrowed(bytes_of("PK not really")).ok);
}

TEST(ZipWrite, RoundTripsKeepWhatWasNotChanged) {
    const Bytes root = bytes_of(std::string(3000, 'q'));
    TestZipEntry with_extra = deflated_entry("content/root.dat", root);
    // An extra field with ID 0x000A, data length 4 and the data abcd. The explicit length 8 keeps
    // the embedded NULs, and the split literal stops the hex escape from swallowing abcd.
    with_extra.extra = std::string("\x0a\x00\x04\x00" "abcd", 8);
    with_extra.comment = "a comment";
    with_extra.flags = 0x0800;   // UTF-8 name
    const Bytes source = build_zip({{"mimetype", bytes_of("cdr")}, with_extra, {"previews/p.png", bytes_of("png")}}, "archive");
    ZipArchive zip;
    ASSERT_TRUE(zip.open(source).ok);
    const Bytes same = zip.serialize();
    ZipArchive again;
    ASSERT_TRUE(again.open(same).ok);
    ASSERT_EQ(again.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const ZipEntry &a = zip.entries[i], &b = again.entries[i];
        EXPECT_EQ(a.raw_name, b.raw_name);
        EXPECT_EQ(a.method, b.method);
        EXPECT_EQ(a.crc, b.crc);
        EXPECT_EQ(a.compressed_size, b.compressed_size);
        EXPECT_EQ(a.uncompressed_size, b.uncompressed_size);
        EXPECT_EQ(a.time, b.time);
        EXPECT_EQ(a.date, b.date);
        const auto sa = zip.stored_bytes(a), sb = again.stored_bytes(b);
        EXPECT_TRUE(std::equal(sa.begin(), sa.end(), sb.begin(), sb.end()));
    }
    // Nothing changed: the very same bytes, with every flag, version, attribute, extra field
    // and comment of the source.
    EXPECT_EQ(same, source);

    // Replace and remove.
    const Bytes fresh = bytes_of("new content");
    // Names match here whatever their case. A result of false means no such entry is present,
    // which is why removing the same one twice fails.
    EXPECT_TRUE(zip.replace_entry(u"Content/Root.dat", fresh));
    EXPECT_FALSE(zip.replace_entry(u"nope", fresh));
    EXPECT_TRUE(zip.remove_entry(u"PREVIEWS/P.PNG"));
    EXPECT_FALSE(zip.remove_entry(u"previews/p.png"));
    const Bytes edited = zip.serialize();
    ZipArchive third;
    ASSERT_TRUE(third.open(edited).ok);
    ASSERT_EQ(third.entries.size(), 2u);
    const size_t end = edited.size() - 22 - 7;   // the end record, then the archive comment
    EXPECT_EQ(get16(edited, end + 10), 2);   // total entries
    EXPECT_EQ(get16(edited, end + 8), 2);    // entries on this disk
    const ZipEntry& r = third.entries[1];
    // Replacement data is stored uncompressed, so both sizes are the 11 bytes of fresh although
    // the source entry was deflated.
    EXPECT_EQ(r.method, 0);
    EXPECT_EQ(r.compressed_size, fresh.size());
    EXPECT_EQ(r.uncompressed_size, fresh.size());
    EXPECT_EQ(r.crc, crc32(fresh.data(), fresh.size()));
    EXPECT_EQ(r.time, zip.entries[1].time);
    // Replaced content keeps the entry's records.
    EXPECT_EQ(r.flags, 0x0800);
    EXPECT_EQ(r.extra, with_extra.extra);
    EXPECT_EQ(r.local_extra, with_extra.extra);
    EXPECT_EQ(r.comment, "a comment");
    EXPECT_EQ(r.version_made_by, 0x031E);
    EXPECT_EQ(r.external_attributes, 0x81A40000u);
    EXPECT_EQ(third.comment, "archive");
    EXPECT_EQ(third.read_entry(u"content/root.dat"), fresh);
    EXPECT_EQ(third.list_names(), (std::vector<std::u16string>{u"mimetype", u"content/root.dat"}));
}

// The two names are equal under the matching rules. The first in archive order wins, and the
// second becomes reachable once the first is removed.
TEST(ZipWrite, DuplicateNamesAreRemovedOneAtATime) {
    ZipArchive zip;
    ASSERT_TRUE(zip.open(build_zip({{"a", bytes_of("1")}, {"A", bytes_of("2")}})).ok);
    EXPECT_EQ(text_of(zip.read_entry(u"a")), "1");
    EXPECT_TRUE(zip.remove_entry(u"a"));
    EXPECT_EQ(text_of(zip.read_entry(u"a")), "2");
    EXPECT_TRUE(zip.remove_entry(u"a"));
    EXPECT_FALSE(zip.has_entry(u"a"));
}

// The end record holds the entry count in 16 bits, so 65535 is the largest that fits.
TEST(ZipWrite, RefusesMoreThan65535Entries) {
    std::vector<TestZipEntry> many;
    for (int i = 0; i < 65536; ++i) many.push_back({std::string("e").append(std::to_string(i)), {}});
    ZipArchive zip;
    ASSERT_TRUE(zip.open(build_zip(many, {}, 0)).ok == false);   // count wraps to 0: refused
    // Build from the first 65535 then add one by editing: the writer must refuse.
    many.pop_back();
    ASSERT_TRUE(zip.open(build_zip(many)).ok);
    EXPECT_FALSE(zip.serialize().empty());
    // Adding to entries directly brings the count to 65536; serialize reports its refusal by
    // returning no bytes.
    zip.entries.push_back(zip.entries.back());
    EXPECT_TRUE(zip.serialize().empty());
}

TEST(ZipEntries, ChecksTellWhatIsWrong) {
    // Each entry decoded whole and checked in pieces: both give the same verdict.
    Bytes big(300000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 / 13);
    const Bytes text = bytes_of(std::string(4000, 'a') + "tail");
    struct Case {
        const char* what;
        TestZipEntry entry;
        std::u16string problem;   // empty: sound
    };
    // The expected verdict depends on where the flip lands: damage at another spot, or in other
    // data, may break the decoding itself and not just change the output.
    TestZipEntry flipped = deflated_entry("flipped", big);
    flipped.stored[flipped.stored.size() / 2] ^= 0x10;
    TestZipEntry short_declared = deflated_entry("short", text);
    // text has 4004 bytes, so 4003 are declared here and 4005 in the next case. The CRC stays
    // right, which leaves the size as the one difference.
    short_declared.usize -= 1;
    TestZipEntry long_declared = deflated_entry("long", text);
    long_declared.usize += 1;
    TestZipEntry wrong_crc = deflated_entry("crc", text);
    wrong_crc.crc ^= 1;
    // The wrong CRC must be nonzero, or build_zip would compute a matching one.
    TestZipEntry stored_crc{"stored", text, 0, crc32(text.data(), text.size()) ^ 4};
    TestZipEntry truncated = deflated_entry("cut", big);
    // Cutting before build_zip runs makes the headers declare the shorter length, so the archive
    // stays well formed and just the DEFLATE stream ends early.
    truncated.stored.resize(truncated.stored.size() / 2);
    const std::vector<Case> cases = {
        {"sound deflated", deflated_entry("good", big), u""},
        {"sound stored", {"plain", text}, u""},
        {"empty stored", {"nothing", {}}, u""},
        {"a flipped bit", flipped, u"checksum mismatch"},
        {"declared one byte short", short_declared, u"larger than declared"},
        {"declared one byte long", long_declared, u"smaller than declared"},
        {"wrong CRC", wrong_crc, u"checksum mismatch"},
        {"stored with a wrong CRC", stored_crc, u"checksum mismatch"},
        {"stream cut short", truncated, u"cannot be decoded"},
        {"unknown method", {"odd", text, 12, 1, uint32_t(text.size())}, u"compression method 12 not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes archive = build_zip({c.entry});
        const ZipSource source = memory_source(archive);
        ZipDirectory directory;
        ASSERT_TRUE(read_zip_directory(source, directory).ok);
        const ZipEntry& e = directory.entries[0];
        Bytes content;
        const EntryCheck whole = read_entry_content(source, e, content);
        uint64_t seen = 0;
        // The callback receives amounts of stored data, not of decoded data: for a sound entry
        // they add up to compressed_size.
        const EntryCheck pieces = check_entry(source, e, [&](uint64_t n) { seen += n; });
        EXPECT_EQ(whole.problem, c.problem);
        EXPECT_EQ(pieces.problem, c.problem);
        EXPECT_EQ(whole.ok, c.problem.empty());
        EXPECT_EQ(pieces.ok, c.problem.empty());
        if (c.problem.empty()) {
            EXPECT_EQ(content.size(), e.uncompressed_size);
            EXPECT_EQ(seen, e.compressed_size);
        }
    }
    // Data that cannot be located, and a source that fails to read.
    Bytes archive = build_zip({deflated_entry("lost", text)});
    archive[0] = 'X';   // the local header's signature
    ZipDirectory directory;
    ASSERT_TRUE(read_zip_directory(memory_source(archive), directory).ok);
    EXPECT_FALSE(directory.entries[0].located);
    Bytes content;
    EXPECT_EQ(read_entry_content(memory_source(archive), directory.entries[0], content).problem, u"data not found");
    EXPECT_EQ(check_entry(memory_source(archive), directory.entries[0]).problem, u"data not found");
    // With the signature restored the entry is located again, so the failures below come from
    // reading alone.
    archive[0] = 'P';
    ASSERT_TRUE(read_zip_directory(memory_source(archive), directory).ok);
    ZipSource failing = memory_source(archive);
    failing.read = [&archive](uint64_t offset, std::span<uint8_t> to) {
        // Reads that start in the 30-byte fixed part of the local header succeed. The data of this
        // entry begins at 34, after its 4-byte name, and cannot be read.
        if (offset >= 30) return false;
        std::memcpy(to.data(), archive.data() + offset, to.size());
        return true;
    };
    EXPECT_EQ(check_entry(failing, directory.entries[0]).problem, u"cannot be read");
    EXPECT_EQ(read_entry_content(failing, directory.entries[0], content).problem, u"cannot be read");
}

TEST(ZipEntries, DirectoryReadThroughASourceMatchesTheArchive) {
    // The bytes C3 A9 are an accented e in UTF-8, and flag 0x0800 marks the name as UTF-8. The
    // entry's name holds the decoded UTF-16 form, while raw_name keeps the bytes.
    TestZipEntry named{"caf\xc3\xa9/r\xc3\xa9sum\xc3\xa9.xml", bytes_of("<x/>")};
    named.flags = 0x0800;
    named.extra = std::string("\x0a\x00\x04\x00wxyz", 8);
    const Bytes archive = build_zip({{"mimetype", bytes_of("cdr")}, named}, "note");
    ZipDirectory directory;
    ASSERT_TRUE(read_zip_directory(memory_source(archive), directory).ok);
    ZipArchive zip;
    ASSERT_TRUE(zip.open(archive).ok);
    ASSERT_EQ(directory.entries.size(), 2u);
    EXPECT_EQ(directory.comment, "note");
    const ZipEntry& e = directory.entries[1];
    EXPECT_EQ(e.name, u"caf\u00e9/r\u00e9sum\u00e9.xml");
    EXPECT_EQ(e.flags, 0x0800);
    EXPECT_EQ(e.extra, named.extra);
    EXPECT_EQ(e.local_extra, named.extra);
    // build_zip puts this data at byte 97: 41 bytes of the first entry, then 30 of fixed header,
    // 18 of name and 8 of extra field.
    EXPECT_EQ(e.data_offset, zip.entries[1].data_offset);
    // A non-ASCII name keeps its UTF-8 marking through a replacement.
    ASSERT_TRUE(zip.replace_entry(e.name, bytes_of("<y/>")));
    ZipArchive again;
    ASSERT_TRUE(again.open(zip.serialize()).ok);
    EXPECT_EQ(again.entries[1].flags, 0x0800);
    EXPECT_EQ(again.entries[1].raw_name, named.name);
    EXPECT_EQ(text_of(again.read_entry(u"CAF\u00c9/R\u00c9SUM\u00c9.XML")), "<y/>");
}

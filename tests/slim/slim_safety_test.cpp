// Slimming on documents that are damaged, hostile or held in odd ways: each is refused on a
// line that says why, with the document as it was and nothing left beside it; what is kept
// of every entry; no gain; the backup under a stop at any point (kill -9).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "common/timestamp.h"
#include "slim/cdr_analysis.h"
#include "slim/crc32.h"
#include "slim/file_steps.h"
#include "slim/native_path.h"
#include "slim/slim_document.h"
#include "slim/slim_report.h"
#include "slim/slim_transforms.h"
#include "slim/zip_archive.h"
#include "slim_test_util.h"

namespace fs = std::filesystem;

namespace {

std::string ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The 36-byte NTFS times field CorelDRAW gives every entry.
std::string ntfs_times() {
    std::string e("\x0a\x00\x20\x00\x00\x00\x00\x00\x01\x00\x18\x00", 12);
    for (int i = 0; i < 24; ++i) e.push_back(char(0x30 + i));
    return e;
}

TestZipEntry entry(std::string name, const Bytes& plain, int level) {
    TestZipEntry e;
    e.name = std::move(name);
    e.method = level < 0 ? 0 : 8;
    e.stored = level < 0 ? plain : zlib_deflate_raw(plain, level);
    e.crc = crc32(plain.data(), plain.size());
    e.usize = uint32_t(plain.size());
    e.flags = 0x0800;   // UTF-8 names, as on every real entry
    e.extra = ntfs_times();
    return e;
}

Bytes root_with_views(int views) {
    std::vector<Bytes> page{chunk("obj ", bytes_of(std::string(3000, 'd')))};
    for (int i = 0; i < views; ++i) page.push_back(chunk("bmrk", bytes_of("view " + std::to_string(i))));
    return riff("CDRT", {chunk("vrsn", bytes_of("\x1a\x0a")), list("page", page)});
}

const std::string kPalette = "<palette><colors><color a=\"1\"/><color b=\"2\"/></colors></palette>";

// A document like the real ones: every part slimming looks at, and one more data entry that
// it copies unchanged (deflated in stored blocks, so that a changed byte still decodes).
std::vector<TestZipEntry> document_entries() {
    Bytes page(5000);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7);
    return {entry("mimetype", bytes_of("application/x-vnd.corel.draw.document+zip"), -1),
            entry("content/root.dat", root_with_views(2), 6),
            entry("content/data/page1.dat", page, 0),
            entry("color/docPalette.xml", bytes_of(kPalette), 6),
            entry("previews/page1.png", bytes_of(std::string(2000, 'p')), -1)};
}

size_t find_bytes(const Bytes& hay, std::string_view needle, size_t from = 0) {
    auto it = std::search(hay.begin() + std::ptrdiff_t(from), hay.end(), needle.begin(), needle.end());
    return size_t(it - hay.begin());
}

std::set<std::string> names_in(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(SlimSafety, DamagedAndHostileDocumentsAreRefused) {
    struct Case {
        const char* what;
        Bytes document;
        std::u16string error;
    };
    std::vector<Case> cases;
    {   // One byte changed inside an entry that slimming copies unchanged.
        Bytes b = build_zip(document_entries());
        const size_t data = find_bytes(b, "content/data/page1.dat") + 22 + ntfs_times().size() + 5 + 100;
        b[data] ^= 0x40;
        cases.push_back({"changed byte in a copied entry", b,
                         u"damaged entry content/data/page1.dat (checksum mismatch); file not modified"});
    }
    {   // The document data does not decode.
        auto entries = document_entries();
        entries[1].stored.assign(200, 0xFF);
        cases.push_back({"undecodable root.dat", build_zip(entries),
                         u"damaged entry content/root.dat (cannot be decoded); file not modified"});
    }
    {   // The document data decodes to more than it declares.
        auto entries = document_entries();
        entries[1].usize -= 10;
        cases.push_back({"root.dat larger than declared", build_zip(entries),
                         u"damaged entry content/root.dat (larger than declared); file not modified"});
    }
    {   // An entry whose local header lies outside the file.
        Bytes b = build_zip(document_entries());
        const size_t central = find_bytes(b, std::string("PK\x01\x02", 4));
        const size_t page_record = find_bytes(b, std::string("PK\x01\x02", 4), central + 1);
        const size_t second = find_bytes(b, std::string("PK\x01\x02", 4), page_record + 1);
        for (int i = 0; i < 4; ++i) b[second + 42 + i] = 0xF0;   // content/data/page1.dat's local offset
        cases.push_back({"local header outside the file", b,
                         u"damaged entry content/data/page1.dat (data not found); file not modified"});
    }
    {   // A compression method nothing reads.
        auto entries = document_entries();
        entries[2].method = 12;
        cases.push_back({"unknown method", build_zip(entries),
                         u"damaged entry content/data/page1.dat (compression method 12 not supported); file not modified"});
    }
    {   // A small file declaring gigabytes (a decompression bomb).
        auto entries = document_entries();
        entries[2].usize = 0xF0000000u;
        cases.push_back({"declared sizes out of all proportion", build_zip(entries),
                         u"declared sizes out of proportion to the file (content/data/page1.dat declares 3840.0 MB "
                         u"in a file of 7.9 KB); file not modified"});
    }
    {   // Document data honest about its size, but more than memory allows for the file.
        auto entries = document_entries();
        Bytes noise(size_t(3) << 20);
        std::mt19937 rng(3);
        for (auto& c : noise) c = uint8_t(rng());
        entries.push_back(entry("embed/image.bin", noise, -1));
        const Bytes zeros(size_t(150) << 20, 0);
        entries[1] = entry("content/root.dat", zeros, 1);
        cases.push_back({"document data too large for memory", build_zip(entries),
                         u"too large to slim (content/root.dat decodes to 150.0 MB); file not modified"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("doc.cdr");
        write_file(path, c.document);
        CdrAnalysis a;
        const SlimResult r = slim_cdr_file(u16(path), SlimOptions{}, a);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error) << ascii(r.error);
        EXPECT_TRUE(r.backup_path.empty());
        EXPECT_EQ(read_file(path), c.document);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"doc.cdr"});
        // The report never calls such a file OK.
        SlimCounters counters;
        for (const ReportLine& line : slim_file_report(u16(path), false, counters))
            EXPECT_EQ(line.text.find(u"[OK]"), std::u16string::npos) << ascii(line.text);
        EXPECT_EQ(counters.failed_or_skipped, 1u);
    }
}

TEST(SlimSafety, PreviewsAreRemovedUnread) {
    // Previews that declare 100 MB each and would not even decode: counted by their declared
    // size, never decoded, and removed.
    auto entries = document_entries();
    for (int i = 0; i < 40; ++i) {
        TestZipEntry bomb = entry("previews/bomb" + std::to_string(i) + ".png", bytes_of("x"), 6);
        bomb.stored.assign(64, 0xFF);
        bomb.usize = 100u << 20;
        entries.push_back(bomb);
    }
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    write_file(path, build_zip(entries));
    CdrAnalysis a;
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{}, a);
    ASSERT_TRUE(r.ok) << ascii(r.error);
    EXPECT_EQ(a.previews, 41u);
    EXPECT_EQ(a.preview_bytes, 2000u + 40ull * (100u << 20));
    EXPECT_EQ(r.previews_removed, 41u);
    EXPECT_EQ(analyze_cdr_file(u16(path)).previews, 0u);
}

TEST(SlimSafety, EveryEntryKeepsItsRecords) {
    auto entries = document_entries();
    entries.push_back(entry("styles/r\xc3\xa9sum\xc3\xa9.cdss", bytes_of("non-ASCII name"), 6));
    entries.back().comment = "entry comment";
    const Bytes original = build_zip(entries, "archive comment");
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    write_file(path, original);
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
    ASSERT_TRUE(r.ok) << ascii(r.error);
    EXPECT_EQ(r.views_removed, 2u);
    EXPECT_EQ(r.colors_cleared, 2u);

    ZipArchive before, after;
    ASSERT_TRUE(before.open(original).ok);
    ASSERT_TRUE(after.open(read_file(path)).ok);
    EXPECT_EQ(after.comment, "archive comment");
    ASSERT_EQ(after.entries.size(), before.entries.size() - 1);   // the preview went
    for (const ZipEntry& e : after.entries) {
        SCOPED_TRACE(e.raw_name);
        const ZipEntry* old = before.find_live(e.name);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(e.raw_name, old->raw_name);
        EXPECT_EQ(e.flags, old->flags);   // the UTF-8 bit above all
        EXPECT_EQ(e.extra, old->extra);
        EXPECT_EQ(e.local_extra, old->local_extra);
        EXPECT_EQ(e.comment, old->comment);
        EXPECT_EQ(e.version_made_by, old->version_made_by);
        EXPECT_EQ(e.internal_attributes, old->internal_attributes);
        EXPECT_EQ(e.external_attributes, old->external_attributes);
        EXPECT_EQ(e.time, old->time);
        EXPECT_EQ(e.date, old->date);
        const bool rewritten = e.name == u"content/root.dat" || e.name == u"color/docPalette.xml";
        if (!rewritten) {
            EXPECT_TRUE(std::ranges::equal(after.stored_bytes(e), before.stored_bytes(*old)));
        } else {
            // Rewritten entries are deflated, being smaller that way.
            EXPECT_EQ(e.method, 8);
            EXPECT_LT(e.compressed_size, e.uncompressed_size);
        }
    }
    EXPECT_EQ(text_of(after.read_entry(u"color/docPalette.xml")), "<palette><colors><page></page></colors></palette>");
}

TEST(SlimSafety, LargeDataThatDoesNotDeflateArrivesWhole) {
    // Views between megabytes of noise: the data goes out stored, piece by piece while its
    // checksum and the samples that tell whether deflating pays are made beside the writing.
    std::mt19937 rng(9);
    std::vector<Bytes> kept, all;
    for (int i = 0; i < 12; ++i) {
        Bytes noise(size_t(1) << 20);
        for (auto& b : noise) b = uint8_t(rng());
        kept.push_back(chunk("obj ", noise));
        all.push_back(kept.back());
        all.push_back(chunk("bmrk", bytes_of("view")));
    }
    const Bytes original =
        build_zip({entry("mimetype", bytes_of("cdr"), -1), entry("content/root.dat", riff("CDRT", all), 1)});
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    write_file(path, original);
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
    ASSERT_TRUE(r.ok) << ascii(r.error);
    EXPECT_EQ(r.views_removed, 12u);
    ZipArchive after;
    ASSERT_TRUE(after.open(read_file(path)).ok);
    const ZipEntry* root = after.find_live(u"content/root.dat");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->method, 0);
    const Bytes expected = riff("CDRT", kept);
    EXPECT_EQ(root->crc, crc32(expected.data(), expected.size()));
    EXPECT_TRUE(after.read_entry(u"content/root.dat") == expected);
}

TEST(SlimSafety, LargeDataIsWrittenOutWhileItIsDecoded) {
    // Document data of 10 MB in pages with views inside lists, in a document with previews:
    // the new archive is begun while the data is decoded. Whatever way the data goes out, the
    // slimmed document holds exactly what stripping the whole decoded data makes of it.
    auto pages = [](bool noise, bool views, bool damaged) {
        std::mt19937 rng(11);
        std::vector<Bytes> top{chunk("vrsn", bytes_of("\x1a\x0a"))};
        for (int p = 0; p < 10; ++p) {
            std::vector<Bytes> layer;
            for (int o = 0; o < 4; ++o) {
                Bytes payload(size_t(256) << 10 | size_t(o & 1));
                for (auto& b : payload) b = noise ? uint8_t(rng()) : uint8_t('a' + o);
                layer.push_back(chunk("obj ", payload));
                if (views) layer.push_back(chunk("bmrk", bytes_of("view " + std::to_string(o))));
            }
            Bytes inner = list("layr", layer);
            if (damaged && p == 3) inner[inner.size() - 4 - (size_t(256) << 10) - 4] = 0x7F;   // the last object runs past its list
            top.push_back(views ? list("page", {inner, chunk("bmrk", bytes_of("page view"))}) : list("page", {inner}));
        }
        return riff("CDRT", top);
    };
    enum class Early { Taken, NotTaken, Either };   // what went out early is the new archive's data
    struct Case {
        const char* what;
        Bytes root;
        int level;   // how the document stores it (-1: stored)
        Early early;
    };
    const std::vector<Case> cases = {
        {"stored in the document", pages(true, true, false), -1, Early::Taken},
        {"hardly deflated in the document", pages(true, true, false), 1, Early::Taken},
        {"stored, but deflates", pages(false, true, false), -1, Early::NotTaken},
        {"without views", pages(true, false, false), -1, Early::NotTaken},
        // Taken unless the cut size field had gone out already.
        {"with a size the repair cuts", pages(true, true, true), -1, Early::Either},
    };
    Bytes page(5000);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes original = build_zip({entry("mimetype", bytes_of("cdr"), -1), entry("content/data/page1.dat", page, 6),
                                          entry("previews/page1.png", bytes_of(std::string(3000, 'p')), -1),
                                          entry("content/root.dat", c.root, c.level),
                                          entry("color/docPalette.xml", bytes_of(kPalette), 6),
                                          entry("previews/page2.png", bytes_of(std::string(3000, 'q')), 6)});
        TempDir dir;
        const std::string path = dir.file("doc.cdr");
        write_file(path, original);
        const EarlyWriteCounts before = early_write_counts();
        const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
        ASSERT_TRUE(r.ok) << ascii(r.error);
        const EarlyWriteCounts after_counts = early_write_counts();
        if (c.early != Early::Either) {
            EXPECT_EQ(after_counts.taken - before.taken, c.early == Early::Taken ? 1u : 0u);
        }
        EXPECT_EQ(after_counts.redone, before.redone);
        EXPECT_EQ(r.previews_removed, 2u);
        ZipArchive after;
        ASSERT_TRUE(after.open(read_file(path)).ok);
        EXPECT_EQ(after.list_names(), (std::vector<std::u16string>{u"mimetype", u"content/data/page1.dat",
                                                                   u"content/root.dat", u"color/docPalette.xml"}));
        EXPECT_TRUE(after.read_entry(u"content/data/page1.dat") == page);
        EXPECT_EQ(text_of(after.read_entry(u"color/docPalette.xml")), "<palette><colors><page></page></colors></palette>");
        Bytes expected = c.root;
        if (strip_riff_chunks(expected, "bmrk") > 0) repair_riff_sizes(expected);
        const ZipEntry* root = after.find_live(u"content/root.dat");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->crc, crc32(expected.data(), expected.size()));
        EXPECT_TRUE(after.read_entry(u"content/root.dat") == expected);
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"doc.cdr", fs::path(ascii(r.backup_path)).filename().string()}));
    }

    // Damaged data is refused though the new archive was begun: nothing is left beside it.
    Bytes damaged = build_zip({entry("mimetype", bytes_of("cdr"), -1), entry("content/root.dat", pages(true, true, false), -1),
                               entry("previews/page1.png", bytes_of(std::string(3000, 'p')), -1)});
    damaged[damaged.size() / 2] ^= 0x40;
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    write_file(path, damaged);
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ascii(r.error), "damaged entry content/root.dat (checksum mismatch); file not modified");
    EXPECT_TRUE(read_file(path) == damaged);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"doc.cdr"});
}

TEST(SlimSafety, NoGainLeavesTheFileAsItWas) {
    // Document data that was deflated harder than slimming deflates it: without its one small
    // view the data would still come out larger.
    std::mt19937 rng(8);
    std::string text;
    static const char* words[] = {"color ", "page ", "layer ", "object ", "outline ", "fill ", "node ", "path "};
    while (text.size() < 300000) text += words[rng() % 8] + std::to_string(rng() % 50) + ' ';
    const Bytes root = riff("CDRT", {chunk("text", bytes_of(text)), chunk("bmrk", bytes_of("v"))});
    const Bytes original = build_zip({entry("mimetype", bytes_of("cdr"), -1), entry("content/root.dat", root, 9)});
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    write_file(path, original);
    SlimCounters counters;
    const auto lines = slim_file_report(u16(path), false, counters);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, u"[Slim] doc.cdr: no gain, file left as it was");
    EXPECT_EQ(counters.failed_or_skipped, 1u);
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"doc.cdr"});   // no backup kept, nothing left
}

TEST(SlimSafety, FilesThatMayNotBeSlimmed) {
    TempDir dir;
    // A pipe named like a document: refused at once, never waited on.
    const std::string fifo = dir.file("pipe.cdr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(slim_cdr_file(u16(fifo), SlimOptions{}).error, u"Not a regular file (a folder, a pipe or a device). Skipped.");
    EXPECT_EQ(analyze_cdr_file(u16(fifo)).error, u"Not a regular file (a folder, a pipe or a device). Skipped.");
    // A read-only document: refused before any backup is made.
    const std::string locked = dir.file("locked.cdr");
    const Bytes content = build_zip(document_entries());
    write_file(locked, content);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const SlimResult r = slim_cdr_file(u16(locked), SlimOptions{});
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(r.error, u"File is read-only. File not modified.");
    EXPECT_EQ(read_file(locked), content);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"locked.cdr", "pipe.cdr"}));
}

TEST(SlimSafety, LeftoversOfAStoppedRunAreRemoved) {
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    write_file(path, build_zip(document_entries()));
    write_file(path + ".tovrintmp", bytes_of("half a new archive"));
    write_file(path + ".backup.tovrintmp", bytes_of("half a backup"));
    for (int n = 0; n < 100; ++n) write_file(path + ".tovrintmp" + std::to_string(n), bytes_of("older version"));
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{});
    ASSERT_TRUE(r.ok) << ascii(r.error);
    const std::set<std::string> names = names_in(dir);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names.count("doc.cdr"));
    EXPECT_EQ(fs::path(ascii(r.backup_path)).extension(), ".tovrinbak");
}

TEST(SlimSafety, DocumentCutShortWhileBeingSlimmed) {
    // Another program truncates the document while it is slimmed: a read comes up short, and
    // the file is refused, with neither a backup nor the new archive left.
    TempDir dir;
    const std::string path = dir.file("doc.cdr");
    const Bytes content = build_zip(document_entries());
    write_file(path, content);
    CdrAnalysis a;
    bool cut = false;
    const SlimResult r = slim_cdr_file(u16(path), SlimOptions{}, a, [&](uint64_t, uint64_t) {
        if (!cut) ::truncate(path.c_str(), off_t(content.size() / 3));
        cut = true;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"File was changed by another program while being slimmed. File not modified.");
    EXPECT_EQ(names_in(dir), std::set<std::string>{"doc.cdr"});
}

TEST(SlimSafety, NamesAreTheirExactBytes) {
    // Every byte string comes back as itself; valid UTF-8 reads as its characters.
    std::mt19937 rng(21);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(rng() % 12, '\0');
        for (char& c : bytes) c = char(rng() % 4 == 0 ? 0x80 + rng() % 0x80 : rng() % 256);
        ASSERT_EQ(native_path(path_from_native(bytes)), bytes) << i;
    }
    EXPECT_EQ(path_from_native("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(path_from_native("\xf0\x9f\x8e\xa8"), u"\U0001F3A8");
    EXPECT_EQ(path_from_native("a\xff"), std::u16string(u"a\xdcff"));

    // A name that is not UTF-8 slims that very file, not the one a lossy reading would name.
    TempDir dir;
    const Bytes content = build_zip(document_entries());
    const std::string odd = dir.file("plan\xe9.cdr"), lossy = dir.file("plan\xef\xbf\xbd.cdr");
    write_file(odd, content);
    write_file(lossy, content);
    const SlimResult r = slim_cdr_file(path_from_native(odd), SlimOptions{});
    ASSERT_TRUE(r.ok) << ascii(r.error);
    EXPECT_NE(read_file(odd), content);
    EXPECT_EQ(read_file(lossy), content);
    EXPECT_TRUE(fs::exists(native_path(r.backup_path)));
}

TEST(SlimSafety, BackupSurvivesAStopAtAnyPoint) {
    // The slimming process is killed (SIGKILL) at each point where it reports progress (the
    // first while its backup is still being copied, on a thread of its own): the document is
    // whole (old or new), every file with a backup's name is the whole original and a file of
    // its own, and the next run finishes the job and leaves no leftovers.
    auto entries = document_entries();
    Bytes big(size_t(3) << 20);
    std::mt19937 rng(9);
    for (auto& c : big) c = uint8_t(rng());
    entries.push_back(entry("embed/image.bin", big, -1));
    const Bytes original = build_zip(entries);
    for (int stop_at = 0; stop_at < 8; ++stop_at) {
        SCOPED_TRACE("stopped at progress report " + std::to_string(stop_at));
        TempDir dir;
        const std::string path = dir.file("doc.cdr");
        write_file(path, original);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int reports = 0;
            CdrAnalysis a;
            slim_cdr_file(u16(path), SlimOptions{}, a, [&](uint64_t, uint64_t) {
                if (reports++ == stop_at) ::kill(::getpid(), SIGKILL);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const Bytes now = read_file(path);
        const bool slimmed = now != original;
        if (slimmed) {
            EXPECT_TRUE(verify_repacked_archive(now).ok);
        }
        struct stat doc_st {};
        ASSERT_EQ(::stat(path.c_str(), &doc_st), 0);
        for (const auto& e : fs::directory_iterator(dir.path)) {
            if (e.path().extension() != ".tovrinbak") continue;
            EXPECT_EQ(read_file(e.path().string()), original);
            struct stat st {};
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_NE(st.st_ino, doc_st.st_ino);
            // Changing the document in place leaves the backup alone.
            write_file(path, bytes_of("edited in place"));
            EXPECT_EQ(read_file(e.path().string()), original);
            write_file(path, now);
        }
        if (WIFSIGNALED(status)) {
            // A backup finished in this very second bears the name the next run would give its
            // own, and a taken name is refused: the next run starts in the next second.
            for (const auto& e : fs::directory_iterator(dir.path))
                if (e.path().extension() == ".tovrinbak")
                    while (e.path().string().find(ascii(make_timestamp())) != std::string::npos)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const SlimResult again = slim_cdr_file(u16(path), SlimOptions{});
            EXPECT_TRUE(again.ok) << ascii(again.error);
            for (const auto& e : fs::directory_iterator(dir.path))
                EXPECT_EQ(e.path().string().find(".tovrintmp"), std::string::npos) << e.path();
        }
    }
}

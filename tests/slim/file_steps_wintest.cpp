// The Win32 file steps of slimming, and name matching against the real CompareStringOrdinal.
#include <windows.h>

#include <ctime>
#include <cwchar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win32_text.h"
#include "slim/cdr_analysis.h"
#include "slim/crc32.h"
#include "slim/file_steps.h"
#include "slim/slim_document.h"
#include "slim/slim_transforms.h"
#include "slim/zip_archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

ZipEntry stored(std::string name, Bytes data) {
    ZipEntry e;
    e.raw_name = name;
    e.name = std::u16string(name.begin(), name.end());
    e.crc = crc32(data.data(), data.size());
    e.compressed_size = e.uncompressed_size = uint32_t(data.size());
    e.data = std::move(data);
    e.replaced = true;
    return e;
}

// A small document with a preview to remove: enough to make slimming write.
Bytes small_document() {
    const Bytes root = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'C', 'D', 'R', 'T'};
    ZipArchive zip;
    zip.entries.push_back(stored("content/root.dat", root));
    zip.entries.push_back(stored("previews/page1.png", bytes_of("png bytes")));
    return zip.serialize();
}

struct TempFolder {
    std::wstring path;
    TempFolder() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        path = std::wstring(base) + L"tovrin-slim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring f = path + L"\\" + fd.cFileName;
                SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(f.c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(path.c_str());
    }
    std::wstring file(const wchar_t* name) const { return path + L"\\" + name; }
    std::vector<std::wstring> names() const {
        std::vector<std::wstring> out;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return out;
        do {
            if (fd.cFileName[0] != L'.') out.push_back(fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return out;
    }
};

// RIFF data: chunks (padded to an even length) and lists of them.
Bytes riff_chunk(std::string_view id, const Bytes& data) {
    Bytes c(id.begin(), id.end());
    for (int i = 0; i < 4; ++i) c.push_back(uint8_t(data.size() >> (8 * i)));
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() & 1) c.push_back(0);
    return c;
}
Bytes riff_list(std::string_view id, std::string_view type, const std::vector<Bytes>& children) {
    Bytes d(type.begin(), type.end());
    for (const Bytes& c : children) d.insert(d.end(), c.begin(), c.end());
    return riff_chunk(id, d);
}

void put_file(const std::wstring& path, const Bytes& b) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD w = 0;
    WriteFile(h, b.data(), DWORD(b.size()), &w, nullptr);
    CloseHandle(h);
}

Bytes get_file(const std::wstring& path) { return read_whole_file(from_wide(path)); }

}  // namespace

TEST(Win32Names, MatchCompareStringOrdinal) {
    const std::vector<std::pair<std::u16string, std::u16string>> pairs = {
        {u"content/root.dat", u"CONTENT/ROOT.DAT"},
        {u"Previews/Page1.png", u"previews/page1.PNG"},
        {u"caf\u00e9.xml", u"CAF\u00c9.XML"},
        {u"\u00ff", u"\u0178"},
        {u"\u00b5", u"\u039c"},   // micro sign: no upper-case partner here
        {u"\u03c2", u"\u03a3"},   // final sigma: none either
        {u"\u0434\u043e\u043a\u0443\u043c\u0435\u043d\u0442", u"\u0414\u041e\u041a\u0423\u041c\u0415\u041d\u0422"},
        {u"\u0451\u0436", u"\u0401\u0416"},
        {u"\u03b1\u03b2\u03c2", u"\u0391\u0392\u03a3"},
        {u"stra\u00dfe", u"STRASSE"},
        {u"i", u"\u0130"},
        {u"\u0131", u"I"},
        {u"\u017f", u"S"},
        {u"\u0101\u0148\u017e", u"\u0100\u0147\u017d"},
        {u"\u0561\u0562", u"\u0531\u0532"},
        {u"\uff41\uff5a", u"\uff21\uff3a"},
        {u"\u1e01\u1ef9", u"\u1e00\u1ef8"},
        {u"\u24d0", u"\u24b6"},
        {u"\u2170", u"\u2160"},
        {u"\u6587\u4ef6", u"\u6587\u4ef6"},
        {u"abc", u"abd"},
        {u"ab", u"abc"},
        {std::u16string(u"root.dat\0junk", 13), u"ROOT.DAT"},
    };
    for (const auto& [a, b] : pairs) {
        const int win = CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.c_str()), -1,
                                             reinterpret_cast<const wchar_t*>(b.c_str()), -1, TRUE);
        EXPECT_EQ(zip_names_equal(a, b), win == CSTR_EQUAL)
            << std::string(a.begin(), a.end()) << " / " << std::string(b.begin(), b.end());
    }
    // Every UTF-16 unit: our upper-case form must compare equal to it.
    int mismatches = 0;
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const wchar_t x = wchar_t(c), y = wchar_t(zip_fold_case(char16_t(c)));
        if (CompareStringOrdinal(&x, 1, &y, 1, TRUE) != CSTR_EQUAL && ++mismatches < 200) ADD_FAILURE() << "unit " << std::hex << c;
    }
    EXPECT_EQ(mismatches, 0);
    // And the other way: where the system's upper case of a unit compares equal to it, ours
    // must find the pair equal too.
    int missing = 0;
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const wchar_t x = wchar_t(c);
        wchar_t up[4] = {};
        if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &x, 1, up, 4, nullptr, nullptr, 0) != 1 || up[0] == x) continue;
        if (CompareStringOrdinal(&x, 1, up, 1, TRUE) != CSTR_EQUAL) continue;
        const std::u16string a(1, char16_t(c)), b(1, char16_t(up[0]));
        if (!zip_names_equal(a, b) && ++missing < 400) std::printf("missing %04x -> %04x\n", unsigned(c), unsigned(up[0]));
    }
    EXPECT_EQ(missing, 0);
}

TEST(Win32Files, BackupNameAndNeverOverwriting) {
    TempFolder dir;
    const std::wstring doc = dir.file(L"logo.cdr");
    put_file(doc, small_document());
    const SlimResult r = slim_cdr_file(from_wide(doc), SlimOptions{});
    ASSERT_TRUE(r.ok) << std::string(r.error.begin(), r.error.end());
    EXPECT_EQ(r.previews_removed, 1u);
    // <document>.<YYYYmmdd_HHMMSS>.tovrinbak
    const std::wstring backup = to_wide(r.backup_path);
    ASSERT_EQ(backup.size(), doc.size() + 1 + 15 + 10);
    EXPECT_EQ(backup.substr(0, doc.size() + 1), doc + L".");
    EXPECT_EQ(backup.substr(doc.size() + 9, 1), L"_");
    EXPECT_EQ(backup.substr(backup.size() - 10), L".tovrinbak");
    EXPECT_EQ(get_file(backup), small_document());
    EXPECT_EQ(dir.names().size(), 2u);   // no temporary file left
    // The backup is a file of its own: rewriting the document leaves it alone.
    const Bytes slimmed = get_file(doc);
    put_file(doc, bytes_of("edited in place"));
    EXPECT_EQ(get_file(backup), small_document());
    put_file(doc, slimmed);

    // Copying onto an existing backup fails and keeps it.
    put_file(doc, small_document());
    {
        const DocumentFile open = open_document(from_wide(doc));
        EXPECT_EQ(copy_to_backup(open, from_wide(doc), r.backup_path), FileProblem::Exists);
        EXPECT_EQ(get_file(backup), small_document());
        put_file(backup, bytes_of("older"));
        EXPECT_EQ(copy_to_backup(open, from_wide(doc), r.backup_path), FileProblem::Exists);
        EXPECT_EQ(get_file(backup), bytes_of("older"));
    }
    EXPECT_EQ(dir.names().size(), 2u);   // no unfinished copy left either

    // Slimming while every backup name of the next seconds is taken: the backup error, the
    // document as it was, the taken names untouched and no temporary file left.
    const std::wstring other = dir.file(L"other.cdr");
    put_file(other, small_document());
    std::vector<std::wstring> taken;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 5; ++t) {
        wchar_t stamp[32];
        std::wcsftime(stamp, 32, L"%Y%m%d_%H%M%S", std::localtime(&t));
        taken.push_back(other + L"." + stamp + L".tovrinbak");
        put_file(taken.back(), bytes_of("older"));
    }
    const SlimResult refused = slim_cdr_file(from_wide(other), SlimOptions{});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, u"Backup failed (target not writable), aborted. File not modified.");
    EXPECT_EQ(get_file(other), small_document());
    for (const auto& name : taken) EXPECT_EQ(get_file(name), bytes_of("older"));
    EXPECT_EQ(dir.names().size(), 3u + taken.size());
}

TEST(Win32Files, BackupIsACopyOfItsOwn) {
    TempFolder dir;
    const std::wstring doc = dir.file(L"doc.cdr"), backup = dir.file(L"doc.cdr.backup");
    put_file(doc, bytes_of("document"));
    {
        const DocumentFile open = open_document(from_wide(doc));
        ASSERT_TRUE(open.is_open());
        // While it is open for slimming, nobody may write it.
        HANDLE writer = CreateFileW(doc.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        ASSERT_EQ(copy_to_backup(open, from_wide(doc), from_wide(backup)), FileProblem::None);
    }
    EXPECT_EQ(get_file(backup), bytes_of("document"));
    // Replacing or rewriting the document in place leaves the backup alone.
    EXPECT_TRUE(write_file_replacing(from_wide(doc), bytes_of("new content")));
    EXPECT_EQ(get_file(backup), bytes_of("document"));
    put_file(doc, bytes_of("edited in place"));
    EXPECT_EQ(get_file(backup), bytes_of("document"));
    EXPECT_EQ(dir.names().size(), 2u);

    // A document that fails verification keeps a backup of its own.
    const std::wstring broken = dir.file(L"broken.cdr");
    ZipArchive zip;
    zip.entries.push_back(stored("mimetype", bytes_of("x")));
    zip.entries.push_back(stored("previews/page1.png", bytes_of("png bytes")));
    const Bytes content = zip.serialize();
    put_file(broken, content);
    const SlimResult r = slim_cdr_file(from_wide(broken), SlimOptions{});
    EXPECT_EQ(r.error, u"Repack verification failed: riffData.cdr not found. File not modified, backup kept.");
    put_file(broken, bytes_of("edited in place"));
    EXPECT_EQ(get_file(to_wide(r.backup_path)), content);
}

TEST(Win32Files, ReadRefusesAFileOpenForWriting) {
    TempFolder dir;
    const std::wstring doc = dir.file(L"held.cdr");
    put_file(doc, small_document());
    EXPECT_EQ(get_file(doc), small_document());
    HANDLE writer = CreateFileW(doc.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(get_file(doc).empty());
    EXPECT_EQ(analyze_cdr_file(from_wide(doc)).error,
              u"File is in use by another program (close it in CDR first). File not modified.");
    CloseHandle(writer);
    EXPECT_FALSE(get_file(doc).empty());
    // Empty files are not read either.
    put_file(dir.file(L"empty.cdr"), {});
    EXPECT_TRUE(get_file(dir.file(L"empty.cdr")).empty());
}

TEST(Win32Files, FailedWriteBackLeavesTheDocumentIntact) {
    TempFolder dir;
    const std::wstring doc = dir.file(L"open.cdr");
    const Bytes original = small_document();
    put_file(doc, original);
    // Another program has the document open without sharing delete or write access.
    HANDLE reader = CreateFileW(doc.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(write_file_replacing(from_wide(doc), bytes_of("new content")));
    // Slimming says so before it makes a backup.
    const SlimResult r = slim_cdr_file(from_wide(doc), SlimOptions{});
    CloseHandle(reader);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, u"File is in use by another program (close it in CDR first). File not modified.");
    EXPECT_TRUE(r.backup_path.empty());
    EXPECT_EQ(get_file(doc), original);
    EXPECT_EQ(dir.names().size(), 1u);   // no backup, no temporary file

    // A read-only document is not replaced, and slimming refuses it before any backup.
    SetFileAttributesW(doc.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(write_file_replacing(from_wide(doc), bytes_of("new content")));
    const SlimResult read_only = slim_cdr_file(from_wide(doc), SlimOptions{});
    EXPECT_EQ(read_only.error, u"File is read-only. File not modified.");
    SetFileAttributesW(doc.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(get_file(doc), original);
    EXPECT_EQ(dir.names().size(), 1u);

    // And when nothing is in the way the content is replaced, attributes kept.
    SetFileAttributesW(doc.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(write_file_replacing(from_wide(doc), bytes_of("new content")));
    EXPECT_EQ(get_file(doc), bytes_of("new content"));
    EXPECT_TRUE(GetFileAttributesW(doc.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(dir.names().size(), 1u);
}

TEST(Win32Files, LargeDataIsWrittenOutWhileItIsDecoded) {
    // 9 MB of stored document data in pages with views inside lists, and a preview: the new
    // archive is begun while the data is read, through the Win32 steps (patched in place,
    // flushed at the end), and holds exactly what stripping the whole data makes of it.
    uint32_t seed = 7;
    std::vector<Bytes> pages;
    for (int p = 0; p < 9; ++p) {
        std::vector<Bytes> layer;
        for (int o = 0; o < 4; ++o) {
            Bytes noise((size_t(256) << 10) + size_t(o & 1));
            for (auto& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
            layer.push_back(riff_chunk("obj ", noise));
            layer.push_back(riff_chunk("bmrk", bytes_of("view")));
        }
        pages.push_back(riff_list("LIST", "page", {riff_list("LIST", "layr", layer), riff_chunk("bmrk", bytes_of("v"))}));
    }
    const Bytes data = riff_list("RIFF", "CDRX", pages);
    ZipArchive zip;
    zip.entries.push_back(stored("content/riffData.cdr", data));
    zip.entries.push_back(stored("previews/page1.png", bytes_of("png bytes")));
    const Bytes content = zip.serialize();

    TempFolder dir;
    const std::wstring doc = dir.file(L"x5.cdr");
    put_file(doc, content);
    const EarlyWriteCounts before = early_write_counts();
    const SlimResult r = slim_cdr_file(from_wide(doc), SlimOptions{});
    ASSERT_TRUE(r.ok) << std::string(r.error.begin(), r.error.end());
    EXPECT_EQ(r.views_removed, 9u * 5u);
    EXPECT_EQ(early_write_counts().taken, before.taken + 1);
    EXPECT_EQ(early_write_counts().redone, before.redone);
    Bytes expected = data;
    ASSERT_EQ(strip_riff_chunks(expected, "bmrk"), 45);
    repair_riff_sizes(expected);
    ZipArchive after;
    ASSERT_TRUE(after.open(get_file(doc)).ok);
    EXPECT_TRUE(after.read_entry(u"content/riffData.cdr") == expected);
    EXPECT_FALSE(after.has_entry(u"previews/page1.png"));
    EXPECT_EQ(get_file(to_wide(r.backup_path)), content);
    EXPECT_EQ(dir.names().size(), 2u);   // the document and its backup
}

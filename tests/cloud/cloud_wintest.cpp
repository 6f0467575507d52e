// Win32 side of the cloud code that needs no web service: conversions against the real calls,
// the network switch in the registry, the cache file, and the actions with the switch off.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "cloud/cloud_win32.h"
#include "cloud/frames.h"
#include "cloud/json.h"
#include "cloud/network_switch_win32.h"
#include "cloud/signature_cache_win32.h"
#include "cloud/switch_value_win32.h"
#include "common/app_data_win32.h"
#include "common/report_texts.h"
#include "common/utf8.h"
#include "common/win32_text.h"
#include "diagnosis/last_capture.h"

namespace {

using namespace std::string_literals;

// Calls the platform twice, first without a buffer to learn the length, then to convert. Flags of
// 0 make malformed bytes come out as replacement characters instead of failing the call. The
// explicit length lets zero bytes through and adds no terminator; since the call rejects a length
// of 0, empty input returns early.
std::u16string real_utf8_to_wide(const std::string& bytes) {
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), out.data(), n);
    return from_wide(out);
}

// The reverse direction with the same two calls. The last two arguments must be null for CP_UTF8,
// or the call fails; a failure gives an empty string.
std::string real_wide_to_utf8(const std::u16string& text) {
    if (text.empty()) return {};
    std::wstring w = to_wide(text);
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Renders bytes for failure messages. Each takes two digits and a space, which with the terminator
// fills buf exactly; the unsigned type keeps 0xC3 from being widened to FFFFFFC3.
std::string hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// Wine replaces a sequence cut short by the end of the text together with every byte after its
// lead, so "E2 41" loses the "A". That loss is not copied; such inputs are compared separately.
bool cut_by_the_end(const std::string& s) {
    // Looks for a lead byte whose sequence would run past the end and which has a non-continuation
    // byte somewhere after it. For F0 9F 41 the lead wants 4 bytes but 3 exist, and 41 is no
    // continuation byte, so the result is true. E2 82 gives false and is still compared.
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The length a lead byte announces; 0 for ASCII, continuation bytes and values that cannot
        // start a sequence.
        size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len <= s.size()) continue;
        for (size_t j = i + 1; j < s.size(); ++j)
            if ((static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) return true;
    }
    return false;
}

TEST(Conversions, MatchThePlatformOnMalformedInput) {
    // Literals such as "\xC3" "A" are split because a hex escape would otherwise take the A as
    // another digit. No row is cut by the end in the sense of cut_by_the_end, so the table needs
    // no filter.
    const std::string cases[] = {
        "", "plain", "a\0b"s, "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF",
        "\x80", "\xBF\x80", "\xC0\x80", "\xC1\xBF", "\xC3", "\xC3" "A", "\xE2\x82", "\xE2\x82" "A", "\xE0\x80\x80",
        "\xE0\x9F\xBF", "\xED\xA0\xBD", "\xED\xA0\xBD\xED\xB8\x80", "\xED\x9F\xBF", "\xF0\x80\x80\x80",
        "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE\xFF", "\xFF",
        "\xF0\x9F\x98", "\xE2" "A\x82", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", "\xE0\x80\x41\x41",
        "\xF0\x9F\x98\xC3\xA9", "\xE2\xC3\xA9",
    };
    for (const std::string& c : cases) EXPECT_EQ(utf8_to_wide(c), real_utf8_to_wide(c)) << hex(c);
    // Cut by the end: same as the platform up to the lost characters, which are kept here.
    EXPECT_EQ(utf8_to_wide("\xF0\x9F" "A"), u"\uFFFDA");
    // Only the first character is compared, as the platform may lose the A behind it.
    EXPECT_EQ(real_utf8_to_wide("\xF0\x9F" "A").substr(0, 1), u"\uFFFD");
    EXPECT_EQ(utf8_to_wide("A\xE2" "A"), u"A\uFFFDA");

    // Random byte strings biased towards UTF-8 lead and continuation bytes.
    std::mt19937 rng(12345);
    // 8F/90 and 9F/A0 lie on the borders of the second byte allowed after the leads F4, F0, ED and
    // E0, where a converter most easily differs.
    const unsigned char pool[] = {0x41, 0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                  0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 1 to 8. The fixed seed gives the same strings on every run, so a
        // failure can be repeated.
        std::string s(size_t(rng() % 8 + 1), '\0');
        for (char& ch : s) ch = char(pool[rng() % sizeof pool]);
        if (cut_by_the_end(s)) continue;
        // ASSERT ends the test at the first difference, which keeps one fault from printing
        // thousands of lines.
        ASSERT_EQ(utf8_to_wide(s), real_utf8_to_wide(s)) << hex(s);
    }
}

TEST(Conversions, MatchThePlatformOnSurrogates) {
    // Covers a lone high half, a lone low half, a pair in the wrong order, and a stray high half
    // just before a valid pair.
    const std::u16string cases[] = {
        u"", u"A\u00e9\u20ac", u"\U0001F600", u"\xD83D", u"\xDE00", u"\xDE00\xD83D", u"x\xD83Dy", u"\xD83D\xD83D\xDE00",
        u"a\0b"s, u"\uFFFF\uFFFE",
    };
    for (const std::u16string& c : cases) EXPECT_EQ(wide_to_utf8(c), real_wide_to_utf8(c));
    std::mt19937 rng(777);
    // Values on both sides of the points where the UTF-8 length grows (7F/80, 7FF/800) and where
    // the surrogate ranges begin and end.
    const char16_t pool[] = {u'a', 0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
    for (int i = 0; i < 20000; ++i) {
        std::u16string s(size_t(rng() % 6 + 1), u'\0');
        for (char16_t& ch : s) ch = pool[rng() % (sizeof pool / sizeof pool[0])];
        ASSERT_EQ(wide_to_utf8(s), real_wide_to_utf8(s));
    }
}

// Registry values under HKCU\Software\Tovrin for one test, removed afterwards.
class NetworkSwitch : public testing::Test {
protected:
    // Starts each test as a fresh installation without the value. The result is ignored because
    // the value is often absent already.
    void SetUp() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tovrin", L"NetworkEnabled"); }
    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tovrin", L"NetworkEnabled"); }
    static std::wstring stored_text() {
        wchar_t buf[64] = {};
        // One zeroed character is held back from the size, so the text in buf stays terminated.
        DWORD size = sizeof(buf) - sizeof(wchar_t), type = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tovrin", L"NetworkEnabled", RRF_RT_ANY, &type, buf, &size) !=
            ERROR_SUCCESS)
            return L"<none>";
        return type == REG_SZ ? std::wstring(buf) : L"<type>";
    }
};

TEST_F(NetworkSwitch, OnlyTheTextZeroMeansOff) {
    EXPECT_TRUE(network_enabled()) << "no value";
    // The writes below have to bring the key back, or the final "0" could not read as off.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovrin");   // this prefix is thrown away after the run
    EXPECT_TRUE(network_enabled()) << "no key";
    set_switch_text(L"1");
    EXPECT_TRUE(network_enabled());
    // The near misses show that the text is compared exactly: no trimming, no reading as a number,
    // no words for false.
    const wchar_t* on_texts[] = {L"1", L"", L"0 ", L" 0", L"00", L"no", L"false"};
    for (const wchar_t* t : on_texts) {
        set_switch_text(t);
        EXPECT_TRUE(network_enabled()) << "text '" << from_wide(t).size() << "'";
    }
    // One hundred zeros must not be shortened to something that reads as "0".
    set_switch_text(std::wstring(100, L'0').c_str());
    EXPECT_TRUE(network_enabled()) << "over-long text";
    DWORD zero = 0;
    set_switch_value(REG_DWORD, &zero, sizeof(zero));
    EXPECT_TRUE(network_enabled()) << "REG_DWORD 0";
    // Four bytes are the "0" and its terminator, as wchar_t has two bytes here; the right text
    // under another type still means on.
    set_switch_value(REG_EXPAND_SZ, L"0", 4);
    EXPECT_TRUE(network_enabled()) << "REG_EXPAND_SZ";
    set_switch_text(L"0");
    EXPECT_FALSE(network_enabled());
    // A "0" stored without its terminator is still the text "0".
    set_switch_value(REG_SZ, L"0", 2);
    EXPECT_FALSE(network_enabled());
}

// A missing value counts as on, so the first toggle writes "0". The second writes "1" and does not
// remove the value.
TEST_F(NetworkSwitch, ToggleTwiceFromAFreshInstallation) {
    clear_report_lines();
    toggle_network(nullptr);
    EXPECT_EQ(stored_text(), L"0");
    EXPECT_FALSE(network_enabled());
    toggle_network(nullptr);
    EXPECT_EQ(stored_text(), L"1");
    EXPECT_TRUE(network_enabled());
    const std::vector<std::u16string> lines = report_texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"[Cloud] Network disabled. Signature updates and submissions stop; local features are unaffected.");
    EXPECT_EQ(lines[1], u"[Cloud] Network enabled. Signature updates and submissions resume; local features are unaffected.");
}

// Counts the calls of both answer functions. The test sets it to 0 once and then checks running
// totals.
int g_questions = 0;
bool answer_yes(const wchar_t*, const wchar_t*) {
    ++g_questions;
    return true;
}
bool answer_no(const wchar_t*, const wchar_t*) {
    ++g_questions;
    return false;
}

// Shows the order of checks in a submission: frames first, then the question, then the network
// switch. Without frames nobody is asked, and the disabled line appears only after a yes.
TEST_F(NetworkSwitch, ActionsWithTheSwitchOff) {
    set_network_enabled(false);
    clear_report_lines();
    // This is a reference to shared state, so the rules are set to the built-in four before
    // anything is checked.
    SignatureDb& db = signature_db();
    db.rules = builtin_rules();
    update_signatures_action();
    EXPECT_EQ(signature_status_text(), u"(can be enabled in settings)");
    // Both background calls return false and add no report line, unlike the action above.
    EXPECT_FALSE(background_update());
    EXPECT_FALSE(start_background_update(nullptr));

    set_submit_question(answer_yes);
    g_questions = 0;
    submit_capture_action(u"24.0", {}, kNoCategory);   // no capture yet: no question
    EXPECT_EQ(g_questions, 0);
    submit_capture_action(u"24.0", {frame(u"m", u"f")}, kCategoryFont);
    EXPECT_EQ(g_questions, 1);
    set_submit_question(answer_no);
    submit_capture_action(u"24.0", {frame(u"m", u"f")}, kCategoryFont);   // declined: no line
    EXPECT_EQ(g_questions, 2);
    // Command 510 reads the last capture: none yet, then one.
    set_submit_question(answer_yes);
    reset_last_capture();
    submit_action();
    EXPECT_EQ(g_questions, 2);
    set_last_capture({frame(u"m", u"f")}, kCategoryFont, u"24.0");
    submit_action();
    EXPECT_EQ(g_questions, 3);
    // The capture and the question function outlive this test, so both are cleared for the tests
    // that follow.
    reset_last_capture();
    set_submit_question(nullptr);

    // The update gives the first two lines. The five submissions give four, since the declined one
    // leaves none.
    const std::vector<std::u16string> expected = {
        u"[Cloud] Updating signatures...",
        u"[Cloud] Network disabled (can be enabled in settings)",
        u"[Submit] No capture data yet. Use 'Capture Now' first; submit when no signature matched.",
        u"[Submit] Network disabled, cannot submit",
        u"[Submit] No capture data yet. Use 'Capture Now' first; submit when no signature matched.",
        u"[Submit] Network disabled, cannot submit",
    };
    EXPECT_EQ(report_texts(), expected);
    EXPECT_EQ(db.rules.size(), 4u);
}

class CacheFile : public testing::Test {
protected:
    // The file goes first because RemoveDirectoryW removes only an empty folder. With the folder
    // gone, the first write has to create it.
    void SetUp() override {
        path = signature_cache_path();
        DeleteFileW(to_wide(path).c_str());
        RemoveDirectoryW(to_wide(app_data_dir()).c_str());
    }
    void TearDown() override { DeleteFileW(to_wide(path).c_str()); }
    std::u16string path;
};

TEST_F(CacheFile, PathIsBelowAppData) {
    std::u16string dir = app_data_dir();
    // "\Tovrin" has 7 characters; on a shorter path size() - 7 would wrap around and substr would
    // throw.
    ASSERT_GT(dir.size(), 7u);
    EXPECT_EQ(dir.substr(dir.size() - 7), u"\\Tovrin");
    EXPECT_EQ(path, dir + u"\\signatures.cache.json");
    EXPECT_NE(dir.find(u"AppData\\Roaming"), std::u16string::npos);
}

TEST_F(CacheFile, WriteCreatesTheFolderAndReadsBackExactly) {
    // A zero byte and 0xFF show that the bytes pass through without text conversion or a stop at
    // the terminator.
    std::string bytes = "{\"rules\":[]}\0\xff"s;
    ASSERT_TRUE(write_cache_file(path, bytes));
    EXPECT_EQ(read_file_bytes(path), bytes);
    ASSERT_TRUE(write_cache_file(path, "x"));   // truncated, not appended
    EXPECT_EQ(read_file_bytes(path), "x");
    // A reader while a writer holds the file sees no cache; a second writer fails.
    HANDLE writer = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_file_bytes(path), "");
    EXPECT_FALSE(write_cache_file(path, "y"));
    CloseHandle(writer);
    EXPECT_EQ(read_file_bytes(path), "x");
}

// The cache is replaced as a whole: a write that cannot finish leaves the previous cache, and
// no temporary file of it stays behind either way.
TEST_F(CacheFile, ReplacedAsAWhole) {
    const std::string good = R"({"version":5,"rules":[{"id":"a","title":"A"}]})";
    ASSERT_TRUE(write_cache_file(path, good));
    // Counts files named like the cache plus ".tmp" and anything after it. FindFirstFileW already
    // delivers the first match, hence the count before the first FindNextFileW.
    const auto leftovers = [this] {
        int n = 0;
        WIN32_FIND_DATAW data{};
        HANDLE find = FindFirstFileW((to_wide(path) + L".tmp*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do ++n;
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        return n;
    };
    // Another program holds the file without sharing: the new bytes cannot take its place.
    HANDLE holder = CreateFileW(to_wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The new bytes are an unfinished document, so a partial replacement would show in the
    // comparison with good.
    EXPECT_FALSE(write_cache_file(path, "{\"rules\":"));
    CloseHandle(holder);
    EXPECT_EQ(read_file_bytes(path), good);
    EXPECT_EQ(leftovers(), 0);
    // A temporary name already taken (a leftover of a run that ended mid-write) is passed over.
    const std::wstring stale = to_wide(path) + L".tmp0";
    // CREATE_NEW fails if the name exists, so this also confirms that the steps above left no such
    // file.
    HANDLE f = CreateFileW(stale.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    EXPECT_TRUE(write_cache_file(path, "new"));
    EXPECT_EQ(read_file_bytes(path), "new");
    EXPECT_EQ(leftovers(), 1) << "only the stale one";
    // TearDown deletes only the cache file; left here, this one would make CREATE_NEW fail on the
    // next run.
    DeleteFileW(stale.c_str());
}

TEST_F(CacheFile, SizeLimits) {
    EXPECT_EQ(read_file_bytes(path), "") << "absent";
    ASSERT_TRUE(write_cache_file(path, ""));
    EXPECT_EQ(read_file_bytes(path), "") << "0 bytes";
    // 2 * 1024 * 1024 bytes, the largest size that is still read.
    std::string limit(2097152, ' ');
    ASSERT_TRUE(write_cache_file(path, limit));
    EXPECT_EQ(read_file_bytes(path).size(), 2097152u);
    // The limit applies to reading: writing 2097153 bytes succeeds, but they read back as "", just
    // like an absent or empty file.
    ASSERT_TRUE(write_cache_file(path, limit + " "));
    EXPECT_EQ(read_file_bytes(path), "") << "one byte over";
}

TEST_F(CacheFile, StartUpLoad) {
    SignatureDb db;
    db.rules = builtin_rules();
    // SetUp removed the cache file, so the four built-in rules remain in use.
    SignatureLoadResult r = load_signature_cache(db);
    EXPECT_EQ(signature_load_line(r), u"[Signatures] Using built-in base signature database (4 rules)");
    ASSERT_TRUE(write_cache_file(path, R"({"version":3,"rules":[{"id":"x","title":"T"}]})"));
    // The same db is used throughout, so rules add up: 4 built-in and "x" make 5, and "big" makes
    // 6 below.
    r = load_signature_cache(db);
    EXPECT_EQ(signature_load_line(r), u"[Signatures] Loaded locally cached signature database (5 rules)");
    EXPECT_EQ(r.version, 3);
    // A cache of exactly 2 MiB is a valid document when padded inside.
    std::string doc = R"({"version":4,"rules":[{"id":"big","title":"T"}])";
    // The spaces go before the closing brace, and the 1 subtracted leaves room for it, so the file
    // has exactly 2097152 bytes.
    doc += std::string(2097152 - doc.size() - 1, ' ') + "}";
    ASSERT_TRUE(write_cache_file(path, doc));
    r = load_signature_cache(db);
    EXPECT_EQ(r.version, 4);
    EXPECT_EQ(r.rule_count, 6);
}

}  // namespace

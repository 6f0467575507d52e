/*
 * Checks the rules for a folder of dump files: how names are written and parsed, which files go
 * before a new dump is written, how much free space is needed, and how the report lines read. The
 * functions take plain names and byte counts, so the tests need no disk. Most rotation cases build
 * their names with name_at(), whose number alone sets the age.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "diagnosis/dump_folder.h"

namespace {

// Pads the number to six digits, so 5 gives CorelDRW_4242_20240303_000005.dmp. The padding keeps
// text order and age order the same.
std::u16string name_at(int second, uint32_t pid = 4242) {
    std::u16string s = u16_decimal_unsigned(uint64_t(second));
    while (s.size() < 6) s = u"0" + s;
    return dump_file_name(pid, u"20240303_" + s);
}

TEST(DumpName, WrittenAndRecognised) {
    EXPECT_EQ(dump_file_name(1234, u"20240303_140509"), u"CorelDRW_1234_20240303_140509.dmp");
    EXPECT_EQ(dump_temp_name(u"CorelDRW_1234_20240303_140509.dmp"), u"CorelDRW_1234_20240303_140509.dmp.tmp");

    DumpName n;
    ASSERT_TRUE(parse_dump_name(u"CorelDRW_1234_20240303_140509.dmp", n));
    EXPECT_EQ(n.pid, 1234u);
    EXPECT_EQ(n.timestamp, u"20240303_140509");
    EXPECT_TRUE(n.complete);
    // The largest process id that fits 32 bits; one more is refused in the list below, not wrapped
    // to 0.
    ASSERT_TRUE(parse_dump_name(u"CorelDRW_4294967295_20240303_140509.dmp.tmp", n));
    EXPECT_EQ(n.pid, 4294967295u);
    EXPECT_FALSE(n.complete);

    for (const char16_t* other : {u"CorelDRW_4294967296_20240303_140509.dmp", u"CorelDRW__20240303_140509.dmp",
                                  u"CorelDRW_12_2024033_140509.dmp", u"CorelDRW_12_20240303-140509.dmp",
                                  u"CorelDRW_12_20240303_14050x.dmp", u"CorelDRW_12_20240303_140509.dmp.bak",
                                  u"CorelDRW_12_20240303_140509.DMP", u"coreldrw_12_20240303_140509.dmp",
                                  u"CorelDRW_1x_20240303_140509.dmp", u"my notes.txt", u"CorelDRW_.dmp", u".tmp", u""})
        EXPECT_FALSE(parse_dump_name(other, n)) << u16_to_ascii(other);
}

TEST(DumpRotation, TheNewDumpMakesAtMostTen) {
    std::vector<std::u16string> folder;
    // Numbers 20 down to 12, newest first.
    for (int i = 0; i < 9; ++i) folder.push_back(name_at(20 - i));
    folder.push_back(u"notes.txt");   // the user's: never removed, never counted
    EXPECT_TRUE(dumps_to_remove(folder).empty()) << "nine plus the new one are ten";

    // The tenth dump and the oldest. With the new one there would be eleven, so one has to go.
    folder.push_back(name_at(5));
    EXPECT_EQ(dumps_to_remove(folder), std::vector<std::u16string>{name_at(5)});

    // Eleven left by an older rule or by hand: the three oldest go. Oldest is told by the name,
    // not by the order of the listing; equal times by the process id.
    std::vector<std::u16string> many;
    // Numbers 50 down to 40, and with the 30 added next twelve dumps; three must go to leave nine.
    for (int i = 0; i < 11; ++i) many.push_back(name_at(50 - i));
    many.push_back(name_at(30, 7));
    // Leaves 50, 49, 48, then 30, 40, 41 and upwards, so the listing is sorted neither way.
    std::reverse(many.begin() + 3, many.end());
    std::vector<std::u16string> removed = dumps_to_remove(many);
    EXPECT_EQ(removed, (std::vector<std::u16string>{name_at(30, 7), name_at(40), name_at(41)}));
}

TEST(DumpRotation, UnfinishedWritesAreRemovedAndNotCounted) {
    std::vector<std::u16string> folder = {dump_temp_name(name_at(1)), name_at(2), dump_temp_name(name_at(3))};
    EXPECT_EQ(dumps_to_remove(folder), (std::vector<std::u16string>{dump_temp_name(name_at(1)), dump_temp_name(name_at(3))}));
    // Eight more join name_at(2), which makes nine complete dumps.
    for (int i = 10; i < 18; ++i) folder.push_back(name_at(i));
    EXPECT_EQ(dumps_to_remove(folder).size(), 2u) << "nine complete ones: only the temporaries go";
    folder.push_back(name_at(30));
    // Now ten are complete, so the oldest goes too, listed after the temporaries.
    EXPECT_EQ(dumps_to_remove(folder).back(), name_at(2));
}

TEST(DumpSpace, AtLeastOneGibibyteFree) {
    EXPECT_FALSE(enough_space_for_dump(0));
    // One byte short of the limit is refused; the limit itself is enough.
    EXPECT_FALSE(enough_space_for_dump((uint64_t(1) << 30) - 1));
    EXPECT_TRUE(enough_space_for_dump(uint64_t(1) << 30));
    EXPECT_EQ(dump_low_space_line(u"C:\\Users\\ann\\AppData\\Local\\Tovrin\\dumps", 512ull << 20),
              u"[Dump] Failed: only 512.0 MB free on the disk of C:\\Users\\ann\\AppData\\Local\\Tovrin\\dumps; "
              u"a dump is written only with at least 1.0 GB free");
}

TEST(DumpLines, SizesAndTexts) {
    struct Case {
        uint64_t bytes;
        std::u16string text;
    };
    // Halves round up: 1535 bytes are 1.499 KB and read 1 KB, 1536 read 2 KB. A value that would
    // round to 1024 moves to the next unit, so 1'048'064 bytes (1023.5 KB) read 1.0 MB. The
    // largest value must not overflow while being rounded.
    const Case cases[] = {
        {0, u"0 bytes"},           {1023, u"1023 bytes"},          {1024, u"1 KB"},
        {1535, u"1 KB"},           {1536, u"2 KB"},                {421'888, u"412 KB"},
        {1'048'063, u"1023 KB"},   {1'048'064, u"1.0 MB"},         {3'250'586, u"3.1 MB"},
        {1'073'689'395, u"1023.9 MB"}, {1'073'689'396, u"1.0 GB"}, {1'288'490'189, u"1.2 GB"},
        {UINT64_MAX, u"17179869184.0 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(dump_saved_line(u"C:\\d\\CorelDRW_1_20240303_140509.dmp", 421'888),
              u"[Dump] Saved C:\\d\\CorelDRW_1_20240303_140509.dmp (412 KB)");
    EXPECT_EQ(dump_failed_line(u"the process has exited"), u"[Dump] Failed: the process has exited");
}

}  // namespace

// The status text of an action's progress in every language, and the mailbox that takes the
// newest progress from the action thread to the window.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/progress_status.h"
#include "i18n/strings.h"
#include "i18n/translations.h"

namespace {

struct ProgressStatus : testing::Test {
    void SetUp() override {
        load_language_tables();
        set_current_language(kEnglish);
    }
    void TearDown() override { set_current_language(kEnglish); }
};

}  // namespace

TEST_F(ProgressStatus, EnglishTextOfEveryKind) {
    struct Case {
        Progress progress;
        std::u16string text;
    };
    const Case cases[] = {
        {{ProgressKind::SlimFile, 2, 5, u"Logo final.cdr", 40}, u"Slimming file 2 of 5: Logo final.cdr (40%)"},
        {{ProgressKind::CleanupFolders, 3}, u"Cleaning caches: 3 folder(s) moved so far"},
        {{ProgressKind::LoadingSymbols}, u"Capturing the stack: loading symbols…"},
        {{ProgressKind::ContactingService, 0, 0, u"", 0, 12}, u"Contacting the signature service (12 s)…"},
        {{ProgressKind::None}, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_status_text(c.progress, false), c.text);
    // Once a stop is asked for, that is what the status says, whatever the last progress was.
    for (const Case& c : cases) EXPECT_EQ(progress_status_text(c.progress, true), u"Stopping at the next safe point…");
}

TEST_F(ProgressStatus, FileNamesAreShownAsTheyAre) {
    // A name that looks like a mark is not filled in again, and a brace alone stays.
    const Progress p{ProgressKind::SlimFile, 1, 1, u"{percent} {n} {.cdr", 7};
    EXPECT_EQ(progress_status_text(p, false), u"Slimming file 1 of 1: {percent} {n} {.cdr (7%)");
    set_current_language(kSimplifiedChinese);
    EXPECT_EQ(progress_status_text({ProgressKind::SlimFile, 1, 3, u"图纸.cdr", 0}, false), u"正在瘦身第 1/3 个文件: 图纸.cdr (0%)");
}

TEST_F(ProgressStatus, EveryLanguageKeepsTheMarksOfItsTexts) {
    struct Key {
        const char* key;
        std::vector<std::u16string> marks;
    };
    const Key keys[] = {{"progress_slim", {u"{i}", u"{n}", u"{name}", u"{percent}"}},
                        {"progress_cleanup", {u"{i}"}},
                        {"progress_update", {u"{seconds}"}},
                        {"progress_symbols", {}},
                        {"progress_stopping", {}},
                        {"status_busy", {}}};
    for (int32_t lang = 0; lang < kLanguageCount; ++lang) {
        for (const Key& k : keys) {
            const std::u16string& text = lookup_text(lang, k.key);
            size_t marks = 0;
            for (char16_t c : text) marks += c == u'{';
            EXPECT_EQ(marks, k.marks.size()) << lang << " " << k.key;
            for (const std::u16string& mark : k.marks)
                EXPECT_NE(text.find(mark), std::u16string::npos) << lang << " " << k.key << " lacks a mark";
        }
    }
}

TEST(ProgressMailbox, TheNewestWinsAndWaitsTickFromTheirStart) {
    ProgressMailbox box;
    EXPECT_FALSE(box.newest(0));
    // Many reports between two frames: the window sees only the last.
    for (uint32_t i = 1; i <= 50; ++i) box.put({ProgressKind::SlimFile, i, 50, u"f.cdr"}, 1000 + i);
    ASSERT_TRUE(box.newest(1100));
    EXPECT_EQ(box.newest(1100)->index, 50u);
    // A wait counts its seconds from its first report; reporting it again does not restart them.
    box.put({ProgressKind::ContactingService}, 2000);
    EXPECT_EQ(box.newest(2999)->seconds, 0u);
    box.put({ProgressKind::ContactingService}, 2500);
    EXPECT_EQ(box.newest(3000)->seconds, 1u);
    EXPECT_EQ(box.newest(14700)->seconds, 12u);
    EXPECT_EQ(box.newest(1000)->seconds, 0u);   // a clock read before the report: no negative seconds
    // Another kind starts afresh; after clear there is nothing.
    box.put({ProgressKind::CleanupFolders, 2}, 15000);
    EXPECT_EQ(box.newest(16000)->seconds, 0u);
    box.put({ProgressKind::ContactingService}, 20000);
    EXPECT_EQ(box.newest(21000)->seconds, 1u);
    box.clear();
    EXPECT_FALSE(box.newest(21000));
}

TEST(ProgressMailbox, OneThreadPutsWhileAnotherTakes) {
    ProgressMailbox box;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 1; i <= 20000; ++i) box.put({ProgressKind::SlimFile, i, 20000, u"name of some length.cdr"}, i);
        done = true;
    });
    uint32_t last = 0;
    while (!done) {
        if (const auto p = box.newest(0)) {
            EXPECT_GE(p->index, last);   // never an older one after a newer one
            EXPECT_EQ(p->name, u"name of some length.cdr");
            last = p->index;
        }
    }
    writer.join();
    EXPECT_EQ(box.newest(0)->index, 20000u);
}

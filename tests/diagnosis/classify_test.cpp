/*
 * Checks the rules that turn a call stack into a hang category, using hand-built frames, so no
 * hung process is needed. The table runs whole stacks through classify_stack and compares
 * category, label and blamed frame; the later tests take the pieces apart: the category of one
 * module, the stem of its name, the test for system frames and the substring searches. Stacks are
 * listed innermost frame first. The system-folder checks replace the company lookup with a
 * function that answers from a global and records each path, so these globals must be set before
 * each check that relies on them.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "diagnosis/classify.h"
#include "diagnosis/frames.h"

namespace {

// Typical Wine spellings of the waits a hung thread sits in.
StackFrame nt_wait() { return frame(u"ntdll", u"NtWaitForMultipleObjects"); }
StackFrame kb_wait() { return frame(u"kernelbase", u"WaitForMultipleObjectsEx"); }

struct ClassifyCase {
    const char* name;
    std::vector<StackFrame> frames;
    HangCategory category;
    // Must be a valid index into frames, so an empty stack cannot be a row here and has its own
    // test.
    size_t blame;          // index of the expected blame frame
    // Compared exactly, with the case the module name had: WINSPOOL.DRV is matched by its
    // lower-case stem but reported as written.
    std::u16string label;
};

TEST(ClassifyStack, Table) {
    // Two kinds of outcome are covered. With ntdll, myplug.cpg, crlcore, frame 0 is skipped as a
    // system wait and frame 1 decides, so crlcore further out has no say. When every frame is a
    // system frame, the symbols decide instead: drawGLYPHrun at index 2 gives the font category,
    // and if no symbol matches, the blame falls on frame 0.
    const ClassifyCase cases[] = {
        {"print module decides at once, even while waiting",
         {frame(u"winspool", u"ZwWaitForSingleObject"), frame(u"acmeutil")}, kCategoryPrint, 0, u"winspool"},
        {"winspool.drv has the stem winspool",
         {frame(u"WINSPOOL.DRV", u"WaitForSingleObject"), frame(u"crlcore")}, kCategoryPrint, 0, u"WINSPOOL.DRV"},
        {"system wait skipped, then the plug-in",
         {frame(u"ntdll", u"ZwWaitForSingleObject"), frame(u"myplug.cpg", u"PlugHangWait"), frame(u"crlcore")},
         kCategoryPlugin, 1, u"myplug.cpg"},
        {"plug-in known only by its image path",
         {nt_wait(), frame(u"myplug", u"PlugHangWait", u"C:\\Program Files\\Corel\\Plugins\\MyPlug.CPG")},
         kCategoryPlugin, 1, u"myplug"},
        {"CorelDRAW frame waiting in GetMessage is skipped",
         {frame(u"crlcore.dll", u"CrlGetMessageLoop"), frame(u"acmeutil.dll", u"AcmeHangWait")},
         kCategoryThirdParty, 1, u"acmeutil.dll"},
        {"frame outside every module is third-party with no label",
         {frame(u""), nt_wait()}, kCategoryThirdParty, 0, u""},
        {"label falls back to the image path",
         {nt_wait(), frame(u"", u"", u"C:\\Tools\\hook.dll")}, kCategoryThirdParty, 1, u"C:\\Tools\\hook.dll"},
        {"only system frames, a Glyph symbol deeper in",
         {nt_wait(), kb_wait(), frame(u"user32", u"drawGLYPHrun"), frame(u"ntdll", u"RtlUserThreadStart")},
         kCategoryFont, 2, u"Font subsystem (system)"},
        {"only system frames, a spool symbol before a font module trace",
         {nt_wait(), frame(u"kernel32", u"SpoolerWait"), frame(u"user32", u"FontCallback")},
         kCategoryPrint, 1, u"Print subsystem (system)"},
        {"print wins over font in the same frame",
         {nt_wait(), frame(u"gdi32", u"PrintFontList")}, kCategoryPrint, 1, u"Print subsystem (system)"},
        {"only system waits",
         {nt_wait(), kb_wait(), frame(u"kernelbase", u"WaitForSingleObject"), frame(u"KERNEL32.DLL", u"")},
         kCategorySystemOnly, 0, u"System-level wait (submit to analyze further)"},
        {"crl prefix is CorelDRAW", {nt_wait(), frame(u"crlcore")}, kCategoryCdrCore, 1, u"crlcore"},
        {"crl further in is third-party", {nt_wait(), frame(u"mycrl.dll")}, kCategoryThirdParty, 1, u"mycrl.dll"},
        {"corel anywhere is CorelDRAW", {frame(u"coreldrw")}, kCategoryCdrCore, 0, u"coreldrw"},
        {"fontsubx has the stem fontsubx, a font substring", {frame(u"fontsubx.dll")}, kCategoryFont, 0,
         u"fontsubx.dll"},
        {"dwrite is font", {nt_wait(), frame(u"DWrite.dll")}, kCategoryFont, 1, u"DWrite.dll"},
        {"crlfnt inside a name is font, before the crl prefix", {frame(u"crlfnt120")}, kCategoryFont, 0,
         u"crlfnt120"},
        {"print-named module", {nt_wait(), kb_wait(), frame(u"fakeprint", u"PrintHangWait")}, kCategoryPrint, 2,
         u"fakeprint"},
        {"localspl exact stem", {frame(u"localspl.dll")}, kCategoryPrint, 0, u"localspl.dll"},
    };
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Classification got = classify_stack(c.frames);
        EXPECT_EQ(got.category, c.category);
        EXPECT_EQ(got.label, c.label);
        // Guards the indexing below: a row with a wrong index ends the test here instead of
        // reading past the vector.
        ASSERT_LT(c.blame, c.frames.size());
        // The frame is recognised by its three texts, so two identical frames in one row could not
        // be told apart.
        EXPECT_EQ(got.blame_frame.module_name, c.frames[c.blame].module_name);
        EXPECT_EQ(got.blame_frame.symbol, c.frames[c.blame].symbol);
        EXPECT_EQ(got.blame_frame.image_path, c.frames[c.blame].image_path);
    }
}

// With no frame to blame, the result carries a default frame: empty names and address 0.
TEST(ClassifyStack, EmptyStackIsUnclassified) {
    Classification got = classify_stack({});
    EXPECT_EQ(got.category, kCategoryUnclassified);
    EXPECT_TRUE(got.label.empty());
    EXPECT_TRUE(got.blame_frame.module_name.empty());
    EXPECT_EQ(got.blame_frame.address, 0u);
}

TEST(ModuleCategory, NamesAndStems) {
    struct Case {
        std::u16string module;
        std::u16string image;
        HangCategory category;
    };
    // The plug-in ending needs its dot: ".cpg" alone counts, "cpg" does not. Print stems match
    // whole, while the crl prefix matches CRLBASE.DLL whatever its case.
    const Case cases[] = {
        {u"MyPlug.CPG", u"", kCategoryPlugin},
        {u"x", u"C:\\p\\x.cpg", kCategoryPlugin},
        {u".cpg", u"", kCategoryPlugin},
        {u"cpg", u"", kCategoryThirdParty},
        {u"spoolss", u"", kCategoryPrint},
        {u"win32spl.dll", u"", kCategoryPrint},
        {u"spoolssx", u"", kCategoryThirdParty},   // exact stems only, and no "print" in it
        {u"ftlib.dll", u"", kCategoryFont},
        {u"fontsub.dll", u"", kCategoryFont},
        {u"CRLBASE.DLL", u"", kCategoryCdrCore},
        {u"", u"", kCategoryThirdParty},
        // The image path plays no part apart from the plug-in test.
        {u"acme", u"C:\\Corel\\print\\font\\acme.dll", kCategoryThirdParty},
    };
    for (const Case& c : cases) {
        StackFrame f = frame(c.module, u"", c.image);
        // Copying the code units one by one into a narrow string is enough for the message, as the
        // module names in the table are ASCII.
        EXPECT_EQ(module_category(f), c.category) << std::string(c.module.begin(), c.module.end());
    }
}

// One ending is removed and the rest lower-cased: a.b.exe becomes a.b. The .cpg ending stays in
// the stem, and a bare "dll" without a dot is a name, not an ending.
TEST(ModuleStem, StripsOnlyKnownEndings) {
    EXPECT_EQ(module_stem(frame(u"Foo.DLL")), u"foo");
    EXPECT_EQ(module_stem(frame(u"Spool.Drv")), u"spool");
    EXPECT_EQ(module_stem(frame(u"a.b.exe")), u"a.b");
    EXPECT_EQ(module_stem(frame(u"myplug.cpg")), u"myplug.cpg");
    EXPECT_EQ(module_stem(frame(u".dll")), u"");
    EXPECT_EQ(module_stem(frame(u"dll")), u"dll");
}

// Records which paths the company lookup was asked about.
std::vector<std::u16string> g_company_queries;
std::u16string g_company;
// Stands in for the real version lookup. It gives the same answer for every path, so a differing
// result must come from the path checks or from g_company.
std::u16string company_of(const std::u16string& path) {
    g_company_queries.push_back(path);
    return g_company;
}

TEST(IsSystemFrame, WaitsModulesAndSystemFolderFiles) {
    // The wait name is found inside a longer symbol and in another case, and it makes the frame a
    // system frame even in a foreign module.
    EXPECT_TRUE(is_system_frame(frame(u"acme", u"acme_msgwaitformultipleobjectsex")));
    EXPECT_TRUE(is_system_frame(frame(u"crlcore", u"NtUserGetMessage")));
    EXPECT_TRUE(is_system_frame(frame(u"Kernel32.DLL")));
    EXPECT_TRUE(is_system_frame(frame(u"win32u")));
    EXPECT_FALSE(is_system_frame(frame(u"ntdll.so")));   // no stripped ending, so no stem match
    EXPECT_FALSE(is_system_frame(frame(u"")));
    EXPECT_FALSE(is_system_frame(frame(u"acme", u"Sleep")));   // Sleep alone is not one of the waits

    SystemFileFacts facts;
    facts.system_directory = u"C:\\windows\\system32";
    facts.company_name = company_of;
    // Spelled in another case than system_directory, so the folder comparison has to ignore case.
    StackFrame in_system = frame(u"dbgeng", u"", u"C:\\Windows\\SYSTEM32\\dbgeng.dll");

    // Emptied so that the count of 1 below belongs to this one call.
    g_company_queries.clear();
    g_company = u"Microsoft Corporation";
    EXPECT_TRUE(is_system_frame(in_system, facts));
    EXPECT_EQ(g_company_queries.size(), 1u);
    g_company = u"microsoft corporation";   // case-sensitive
    EXPECT_FALSE(is_system_frame(in_system, facts));
    g_company = u"";
    EXPECT_FALSE(is_system_frame(in_system, facts));

    // Outside the system folder the file is not even looked at.
    g_company_queries.clear();
    // The accepted company is back in place, so only the path can make the next two checks fail.
    // The second path is a parent of the system folder, shorter than the folder itself.
    g_company = u"Microsoft Corporation";
    EXPECT_FALSE(is_system_frame(frame(u"dbgeng", u"", u"C:\\Tools\\dbgeng.dll"), facts));
    EXPECT_FALSE(is_system_frame(frame(u"dbgeng", u"", u"C:\\windows"), facts));
    EXPECT_TRUE(g_company_queries.empty());
    // Without the facts (the default) the test fails.
    EXPECT_FALSE(is_system_frame(in_system));
    // An empty folder must not count as a prefix of every path; the company would still match
    // here.
    facts.system_directory.clear();
    EXPECT_FALSE(is_system_frame(in_system, facts));

    // In a stack, a Microsoft file in the system folder is skipped like a wait.
    Classification c = classify_stack({in_system, frame(u"crlcore")}, SystemFileFacts{u"C:\\windows\\system32", company_of});
    // Frame 0 is skipped and crlcore at index 1 decides. The call builds its own facts because the
    // folder in the shared ones was cleared above.
    EXPECT_EQ(c.category, kCategoryCdrCore);
    EXPECT_EQ(c.label, u"crlcore");
}

// The module search also covers the image path: "spool" occurs only in the folder name. "print"
// occurs only in the symbol, so the module search must miss it.
TEST(FrameContains, ModuleImageAndSymbol) {
    StackFrame f = frame(u"Acme", u"DoPrintJob", u"C:\\Spool\\acme.dll");
    EXPECT_TRUE(frame_module_contains(f, u"ACME"));
    EXPECT_TRUE(frame_module_contains(f, u"spool"));
    EXPECT_FALSE(frame_module_contains(f, u"print"));
    EXPECT_TRUE(frame_symbol_contains(f, u"print"));
    // An empty search text is found in any symbol, whereas an empty symbol contains no letter.
    EXPECT_TRUE(frame_symbol_contains(f, u""));
    EXPECT_FALSE(frame_symbol_contains(frame(u""), u"x"));
    // Only ASCII letters fold: Ä and ä stay different.
    EXPECT_FALSE(contains_ignoring_case(u"\u00C4bc", u"\u00E4b"));
    EXPECT_EQ(ascii_lower(u"AbC\u00C4"), u"abc\u00C4");
}

}  // namespace

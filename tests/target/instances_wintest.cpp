// Instance discovery against real processes: the fake CorelDRAW and its variants.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win32_text.h"
#include "target/fake_target_win32.h"
#include "target/instances_win32.h"

namespace {

// The result points into the given list, so the list must outlive it and stay unchanged. Callers
// keep the list in a local variable for that reason. Null means the pid is not listed.
const CdrInstance* find_pid(const std::vector<CdrInstance>& list, uint32_t pid) {
    for (const CdrInstance& i : list)
        if (i.pid == pid) return &i;
    return nullptr;
}

std::wstring wide(const std::u16string& s) { return to_wide(s); }

// A copy of the fake target under another image name, in a folder of its own.
struct RenamedCopy {
    std::wstring dir;
    std::wstring exe;
    std::vector<std::wstring> files;
    // The files go first because RemoveDirectoryW removes only an empty folder. Windows does not
    // delete the image of a running process, so the processes started from the copy must have
    // ended by now.
    ~RenamedCopy() {
        for (const std::wstring& f : files) DeleteFileW(f.c_str());
        if (!dir.empty()) RemoveDirectoryW(dir.c_str());
    }
};

// Each file is recorded right after its copy succeeds, so when this returns false the destructor
// still removes what was made so far. The process id in the folder name keeps test processes
// running side by side apart.
bool make_renamed_copy(RenamedCopy& copy, const std::wstring& image_name) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    copy.dir = std::wstring(temp) + L"tovrin_renamed_" + std::to_wstring(GetCurrentProcessId());
    // The result is not checked: a folder left from before will do, and one that could not be
    // created shows up as a failed first copy.
    CreateDirectoryW(copy.dir.c_str(), nullptr);
    const std::wstring src = fake_cdr_dir();
    for (const wchar_t* dll : {L"myplug.cpg", L"fakeprint.dll", L"fakefont.dll", L"crlcore.dll", L"acmeutil.dll"}) {
        std::wstring to = copy.dir + L"\\" + dll;
        // FALSE allows overwriting, so a file left behind in the folder does not make the copy
        // fail.
        if (!CopyFileW((src + L"\\" + dll).c_str(), to.c_str(), FALSE)) return false;
        copy.files.push_back(to);
    }
    copy.exe = copy.dir + L"\\" + image_name;
    if (!CopyFileW((src + L"\\CorelDRW.exe").c_str(), copy.exe.c_str(), FALSE)) return false;
    copy.files.push_back(copy.exe);
    return true;
}

// The instance list and the selected index are shared by the whole test program, so they are reset
// both before and after each test. A fatal failure in SetUp keeps the test body from running.
class Instances : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fake_cdr_dir().empty()) << "TOVRIN_BUILD_DIR is not set";
        instance_list().clear();
        selected_instance_index() = -1;
    }
    void TearDown() override {
        instance_list().clear();
        selected_instance_index() = -1;
    }
};

TEST_F(Instances, NoCorelDrawGivesAnEmptyListAndNoSelection) {
    EXPECT_TRUE(enumerate_instances().empty());
    // An index left over from a longer list: the refresh must take it back to -1 when no row
    // remains.
    selected_instance_index() = 2;
    refresh_instances();
    EXPECT_TRUE(instance_list().empty());
    EXPECT_EQ(selected_instance_index(), -1);
}

TEST_F(Instances, ListsARunningTargetWithItsWindowPathAndVersion) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t));
    std::vector<CdrInstance> list = enumerate_instances();
    ASSERT_EQ(list.size(), 1u);
    const CdrInstance& i = list[0];
    EXPECT_EQ(i.pid, t.pid);
    EXPECT_EQ(i.main_thread_id, t.thread_id);
    ASSERT_NE(i.instance_window, nullptr);
    HWND w = static_cast<HWND>(i.instance_window);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    EXPECT_STREQ(cls, L"FakeCorelDrawMain");
    // Asks Windows directly who owns the window, so the listed pid and thread id are checked
    // against a second source besides the FakeTarget.
    DWORD owner_pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(w, &owner_pid), i.main_thread_id);
    EXPECT_EQ(owner_pid, t.pid);
    // Compared without regard to letter case, since the same Windows path can be reported in
    // different spellings.
    EXPECT_EQ(_wcsicmp(wide(i.exe_path).c_str(), fake_cdr_exe().c_str()), 0) << wide(i.exe_path);
    EXPECT_EQ(i.version, u"24.5.0.686");
}

TEST_F(Instances, ImageNameMatchesInAnyLetterCase) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t, L"", L"case"));
    std::vector<CdrInstance> list = enumerate_instances();
    const CdrInstance* i = find_pid(list, t.pid);
    ASSERT_NE(i, nullptr);
    // This search does respect letter case, which proves that the process found really runs under
    // the differently spelled image name.
    EXPECT_NE(wide(i->exe_path).find(L"corelDRW.EXE"), std::wstring::npos) << wide(i->exe_path);
    EXPECT_EQ(i->version, u"24.5.0.686");
}

TEST_F(Instances, WithoutAVersionResourceTheVersionIsEmpty) {
    FakeTarget t;
    ASSERT_TRUE(launch_fake_target(t, L"", L"nover"));
    std::vector<CdrInstance> list = enumerate_instances();
    const CdrInstance* i = find_pid(list, t.pid);
    // A missing version must not drop the process: it is listed with its path, and only the
    // version stays empty.
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(_wcsicmp(wide(i->exe_path).c_str(), fake_cdr_exe(L"nover").c_str()), 0);
    EXPECT_TRUE(i->version.empty());
}

// Only a visible unowned window makes a main window; others and other images are never listed.
TEST_F(Instances, HiddenOwnedAndOtherProcessesAreNotListed) {
    RenamedCopy copy;   // outlives the processes that run from it
    FakeTarget visible, hidden, owned, other;
    ASSERT_TRUE(make_renamed_copy(copy, L"CorelDRW2.exe"));
    ASSERT_TRUE(launch_fake_target(visible));
    ASSERT_TRUE(launch_fake_target(hidden, L"--hidden"));
    ASSERT_TRUE(launch_fake_target(owned, L"--owned"));
    ASSERT_TRUE(start_fake_target(other, copy.exe) && wait_until_ready(other));

    std::vector<CdrInstance> list = enumerate_instances();
    // Four processes are running and one is listed: hidden has no visible window, owned has only
    // an owned one, and other has the wrong image name.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pid, visible.pid);

    // The search itself: nothing found for the owned-only process, the window for the other.
    MainWindowSearch search = search_main_window(owned.pid);
    EXPECT_EQ(search.instance_window, nullptr);
    EXPECT_EQ(search.main_thread_id, 0u);
    // The search goes by pid alone and does find this window, so it is the image name that keeps
    // the process out of the list above.
    search = search_main_window(other.pid);
    EXPECT_NE(search.instance_window, nullptr);
    EXPECT_EQ(search.main_thread_id, other.thread_id);
}

TEST_F(Instances, RefreshKeepsMovesAndClearsTheSelection) {
    FakeTarget first, second;
    ASSERT_TRUE(launch_fake_target(first));
    ASSERT_TRUE(launch_fake_target(second));
    refresh_instances();
    ASSERT_EQ(instance_list().size(), 2u);
    EXPECT_EQ(selected_instance_index(), 0);   // from -1 to the first row
    selected_instance_index() = 1;
    // Both pids are copied out now because the next refresh replaces the list's contents.
    uint32_t selected_pid = instance_list()[1].pid;
    uint32_t other_pid = instance_list()[0].pid;

    refresh_instances();
    EXPECT_EQ(selected_instance_index(), 1);

    // The process of row 0 exits: the selection falls back to row 0, the remaining instance.
    FakeTarget& row0 = other_pid == first.pid ? first : second;
    ASSERT_TRUE(stop_fake_target(row0));
    refresh_instances();
    ASSERT_EQ(instance_list().size(), 1u);
    // Index 1 no longer names a row among one, so it becomes 0. The process there is the one that
    // was selected before.
    EXPECT_EQ(selected_instance_index(), 0);
    EXPECT_EQ(instance_list()[0].pid, selected_pid);

    // One of the two was already stopped above, so these results are not checked.
    stop_fake_target(first);
    stop_fake_target(second);
    refresh_instances();
    EXPECT_TRUE(instance_list().empty());
    EXPECT_EQ(selected_instance_index(), -1);
}

// Every kind of miss gives an empty string and no error: an unknown or empty name, a file without
// that string, a missing file and an empty path.
TEST(ReadVersionString, NamedStringsOfTheFirstTranslation) {
    const std::wstring exe = fake_cdr_exe();
    ASSERT_FALSE(exe.empty());
    struct Case { std::wstring path; const wchar_t* name; const wchar_t* value; };
    const Case cases[] = {
        {exe, L"ProductVersion", L"24.5.0.686"},
        {exe, L"FileVersion", L"24.5.0.686"},
        {exe, L"CompanyName", L"Corel Corporation"},
        {exe, L"ProductName", L"CorelDRAW"},
        {exe, L"NoSuchString", L""},
        {exe, L"", L""},
        {fake_cdr_exe(L"nover"), L"ProductVersion", L""},
        {fake_cdr_dir() + L"\\myplug.cpg", L"CompanyName", L""},
        {fake_cdr_dir() + L"\\missing.exe", L"ProductVersion", L""},
        {L"", L"ProductVersion", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.name);
        EXPECT_EQ(read_version_string(c.path, c.name), c.value);
    }
}

}  // namespace

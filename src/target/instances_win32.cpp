/*
 * Builds the list of running CorelDRAW instances from a process snapshot. For each matching
 * process it asks for the image path, reads the product version from that file and searches the
 * top-level windows for a main one. A process without such a window is dropped, while one that
 * cannot be opened stays listed with empty path and version. The refresh hands the result to the
 * shared list, so it belongs on the thread that owns that list.
 */
#include "target/instances_win32.h"

#include <tlhelp32.h>

#include <cwchar>

#include "common/win32_handles.h"
#include "common/win32_text.h"

namespace {

// EnumWindows callback: stops at the first visible, unowned top-level window of the pid.
BOOL CALLBACK find_main_window(HWND window, LPARAM param) {
    // The struct travels both ways: the pid goes in, the thread and window come out.
    auto* search = reinterpret_cast<MainWindowSearch*>(param);
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    search->main_thread_id = tid;
    search->instance_window = window;
    return FALSE;
}

}  // namespace

MainWindowSearch search_main_window(uint32_t pid) {
    MainWindowSearch search;
    search.pid = pid;
    // The result is ignored because EnumWindows also returns FALSE when the callback stops it,
    // which here means a match. Without a match the window stays null.
    EnumWindows(find_main_window, reinterpret_cast<LPARAM>(&search));
    return search;
}

std::wstring read_version_string(const std::wstring& path, const std::wstring& name) {
    if (path.empty() || name.empty()) return {};   // an empty name would address the table itself
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    // VerQueryValueW returns pointers into this buffer, so it has to outlive every use of them.
    std::vector<unsigned char> data(size, 0);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};

    struct Translation { WORD language; WORD code_page; };
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) || !value ||
        length < sizeof(Translation))
        return {};
    Translation t = *static_cast<const Translation*>(value);

    wchar_t query[64 + 260];
    // The prefix takes 25 characters, so with at most 260 for the name and the terminator the
    // query fits its 324.
    if (name.size() > 260) return {};
    // The table is named by language and code page, four hex digits each: 0x0409 and 0x04B0 give
    // \StringFileInfo\040904b0\ProductVersion.
    swprintf(query, sizeof(query) / sizeof(query[0]), L"\\StringFileInfo\\%04x%04x\\%ls", t.language,
             t.code_page, name.c_str());
    value = nullptr;
    length = 0;
    if (!VerQueryValueW(data.data(), query, &value, &length) || !value) return {};
    // The string lies inside our copy of the resource; never read past its end.
    const auto* text = static_cast<const wchar_t*>(value);
    const auto* end = reinterpret_cast<const wchar_t*>(data.data() + data.size());
    if (text < reinterpret_cast<const wchar_t*>(data.data()) || text >= end) return {};
    return std::wstring(text, wcsnlen(text, size_t(end - text)));
}

std::vector<CdrInstance> enumerate_instances() {
    std::vector<CdrInstance> list;
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return list;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, L"CorelDRW.exe") != 0) continue;
        CdrInstance instance;
        instance.pid = entry.th32ProcessID;
        const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (process) {
            wchar_t path[260];
            // Capacity going in, length without the terminator coming out. A path that does not
            // fit fails the call and leaves path and version empty.
            DWORD length = 260;
            if (QueryFullProcessImageNameW(process.get(), 0, path, &length)) {
                instance.exe_path = from_wide(std::wstring_view(path, length));
                instance.version = from_wide(read_version_string(to_wide(instance.exe_path), L"ProductVersion"));
            }
        }
        const MainWindowSearch search = search_main_window(instance.pid);
        if (search.instance_window) {
            instance.main_thread_id = search.main_thread_id;
            instance.instance_window = search.instance_window;
            list.push_back(std::move(instance));
        }
    }
    return list;
}

void refresh_instances() { replace_instance_list(enumerate_instances()); }

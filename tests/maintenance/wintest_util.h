// Folders, files, handles and the report log for the Win32 tests of this folder.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ask_win32.h"
#include "common/report_texts.h"
#include "common/win32_text.h"

namespace fs = std::filesystem;

inline std::wstring roaming() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder);
    return folder;
}

inline void write_bytes(const fs::path& path, size_t n, char fill = 'x') {
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f << std::string(n, fill);
}

inline std::wstring widen_utf8(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    return out;
}

inline std::string read_bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// A folder handle without FILE_SHARE_DELETE: the folder cannot be moved while it is open.
struct HeldFolder {
    HANDLE h;
    explicit HeldFolder(const fs::path& path)
        : h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~HeldFolder() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Wine's name of a Windows path in the Linux file system; empty outside Wine.
inline std::wstring unix_path_of(const fs::path& p) {
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    const auto unix_name = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unix_name ? unix_name(p.c_str()) : nullptr;
    if (!name) return {};
    std::wstring wide = widen_utf8(name);
    HeapFree(GetProcessHeap(), 0, name);
    return wide;
}

// Runs a Linux program (Wine starts one like any other); its end is not reported to Windows.
inline bool start_unix_program(const wchar_t* program, std::wstring command_line) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Polls until the path's attributes satisfy `done`, for up to 10 s.
template <class Done>
inline bool wait_for_attributes(const fs::path& path, Done done) {
    for (int waited = 0; waited < 10000; waited += 20) {
        if (done(GetFileAttributesW(path.c_str()))) return true;
        Sleep(20);
    }
    return false;
}

// The links a test made, removed again by remove_made_links before anything removes folders:
// removing a folder tree would go through a link and delete what it points at.
inline std::vector<fs::path>& made_links() {
    static std::vector<fs::path> links;
    return links;
}

// A symbolic link `link` to the folder `target`, as Windows code sees a junction or symbolic
// link: a directory with FILE_ATTRIBUTE_REPARSE_POINT. Under Wine that is a Unix symbolic link,
// made by ln. False when none could be made.
inline bool make_folder_link(const fs::path& link, const fs::path& target) {
    fs::create_directories(link.parent_path());
    const std::wstring unix_link = unix_path_of(link), unix_target = unix_path_of(target);
    bool made = false;
    if (unix_link.empty()) {
        made = CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
               (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    } else {
        made = start_unix_program(L"Z:\\bin\\ln", L"/bin/ln -s \"" + unix_target + L"\" \"" + unix_link + L"\"") &&
               wait_for_attributes(link, [](DWORD a) { return a != INVALID_FILE_ATTRIBUTES; }) &&
               (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    if (made) made_links().push_back(link);
    return made;
}

// Removes the links themselves, never what they point at (Windows calls on a Wine link would
// reach the target, so Wine's are removed with rm).
inline void remove_made_links() {
    for (const fs::path& link : made_links()) {
        const std::wstring unix_link = unix_path_of(link);
        if (unix_link.empty()) RemoveDirectoryW(link.c_str());
        else if (start_unix_program(L"Z:\\bin\\rm", L"/bin/rm -f \"" + unix_link + L"\""))
            wait_for_attributes(link, [](DWORD a) { return a == INVALID_FILE_ATTRIBUTES; });
    }
    made_links().clear();
}

// The report lines written since the last call.
inline std::vector<std::u16string> take_report() {
    std::vector<std::u16string> lines = report_texts();
    clear_report_lines();
    return lines;
}

// Records the questions asked and answers them with `answer`.
struct AskedQuestion {
    HWND owner;
    std::wstring text, caption;
    UINT type;
};
inline std::vector<AskedQuestion>& asked() {
    static std::vector<AskedQuestion> a;
    return a;
}
inline int& next_answer() {
    static int answer = IDYES;
    return answer;
}
inline int record_question(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    asked().push_back({owner, text, caption, type});
    return next_answer();
}

// From here on the report starts empty and every question is recorded and answered Yes
// (next_answer() changes that) until stop_answering.
inline void start_answering() {
    take_report();
    asked().clear();
    next_answer() = IDYES;
    message_box_hook = record_question;
}
inline void stop_answering() { message_box_hook = nullptr; }

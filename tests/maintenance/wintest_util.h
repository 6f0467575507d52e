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

#include "diagnosis/minidump_win32.h"

#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "common/app_data_win32.h"
#include "common/file_system_win32.h"
#include "common/text.h"
#include "common/timestamp.h"
#include "common/win32_handles.h"
#include "common/win32_text.h"
#include "diagnosis/dump_folder.h"

namespace {

// Threads with stacks and contexts and the module list come with every minidump; on top: thread
// times and start addresses, unloaded modules, the handle table, TEB and PEB (last errors, the
// loader's lists), the memory map, and the memory the stacks point at (the objects a wait names).
constexpr MINIDUMP_TYPE kDumpType =
    MINIDUMP_TYPE(MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules | MiniDumpWithHandleData |
                  MiniDumpWithProcessThreadData | MiniDumpWithFullMemoryInfo | MiniDumpWithIndirectlyReferencedMemory);
// Handle data needs the right to duplicate handles; without it the dump is still written.
constexpr DWORD kDumpAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE;
constexpr DWORD kDumpAccessWithoutHandles = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

std::mutex g_dump_lock;

std::u16string error_text(DWORD code) { return u"error " + u16_decimal_unsigned(code); }

std::u16string hresult_text(DWORD code) {
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%08lX", static_cast<unsigned long>(code));
    return u"error " + ascii_to_u16(buf);
}

DumpResult failed(std::u16string reason) {
    DumpResult r;
    r.line = dump_failed_line(reason);
    return r;
}

std::vector<std::u16string> file_names(const std::u16string& folder) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found{};
    FindHandle find(FindFirstFileW(to_wide(folder + u"\\CorelDRW_*").c_str(), &found));
    if (!find) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(from_wide(found.cFileName));
    } while (FindNextFileW(find.get(), &found));
    return names;
}

// Asked now and then while a dump is written: a set cancel ends it.
BOOL CALLBACK dump_callback(PVOID cancel, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output) {
    if (input && output && input->CallbackType == CancelCallback) {
        output->CheckCancel = TRUE;
        output->Cancel = static_cast<const std::atomic<bool>*>(cancel)->load();
    }
    return TRUE;
}

}  // namespace

std::u16string dumps_folder() {
    const std::u16string local = local_app_data();
    return local.empty() ? local : local + u"\\Tovrin\\dumps";
}

DumpResult write_minidump(uint32_t pid, std::u16string_view folder_view, const std::atomic<bool>* cancel) {
    std::lock_guard<std::mutex> lock(g_dump_lock);
    const std::u16string folder(folder_view);
    if (folder.empty()) return failed(u"the local application data folder is unknown");
    if (!ensure_directory(folder)) return failed(u"cannot create the folder " + folder);

    ULARGE_INTEGER free_to_us{};
    // When the disk cannot tell its free space the dump is tried all the same.
    if (GetDiskFreeSpaceExW(to_wide(folder).c_str(), &free_to_us, nullptr, nullptr) &&
        !enough_space_for_dump(free_to_us.QuadPart)) {
        DumpResult r;
        r.line = dump_low_space_line(folder, free_to_us.QuadPart);
        return r;
    }

    Handle process(OpenProcess(kDumpAccess, FALSE, pid));
    if (!process) process.reset(OpenProcess(kDumpAccessWithoutHandles, FALSE, pid));
    if (!process)
        return failed(u"cannot open PID " + u16_decimal_unsigned(pid) + u" (" + error_text(GetLastError()) +
                      u"); it may have exited");
    DWORD exit_code = 0;
    if (GetExitCodeProcess(process.get(), &exit_code) && exit_code != STILL_ACTIVE)
        return failed(u"PID " + u16_decimal_unsigned(pid) + u" has exited");

    for (const std::u16string& old : dumps_to_remove(file_names(folder)))
        DeleteFileW(to_wide(folder + u"\\" + old).c_str());   // one still open elsewhere stays

    const std::u16string path = folder + u"\\" + dump_file_name(pid, make_timestamp());
    const std::u16string temp = dump_temp_name(path);
    Handle file(CreateFileW(to_wide(temp).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return failed(u"cannot create " + temp + u" (" + error_text(GetLastError()) + u")");
    MINIDUMP_CALLBACK_INFORMATION callback{dump_callback, const_cast<std::atomic<bool>*>(cancel)};
    if (!MiniDumpWriteDump(process.get(), pid, file.get(), kDumpType, nullptr, nullptr, cancel ? &callback : nullptr)) {
        const DWORD code = GetLastError();
        file.close();
        DeleteFileW(to_wide(temp).c_str());
        return failed(u"MiniDumpWriteDump could not write the dump of PID " + u16_decimal_unsigned(pid) + u" (" +
                      hresult_text(code) + u")");
    }
    LARGE_INTEGER size{};
    const bool flushed = FlushFileBuffers(file.get()) && GetFileSizeEx(file.get(), &size);
    const DWORD flush_error = GetLastError();
    file.close();
    if (!flushed) {
        DeleteFileW(to_wide(temp).c_str());
        return failed(u"cannot complete " + temp + u" (" + error_text(flush_error) + u")");
    }
    // A dump of the same process in the same second is the same moment: the newer one stays.
    if (!MoveFileExW(to_wide(temp).c_str(), to_wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(to_wide(temp).c_str());
        return failed(u"cannot rename " + temp + u" to " + path + u" (" + error_text(code) + u")");
    }
    DumpResult r;
    r.ok = true;
    r.path = path;
    r.bytes = uint64_t(size.QuadPart);
    r.line = dump_saved_line(path, r.bytes);
    return r;
}

DumpResult save_minidump(uint32_t pid, const std::atomic<bool>* cancel) {
    return write_minidump(pid, dumps_folder(), cancel);
}

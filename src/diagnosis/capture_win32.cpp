// Captures the stack of a hung thread of another process.
//
// The thread is suspended only long enough to take its register context and copy its stack
// memory; the walk (StackWalk64) and the naming run after it is resumed, reading stack
// addresses from the copy. The symbol engine is made ready before the suspension.
#include "diagnosis/capture_win32.h"

#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/win32_handles.h"
#include "common/win32_text.h"
#include "target/instances_win32.h"

namespace {

constexpr DWORD kProcessAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr DWORD kThreadAccess = THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION;
constexpr DWORD kSymbolOptions = SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES;
constexpr DWORD kMaxNameChars = 2000;
// A stack copy larger than this is not taken (a stack region is normally far smaller).
constexpr SIZE_T kMaxStackCopy = 16u << 20;

constexpr char16_t kErrOpenProcess[] =
    u"Cannot open the CDR process (insufficient rights). Make sure CDR and this tool run as the same user.";
constexpr char16_t kErrOpenThread[] =
    u"Cannot access the CDR main thread. It may be protected by security software - try whitelisting Tovrin.";
constexpr char16_t kErrSuspend[] = u"Failed to suspend the thread, please retry.";
constexpr char16_t kErrContext[] = u"Failed to read thread context.";
constexpr char16_t kErrWalk[] = u"Stack walk failed. CDR may have recovered - capture again while it hangs.";

std::mutex g_capture_lock;

// The symbol engine's processes: our own handle each, kept open while its context is live, so
// a later capture of the same process walks and names with a valid handle. A few are kept at
// once (the watch may look after several instances); the least recently used goes first.
struct SymbolContext {
    Handle symbol_process;
    uint32_t symbol_pid = 0;
};
constexpr size_t kMaxSymbolContexts = 4;
struct SymbolContexts {
    std::vector<SymbolContext> live;   // least recently used first
    uint32_t initialisations = 0;
};
SymbolContexts g_symbols;

void end_symbol_context(size_t index) {
    SymCleanup(g_symbols.live[index].symbol_process.get());
    g_symbols.live.erase(g_symbols.live.begin() + std::ptrdiff_t(index));
}

// The capture's access rights hold no SYNCHRONIZE, so ask for the exit code instead of waiting.
bool process_has_exited(HANDLE process) {
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
}

// Tells the engine about modules the process loaded since the context was made (a plug-in
// loaded late, say): without them the walk ends at their first frame. Refreshing the module
// list does not add them on every system, so they are loaded one by one. Runs before the
// thread is suspended.
void load_new_modules(HANDLE sym) {
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (!K32EnumProcessModules(sym, modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &needed)) return;
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (HMODULE m : modules) {
        DWORD64 base = reinterpret_cast<DWORD64>(m);
        IMAGEHLP_MODULEW64 known{};
        known.SizeOfStruct = sizeof(known);
        if (SymGetModuleInfoW64(sym, base, &known)) continue;
        MODULEINFO info{};
        wchar_t path[MAX_PATH] = {};
        if (!K32GetModuleInformation(sym, m, &info, sizeof(info)) ||
            K32GetModuleFileNameExW(sym, m, path, MAX_PATH) == 0)
            continue;
        SymLoadModuleExW(sym, nullptr, path, nullptr, base, info.SizeOfImage, nullptr, 0);
    }
}

// The live context of the process, or -1.
ptrdiff_t context_index(uint32_t pid) {
    for (size_t i = 0; i < g_symbols.live.size(); ++i)
        if (g_symbols.live[i].symbol_pid == pid) return ptrdiff_t(i);
    return -1;
}

// The engine's handle for the process, made ready (null when it could not be initialised).
HANDLE ensure_symbol_context(HANDLE process, uint32_t pid) {
    for (size_t i = g_symbols.live.size(); i-- > 0;) {
        if (!process_has_exited(g_symbols.live[i].symbol_process.get())) continue;
        end_symbol_context(i);
    }
    if (const ptrdiff_t i = context_index(pid); i >= 0) {
        std::rotate(g_symbols.live.begin() + i, g_symbols.live.begin() + i + 1, g_symbols.live.end());
        HANDLE sym = g_symbols.live.back().symbol_process.get();
        load_new_modules(sym);
        return sym;
    }
    if (g_symbols.live.size() >= kMaxSymbolContexts) end_symbol_context(0);
    SymSetOptions(kSymbolOptions);
    Handle own;
    if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), own.receive(), 0, FALSE,
                         DUPLICATE_SAME_ACCESS) ||
        !SymInitializeW(own.get(), nullptr, TRUE))
        return nullptr;
    g_symbols.live.push_back({std::move(own), pid});
    ++g_symbols.initialisations;
    return g_symbols.live.back().symbol_process.get();
}

// A copy of the thread's stack, from rsp to the end of its memory region.
struct StackCopy {
    DWORD64 base = 0;
    std::vector<uint8_t> bytes;
};

// What the walk reads from: the copy of the snapshot being walked, and the live process for
// the rest. Guarded by the capture lock.
struct WalkSource {
    HANDLE process = nullptr;
    const StackCopy* stack = nullptr;
};
WalkSource g_walk_source;

BOOL CALLBACK read_from_stack_copy(HANDLE, DWORD64 address, PVOID buffer, DWORD size, LPDWORD read) {
    const WalkSource& w = g_walk_source;
    if (w.stack) {
        const StackCopy& s = *w.stack;
        if (address >= s.base && size <= s.bytes.size() && address - s.base <= s.bytes.size() - size) {
            memcpy(buffer, s.bytes.data() + (address - s.base), size);
            if (read) *read = size;
            return TRUE;
        }
    }
    SIZE_T got = 0;
    BOOL ok = ReadProcessMemory(w.process, reinterpret_cast<LPCVOID>(address), buffer, size, &got);
    if (read) *read = DWORD(got);
    return ok && got == size;
}

// Copies the stack from rsp to the end of its memory region; false when nothing could be read.
bool copy_stack(HANDLE process, DWORD64 rsp, StackCopy& out) {
    out.base = rsp;
    out.bytes.clear();
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQueryEx(process, reinterpret_cast<LPCVOID>(rsp), &info, sizeof(info)) == 0) return false;
    if (info.State != MEM_COMMIT) return false;
    DWORD64 end = reinterpret_cast<DWORD64>(info.BaseAddress) + info.RegionSize;
    if (end <= rsp) return false;
    SIZE_T size = SIZE_T(std::min<DWORD64>(end - rsp, kMaxStackCopy));
    out.bytes.resize(size);
    SIZE_T got = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(rsp), out.bytes.data(), size, &got) && got == 0) {
        out.bytes.clear();
        return false;
    }
    out.bytes.resize(got);
    return got > 0;
}

// ---- Names from export tables, for modules the engine has no symbols for -------------------

struct ExportTable {
    bool loaded = false;
    struct Entry {
        DWORD rva;
        DWORD name_rva;
    };
    std::vector<Entry> entries;   // named exports that are code, sorted by rva
};

bool read_remote(HANDLE process, DWORD64 address, void* out, size_t size) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), out, size, &got) && got == size;
}

ExportTable load_export_table(HANDLE process, DWORD64 base) {
    ExportTable table;
    table.loaded = true;
    IMAGE_DOS_HEADER dos{};
    if (!read_remote(process, base, &dos, sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE) return table;
    IMAGE_NT_HEADERS64 nt{};
    if (dos.e_lfanew <= 0 || !read_remote(process, base + DWORD64(dos.e_lfanew), &nt, sizeof(nt)) ||
        nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
        nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT)
        return table;
    const IMAGE_DATA_DIRECTORY dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0 || dir.Size < sizeof(IMAGE_EXPORT_DIRECTORY)) return table;
    IMAGE_EXPORT_DIRECTORY exports{};
    if (!read_remote(process, base + dir.VirtualAddress, &exports, sizeof(exports))) return table;
    constexpr DWORD kMaxExports = 1u << 20;
    if (exports.NumberOfFunctions > kMaxExports || exports.NumberOfNames > kMaxExports) return table;

    std::vector<DWORD> functions(exports.NumberOfFunctions);
    std::vector<DWORD> names(exports.NumberOfNames);
    std::vector<WORD> ordinals(exports.NumberOfNames);
    if (!functions.empty() &&
        !read_remote(process, base + exports.AddressOfFunctions, functions.data(), functions.size() * sizeof(DWORD)))
        return table;
    if (!names.empty() &&
        (!read_remote(process, base + exports.AddressOfNames, names.data(), names.size() * sizeof(DWORD)) ||
         !read_remote(process, base + exports.AddressOfNameOrdinals, ordinals.data(), ordinals.size() * sizeof(WORD))))
        return table;
    for (size_t i = 0; i < names.size(); ++i) {
        if (ordinals[i] >= functions.size()) continue;
        DWORD rva = functions[ordinals[i]];
        // Forwarders point into the export directory: text, not code.
        if (rva == 0 || (rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size)) continue;
        table.entries.push_back({rva, names[i]});
    }
    std::sort(table.entries.begin(), table.entries.end(),
              [](const ExportTable::Entry& a, const ExportTable::Entry& b) { return a.rva < b.rva; });
    return table;
}

std::string read_remote_name(HANDLE process, DWORD64 address) {
    std::string name;
    char chunk[128];
    while (name.size() < kMaxNameChars) {
        SIZE_T got = 0;
        if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address + name.size()), chunk, sizeof(chunk), &got) ||
            got == 0) {
            // The name may end near the end of a mapping: fall back to single bytes.
            if (!ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address + name.size()), chunk, 1, &got) ||
                got == 0)
                break;
        }
        for (SIZE_T i = 0; i < got; ++i) {
            if (chunk[i] == 0) return name;
            name.push_back(chunk[i]);
        }
    }
    return name;
}

std::u16string undecorated(const std::string& name) {
    std::wstring wide(name.begin(), name.end());   // export names are ASCII
    if (!wide.empty() && wide[0] == L'?') {
        std::vector<wchar_t> out(kMaxNameChars + 1);
        if (UnDecorateSymbolNameW(wide.c_str(), out.data(), kMaxNameChars, UNDNAME_NAME_ONLY) > 0)
            return from_wide(out.data());
    }
    return from_wide(wide).substr(0, kMaxNameChars);
}

std::map<DWORD64, ExportTable> g_exports;   // per capture, by module base

// The nearest named export at or before address, inside the module at base.
bool name_from_exports(HANDLE process, DWORD64 base, DWORD64 address, std::u16string& symbol, uint64_t& displacement) {
    ExportTable& table = g_exports[base];
    if (!table.loaded) table = load_export_table(process, base);
    DWORD64 rva = address - base;
    auto after = std::upper_bound(table.entries.begin(), table.entries.end(), rva,
                                  [](DWORD64 r, const ExportTable::Entry& e) { return r < e.rva; });
    if (after == table.entries.begin()) return false;
    const ExportTable::Entry& e = *(after - 1);
    std::string name = read_remote_name(process, base + e.name_rva);
    if (name.empty()) return false;
    symbol = undecorated(name);
    displacement = rva - e.rva;
    return true;
}

// ---- Walking and naming ----------------------------------------------------------------


std::vector<DWORD64> walk(HANDLE sym, HANDLE thread, const CONTEXT& context, bool from_copy) {
    std::vector<DWORD64> pcs;
    CONTEXT ctx = context;   // StackWalk64 changes it
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = ctx.Rip;
    frame.AddrFrame.Offset = ctx.Rbp;
    frame.AddrStack.Offset = ctx.Rsp;
    frame.AddrPC.Mode = frame.AddrFrame.Mode = frame.AddrStack.Mode = AddrModeFlat;
    while (pcs.size() < kMaxCaptureFrames) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, sym, thread, &frame, &ctx,
                         from_copy ? read_from_stack_copy : nullptr, SymFunctionTableAccess64, SymGetModuleBase64,
                         nullptr))
            break;
        if (frame.AddrPC.Offset == 0) break;
        pcs.push_back(frame.AddrPC.Offset);
    }
    return pcs;
}

std::vector<StackFrame> name_frames(HANDLE sym, HANDLE process, const std::vector<DWORD64>& pcs) {
    std::vector<StackFrame> frames;
    // One zeroed buffer per capture: the record and its 2000 name characters.
    std::vector<uint8_t> buffer(sizeof(SYMBOL_INFOW) + kMaxNameChars * sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<SYMBOL_INFOW*>(buffer.data());
    g_exports.clear();
    for (DWORD64 pc : pcs) {
        StackFrame f;
        f.address = pc;
        IMAGEHLP_MODULEW64 module{};
        module.SizeOfStruct = sizeof(module);
        bool in_module = SymGetModuleInfoW64(sym, pc, &module);
        if (in_module) {
            f.image_path = from_wide(module.ImageName);
            f.module_name = from_wide(module.ModuleName);
        }
        info->SizeOfStruct = sizeof(SYMBOL_INFOW);
        info->MaxNameLen = kMaxNameChars;
        DWORD64 displacement = 0;
        if (SymFromAddrW(sym, pc, &displacement, info)) {
            f.symbol = from_wide(std::wstring_view(info->Name, std::min<ULONG>(info->NameLen, kMaxNameChars)));
            f.displacement = displacement;
        }
        if (f.symbol.empty() && in_module && module.BaseOfImage != 0 && pc >= module.BaseOfImage)
            name_from_exports(process, module.BaseOfImage, pc, f.symbol, f.displacement);
        IMAGEHLP_LINEW64 line{};
        line.SizeOfStruct = sizeof(line);
        DWORD line_displacement = 0;
        if (SymGetLineFromAddrW64(sym, pc, &line_displacement, &line)) {
            f.source_file = from_wide(line.FileName);
            f.line = line.LineNumber;
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

double ms_between(LARGE_INTEGER a, LARGE_INTEGER b) {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return double(b.QuadPart - a.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Sleeps for ms, waking early (at most 50 ms late) when stop is set.
void wait_or_stop(const std::atomic<bool>* stop, uint32_t ms) {
    while (ms > 0 && !(stop && stop->load())) {
        const uint32_t part = std::min<uint32_t>(ms, 50);
        Sleep(part);
        ms -= part;
    }
}

// Keeps a thread suspended for as long as it lives: every path out of the capture resumes it.
class Suspension {
public:
    explicit Suspension(HANDLE thread) : thread_(thread), held_(SuspendThread(thread) != DWORD(-1)) {}
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;
    ~Suspension() { resume(); }
    bool held() const { return held_; }
    void resume() {
        if (held_) ResumeThread(thread_);
        held_ = false;
    }

private:
    HANDLE thread_;
    bool held_;
};

// One instant of the thread: its registers and its stack as they were while it was suspended.
// Without a copy of the stack the walk was made while the thread stayed suspended.
struct Snapshot {
    alignas(16) CONTEXT context{};
    StackCopy stack;
    bool have_context = false;
    bool walked_live = false;
    std::vector<DWORD64> pcs;   // the walk, once made
    double suspended_ms = 0;
    bool named = false;
    std::vector<StackFrame> frames;   // once named
};

// The part of a capture the thread stays suspended for: context and stack copy (or, in
// WhileSuspended mode or without a copy, the walk). False with the message when the thread
// could not be suspended.
bool take_snapshot(HANDLE sym, HANDLE process, HANDLE thread, WalkMode mode, Snapshot& shot,
                   std::vector<StackFrame>* named_while_suspended, std::u16string& error) {
    LARGE_INTEGER suspended_at{}, resumed_at{};
    shot.context.ContextFlags = CONTEXT_FULL;
    {
        Suspension suspension(thread);
        if (!suspension.held()) {
            error = kErrSuspend;
            return false;
        }
        QueryPerformanceCounter(&suspended_at);
        shot.have_context = GetThreadContext(thread, &shot.context) != FALSE;
        if (shot.have_context) {
            g_walk_source = {process, nullptr};
            if (mode == WalkMode::WhileSuspended) {
                shot.pcs = walk(sym, thread, shot.context, false);
                if (named_while_suspended) *named_while_suspended = name_frames(sym, process, shot.pcs);
                shot.walked_live = true;
            } else if (!copy_stack(process, shot.context.Rsp, shot.stack)) {
                // Without a copy the walk must see the stack as it is now: stay suspended for it.
                shot.pcs = walk(sym, thread, shot.context, false);
                shot.walked_live = true;
            }
        }
        suspension.resume();
        QueryPerformanceCounter(&resumed_at);
    }
    shot.suspended_ms = ms_between(suspended_at, resumed_at);
    if (!shot.have_context) error = kErrContext;
    return true;
}

// Walks (from the copy) and names a snapshot after the thread runs again.
std::vector<StackFrame> walk_snapshot(HANDLE sym, HANDLE process, HANDLE thread, Snapshot& shot) {
    if (!shot.walked_live) {
        g_walk_source = {process, &shot.stack};
        shot.pcs = walk(sym, thread, shot.context, true);
        g_walk_source = {};
    }
    shot.stack = {};   // the copy is the snapshot's only
    return name_frames(sym, process, shot.pcs);
}

// The process and thread a capture works on, with the symbol engine made ready.
struct CaptureTarget {
    Handle process;
    Handle thread;
    HANDLE sym = nullptr;
};

bool open_target(uint32_t pid, uint32_t tid, CaptureTarget& target, std::u16string& error) {
    target.process.reset(OpenProcess(kProcessAccess, FALSE, pid));
    // A handle may still open a process that has exited: that is a process gone too.
    if (target.process && process_has_exited(target.process.get())) target.process.reset();
    if (!target.process) {
        error = kErrOpenProcess;
        return false;
    }
    target.thread.reset(OpenThread(kThreadAccess, FALSE, tid));
    if (!target.thread) {
        error = kErrOpenThread;
        return false;
    }
    HANDLE sym = ensure_symbol_context(target.process.get(), pid);
    target.sym = sym ? sym : target.process.get();   // the walk is attempted either way
    return true;
}

}  // namespace

CaptureResult capture_thread_stack(uint32_t pid, uint32_t tid, WalkMode mode, CaptureTimings* timings) {
    LARGE_INTEGER started, ended;
    QueryPerformanceCounter(&started);
    std::lock_guard<std::mutex> lock(g_capture_lock);
    CaptureResult result;
    CaptureTarget target;
    if (!open_target(pid, tid, target, result.error)) return result;

    auto shot = std::make_unique<Snapshot>();
    std::vector<StackFrame> frames;
    if (!take_snapshot(target.sym, target.process.get(), target.thread.get(), mode, *shot, &frames, result.error))
        return result;
    if (shot->have_context) {
        if (mode == WalkMode::FromStackCopy)
            frames = walk_snapshot(target.sym, target.process.get(), target.thread.get(), *shot);
        if (frames.empty()) {
            result.error = kErrWalk;
        } else {
            result.ok = true;
            result.frames = std::move(frames);
        }
    }
    QueryPerformanceCounter(&ended);
    if (timings) {
        timings->suspended_ms = shot->suspended_ms;
        timings->total_ms = ms_between(started, ended);
    }
    return result;
}

CaptureResult capture_main_thread_stack(uint32_t pid, uint32_t tid) {
    return capture_thread_stack(pid, tid, WalkMode::FromStackCopy, nullptr);
}

SampledCapture sample_thread_stack(uint32_t pid, uint32_t tid, SamplePlan plan, const std::atomic<bool>* stop,
                                   SampleTimings* timings) {
    LARGE_INTEGER started, ended;
    QueryPerformanceCounter(&started);
    std::lock_guard<std::mutex> lock(g_capture_lock);
    SampledCapture sampled;
    const bool warm = context_index(pid) >= 0;
    CaptureTarget target;
    if (!open_target(pid, tid, target, sampled.error)) return sampled;

    // Snapshots at even steps from the first. Taking one costs about a millisecond; a walk
    // takes tens of milliseconds once the engine has named the process's modules (seconds the
    // first time), so a snapshot is walked in the step after it only when the walks so far
    // leave room for it there, and the rest after the last snapshot: the steps stay even.
    double longest_walk_ms = warm ? 0 : 1e9;
    const uint32_t count = std::max<uint32_t>(plan.samples, 1);
    const double step_ms = count > 1 ? double(plan.span_ms) / double(count - 1) : 0;
    std::vector<std::unique_ptr<Snapshot>> shots;
    LARGE_INTEGER first{}, last{};
    std::u16string first_error;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            const double wait = step_ms * double(i) - ms_between(first, now);
            if (wait > 0) wait_or_stop(stop, uint32_t(wait + 0.5));
        }
        if (stop && stop->load()) break;
        LARGE_INTEGER at;
        QueryPerformanceCounter(&at);
        if (i == 0) first = at;
        last = at;
        auto shot = std::make_unique<Snapshot>();
        std::u16string error;
        if (!take_snapshot(target.sym, target.process.get(), target.thread.get(), WalkMode::FromStackCopy, *shot,
                           nullptr, error)) {
            if (first_error.empty()) first_error = error;
            continue;
        }
        if (!shot->have_context && first_error.empty()) first_error = error;
        if (timings) timings->longest_suspension_ms = std::max(timings->longest_suspension_ms, shot->suspended_ms);
        if (i + 1 < count && shot->have_context) {
            LARGE_INTEGER now, walked;
            QueryPerformanceCounter(&now);
            const double room = step_ms * double(i + 1) - ms_between(first, now);
            if (room > longest_walk_ms + 10) {
                shot->frames = walk_snapshot(target.sym, target.process.get(), target.thread.get(), *shot);
                shot->named = true;
                QueryPerformanceCounter(&walked);
                longest_walk_ms = std::max(longest_walk_ms, ms_between(now, walked));
            }
        }
        shots.push_back(std::move(shot));
    }
    sampled.span_ms = uint64_t(ms_between(first, last) + 0.5);

    LARGE_INTEGER walks_started;
    QueryPerformanceCounter(&walks_started);
    for (auto& shot : shots) {
        std::vector<StackFrame> frames = std::move(shot->frames);
        if (shot->have_context && !shot->named)
            frames = walk_snapshot(target.sym, target.process.get(), target.thread.get(), *shot);
        if (!frames.empty()) sampled.ok = true;
        else if (shot->have_context && first_error.empty()) first_error = kErrWalk;
        sampled.samples.push_back(std::move(frames));
    }
    if (!sampled.ok) sampled.error = first_error.empty() ? std::u16string(kErrWalk) : first_error;
    QueryPerformanceCounter(&ended);
    if (timings) {
        timings->walk_ms = ms_between(walks_started, ended);
        timings->total_ms = ms_between(started, ended);
    }
    return sampled;
}

uint32_t symbol_context_pid() {
    std::lock_guard<std::mutex> lock(g_capture_lock);
    return g_symbols.live.empty() ? 0 : g_symbols.live.back().symbol_pid;
}

bool has_symbol_context(uint32_t pid) {
    std::lock_guard<std::mutex> lock(g_capture_lock);
    return context_index(pid) >= 0;
}

void prepare_symbol_context(uint32_t pid, uint32_t tid) {
    std::lock_guard<std::mutex> lock(g_capture_lock);
    CaptureTarget target;
    std::u16string error;
    if (!open_target(pid, tid, target, error)) return;
    // The engine reads a module's symbols at the first question about it: asking about every
    // module now spares the walks of a hang that wait.
    std::vector<DWORD64> bases;
    SymEnumerateModulesW64(
        target.sym,
        [](PCWSTR, DWORD64 base, PVOID list) -> BOOL {
            static_cast<std::vector<DWORD64>*>(list)->push_back(base);
            return TRUE;
        },
        &bases);
    std::vector<uint8_t> buffer(sizeof(SYMBOL_INFOW) + kMaxNameChars * sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<SYMBOL_INFOW*>(buffer.data());
    for (DWORD64 base : bases) {
        info->SizeOfStruct = sizeof(SYMBOL_INFOW);
        info->MaxNameLen = kMaxNameChars;
        DWORD64 displacement = 0;
        SymFromAddrW(target.sym, base + 0x1000, &displacement, info);
    }
}

uint32_t symbol_context_initialisations() {
    std::lock_guard<std::mutex> lock(g_capture_lock);
    return g_symbols.initialisations;
}

namespace {

std::u16string company_name_of(const std::u16string& path) {
    return from_wide(read_version_string(to_wide(path), L"CompanyName"));
}

}  // namespace

SystemFileFacts system_file_facts() {
    SystemFileFacts facts;
    wchar_t dir[260] = {};
    UINT n = GetSystemDirectoryW(dir, 260);
    if (n > 0 && n < 260) facts.system_directory = from_wide(std::wstring_view(dir, n));
    facts.company_name = company_name_of;
    return facts;
}

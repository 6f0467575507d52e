// Owners of Windows resources: each closes what it holds when it goes out of scope, so a
// handle is closed on every path out of the code that opened it.
#pragma once
#include <windows.h>
#include <winhttp.h>

#include <utility>

// One owned resource. Traits name its type, the value that holds nothing, what counts as a
// real resource and how one is closed.
template <class Traits>
class Owned {
public:
    using Value = typename Traits::Value;

    Owned() = default;
    explicit Owned(Value value) : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Owned() { reset(); }

    Value get() const { return value_; }
    explicit operator bool() const { return Traits::valid(value_); }

    // Where a function that hands out a new resource writes it (what was held is closed first).
    Value* receive() {
        reset();
        return &value_;
    }
    // Gives the resource up without closing it.
    Value release() { return std::exchange(value_, Traits::empty()); }
    // Closes what is held and takes `value` instead.
    void reset(Value value = Traits::empty()) {
        if (Traits::valid(value_)) Traits::close(value_);
        value_ = value;
    }
    // Closes now, for code that must know whether closing worked (a written file's last
    // data can fail to reach the disk there). True when nothing was held.
    bool close() {
        const Value value = release();
        return !Traits::valid(value) || Traits::close(value);
    }

private:
    Value value_ = Traits::empty();
};

// Kernel objects: files, processes, threads, snapshots. Openers report failure with either
// null or INVALID_HANDLE_VALUE; both hold nothing.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool close(Value h) { return CloseHandle(h) != FALSE; }
};
using Handle = Owned<KernelHandleTraits>;

// FindFirstFileW searches.
struct FindHandleTraits {
    using Value = HANDLE;
    static Value empty() { return INVALID_HANDLE_VALUE; }
    static bool valid(Value h) { return h != INVALID_HANDLE_VALUE; }
    static bool close(Value h) { return FindClose(h) != FALSE; }
};
using FindHandle = Owned<FindHandleTraits>;

// Registry keys.
struct RegistryKeyTraits {
    using Value = HKEY;
    static Value empty() { return nullptr; }
    static bool valid(Value k) { return k != nullptr; }
    static bool close(Value k) { return RegCloseKey(k) == ERROR_SUCCESS; }
};
using RegistryKey = Owned<RegistryKeyTraits>;

// WinHTTP sessions, connections and requests.
struct InternetHandleTraits {
    using Value = HINTERNET;
    static Value empty() { return nullptr; }
    static bool valid(Value h) { return h != nullptr; }
    static bool close(Value h) { return WinHttpCloseHandle(h) != FALSE; }
};
using InternetHandle = Owned<InternetHandleTraits>;

// A COM interface pointer, released when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        reset(std::exchange(other.pointer_, nullptr));
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // Where a creating function writes the new interface (what was held is released first).
    T** receive() {
        reset();
        return &pointer_;
    }
    void reset(T* pointer = nullptr) {
        if (pointer_) pointer_->Release();
        pointer_ = pointer;
    }

private:
    T* pointer_ = nullptr;
};

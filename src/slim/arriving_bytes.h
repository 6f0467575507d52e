// A buffer that one thread fills front to back while others read behind it: how far it is
// filled, and waiting for more. The document data of a large file is decoded, counted,
// stripped and written out this way at once instead of one step after the other.
#pragma once
#include <atomic>
#include <cstdint>

class ArrivingBytes {
public:
    // The filler: where the bytes go (before anything is published), how far they are there
    // (never less than before), or that no more will come.
    void start(uint8_t* data) { data_ = data; }
    void publish(uint64_t end) {
        ready_.store(end, std::memory_order_release);
        ready_.notify_all();
    }
    void abandon() { publish(kAbandoned); }

    // A reader: waits until bytes [0, end) are there (true) or none will come (false). What
    // the filler wrote below `end` before publishing it can then be read.
    bool until(uint64_t end) const {
        for (uint64_t v = ready_.load(std::memory_order_acquire);; v = ready_.load(std::memory_order_acquire)) {
            if (v == kAbandoned) return false;
            if (v >= end) return true;
            ready_.wait(v, std::memory_order_acquire);
        }
    }
    // The buffer, once until() has returned true.
    uint8_t* bytes() const { return data_; }

private:
    static constexpr uint64_t kAbandoned = ~uint64_t(0);
    uint8_t* data_ = nullptr;
    std::atomic<uint64_t> ready_{0};
};

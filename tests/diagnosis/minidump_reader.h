// A small reader of our own for minidump files, for the tests: the header, the stream
// directory, the thread list and the module list, read by their documented layout (little-
// endian, no padding), with every offset checked against the file's size.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Both rva fields are offsets from the start of the file. read_dump keeps a thread only after
// checking that its stack and context ranges lie inside the file.
struct DumpThread {
    uint32_t id = 0;
    uint64_t stack_start = 0;   // the stack memory range saved for the thread
    uint32_t stack_size = 0;
    uint32_t stack_rva = 0;
    uint32_t context_size = 0;
    uint32_t context_rva = 0;
};

struct DumpModule {
    uint64_t base = 0;
    uint32_t size = 0;
    std::u16string name;   // the full path as the dump stores it
};

struct DumpStream {
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t rva = 0;
};

// When ok is false, error names the first check that failed, and the lists hold what was read
// before it.
struct DumpFile {
    bool ok = false;
    std::string error;
    uint32_t stream_count = 0;
    std::vector<DumpStream> streams;
    std::vector<DumpThread> threads;
    std::vector<DumpModule> modules;

    // Gives the first stream of the type, or null. The pointer leads into streams, so it is valid
    // only while this DumpFile lives and the list is not changed.
    const DumpStream* stream(uint32_t type) const {
        for (const DumpStream& s : streams)
            if (s.type == type) return &s;
        return nullptr;
    }
};

constexpr uint32_t kDumpThreadListStream = 3, kDumpModuleListStream = 4, kDumpSystemInfoStream = 7,
                   kDumpHandleDataStream = 12, kDumpUnloadedModuleListStream = 14, kDumpMiscInfoStream = 15,
                   kDumpMemoryInfoListStream = 16, kDumpThreadInfoListStream = 17;

// Keeps a reference to the bytes and no copy, so the string must outlive this object.
class DumpBytes {
public:
    explicit DumpBytes(const std::string& b) : bytes_(b) {}
    // Subtracts instead of adding offset and size, as that sum could wrap around for values taken
    // from a damaged file. With 100 bytes, offset 90 and size 20, 20 is more than the 10 left.
    bool has(uint64_t offset, uint64_t size) const { return offset <= bytes_.size() && size <= bytes_.size() - offset; }
    uint32_t u32(uint64_t offset) const { return uint32_t(get(offset, 4)); }
    uint64_t u64(uint64_t offset) const { return get(offset, 8); }

private:
    // A read outside the file gives 0, so a caller that must tell this from a stored 0 checks
    // has() itself. The loop starts at the highest byte: 78 56 34 12 becomes 0x12345678.
    uint64_t get(uint64_t offset, int size) const {
        uint64_t v = 0;
        if (!has(offset, uint64_t(size))) return 0;
        for (int i = size - 1; i >= 0; --i) v = v << 8 | uint8_t(bytes_[size_t(offset) + size_t(i)]);
        return v;
    }
    const std::string& bytes_;
};

inline DumpFile read_dump(const std::string& bytes) {
    DumpFile d;
    DumpBytes b(bytes);
    if (!b.has(0, 32) || bytes.compare(0, 4, "MDMP") != 0) {
        d.error = "no MDMP header";
        return d;
    }
    d.stream_count = b.u32(8);
    const uint32_t directory = b.u32(12);
    // The product is made in 64 bits, so a huge stream count cannot wrap to a small size and pass.
    if (!b.has(directory, uint64_t(d.stream_count) * 12)) {
        d.error = "stream directory outside the file";
        return d;
    }
    for (uint32_t i = 0; i < d.stream_count; ++i) {
        DumpStream s{b.u32(directory + i * 12), b.u32(directory + i * 12 + 4), b.u32(directory + i * 12 + 8)};
        if (s.type == 0) continue;   // unused entries
        if (!b.has(s.rva, s.size)) {
            d.error = "stream " + std::to_string(s.type) + " outside the file";
            return d;
        }
        d.streams.push_back(s);
    }
    // The stream list is complete by now, so the pointer stays valid while the threads are read.
    if (const DumpStream* s = d.stream(kDumpThreadListStream)) {
        const uint32_t n = b.u32(s->rva);
        // The list is a 4-byte count followed by 48 bytes per thread: two threads need 100 bytes.
        if (uint64_t(n) * 48 + 4 > s->size) {
            d.error = "thread list larger than its stream";
            return d;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t t = s->rva + 4 + uint64_t(i) * 48;
            DumpThread th{b.u32(t), b.u64(t + 24), b.u32(t + 32), b.u32(t + 36), b.u32(t + 40), b.u32(t + 44)};
            if (!b.has(th.stack_rva, th.stack_size) || !b.has(th.context_rva, th.context_size)) {
                d.error = "thread memory outside the file";
                return d;
            }
            d.threads.push_back(th);
        }
    }
    if (const DumpStream* s = d.stream(kDumpModuleListStream)) {
        const uint32_t n = b.u32(s->rva);
        if (uint64_t(n) * 108 + 4 > s->size) {
            d.error = "module list larger than its stream";
            return d;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t m = s->rva + 4 + uint64_t(i) * 108;
            DumpModule mod{b.u64(m), b.u32(m + 8), {}};
            const uint32_t name_rva = b.u32(m + 20);
            // An offset outside the file gives a length of 0 here, and the check below then fails
            // on the offset itself.
            const uint32_t name_bytes = b.u32(name_rva);
            if (!b.has(uint64_t(name_rva) + 4, name_bytes)) {
                d.error = "module name outside the file";
                return d;
            }
            // The length is in bytes and each UTF-16 unit takes two, low byte first: 6 bytes give
            // 3 units. An odd last byte is dropped.
            for (uint32_t k = 0; k + 1 < name_bytes; k += 2)
                mod.name.push_back(char16_t(uint8_t(bytes[name_rva + 4 + k]) | uint8_t(bytes[name_rva + 5 + k]) << 8));
            d.modules.push_back(std::move(mod));
        }
    }
    // A dump without a thread or module list is still ok; its list is just empty, so a test that
    // needs the stream has to ask for it.
    d.ok = true;
    return d;
}

// The thread's stack pointer from its saved x64 context (CONTEXT.Rsp at offset 0x98).
inline uint64_t dump_thread_rsp(const std::string& bytes, const DumpThread& t) {
    // Rsp takes 8 bytes from 0x98, so the context must reach 0xA0. A shorter one gives 0.
    if (t.context_size < 0xA0) return 0;
    return DumpBytes(bytes).u64(uint64_t(t.context_rva) + 0x98);
}

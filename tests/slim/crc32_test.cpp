// Every way the CRC can be computed, forced in turn, against zlib's crc32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "slim/crc32.h"

// Test names and messages show the path by name.
void PrintTo(Crc32Path path, std::ostream* out) { *out << crc32_path_name(path); }

namespace {

uint32_t zlib_crc(const uint8_t* p, size_t n) { return uint32_t(::crc32(0uL, p, uInt(n))); }

// Random bytes whose first byte sits on a 64-byte boundary, so that offsets give every
// misalignment a vector load can have.
class AlignedBytes {
public:
    explicit AlignedBytes(size_t size) : storage_(size + 64) {
        std::mt19937 rng(7);
        for (auto& b : storage_) b = uint8_t(rng());
        begin_ = storage_.data() + (64 - reinterpret_cast<uintptr_t>(storage_.data()) % 64) % 64;
    }
    const uint8_t* at(size_t offset) const { return begin_ + offset; }

private:
    std::vector<uint8_t> storage_;
    const uint8_t* begin_;
};

class Crc32PathTest : public ::testing::TestWithParam<Crc32Path> {
protected:
    void SetUp() override {
        if (!crc32_force_path(GetParam())) GTEST_SKIP() << "this processor has no " << crc32_path_name(GetParam());
    }
    void TearDown() override { crc32_force_path(crc32_best_path()); }
};

TEST_P(Crc32PathTest, MatchesZlibOnEveryLengthAndAlignment) {
    ASSERT_EQ(crc32_path(), GetParam());
    constexpr size_t kMaxLength = 4096;
    const AlignedBytes bytes(kMaxLength + 64);
    // Every length from an aligned start, and from a start that walks through offsets 1..63.
    for (size_t n = 0; n <= kMaxLength; ++n) {
        ASSERT_EQ(crc32(bytes.at(0), n), zlib_crc(bytes.at(0), n)) << "length " << n;
        const size_t offset = 1 + n % 63;
        ASSERT_EQ(crc32(bytes.at(offset), n), zlib_crc(bytes.at(offset), n)) << "length " << n << " at +" << offset;
    }
}

TEST_P(Crc32PathTest, MatchesZlibOnLargeInputs) {
    const size_t kLengths[] = {size_t(1) << 20, (size_t(3) << 20) + 4095, (size_t(5) << 20) + 17};
    const AlignedBytes bytes(kLengths[2] + 64);
    for (size_t n : kLengths)
        for (size_t offset : {0, 5, 48})
            EXPECT_EQ(crc32(bytes.at(offset), n), zlib_crc(bytes.at(offset), n)) << "length " << n << " at +" << offset;
}

TEST_P(Crc32PathTest, UpdateAndCombineAgreeWithTheWhole) {
    constexpr size_t kSize = 100003;
    const AlignedBytes bytes(kSize);
    const uint32_t whole = zlib_crc(bytes.at(0), kSize);
    for (size_t split : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(255), size_t(256), size_t(4099),
                         size_t(50001), kSize - 65, kSize}) {
        const size_t rest = kSize - split;
        const uint32_t first = crc32(bytes.at(0), split), second = crc32(bytes.at(split), rest);
        EXPECT_EQ(crc32_update(first, bytes.at(split), rest), whole) << "split at " << split;
        EXPECT_EQ(crc32_combine(first, second, rest), whole) << "split at " << split;
    }
    EXPECT_EQ(crc32_parallel(bytes.at(0), kSize), whole);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Crc32PathTest, ::testing::ValuesIn(kCrc32Paths),
                         [](const auto& info) { return std::string(crc32_path_name(info.param)); });

TEST(Crc32Paths, TheBestSupportedPathIsTheDefault) {
    EXPECT_EQ(crc32_path(), crc32_best_path());
    for (Crc32Path path : kCrc32Paths) {
        // Each path needs what the one before it needs: the supported ones run up to the best.
        EXPECT_EQ(crc32_path_supported(path), path <= crc32_best_path()) << crc32_path_name(path);
        // A path the processor lacks is refused and leaves the current one in place.
        if (!crc32_path_supported(path)) {
            EXPECT_FALSE(crc32_force_path(path));
            EXPECT_EQ(crc32_path(), crc32_best_path());
        }
    }
}

}  // namespace

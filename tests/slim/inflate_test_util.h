// Shared by the decoder tests: a decode that watches the bytes around its output, and zlib's
// verdict on the same stream as the oracle.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "slim/inflate.h"
#include "slim_test_util.h"

struct Decoded {
    int32_t status;
    uint32_t produced;
    uint32_t consumed;
    Bytes out;
};

// Decodes into a buffer with guard bytes on both sides, which must stay untouched. The input is
// copied to a buffer of its exact size, so that ASan sees any read past its end.
inline Decoded decode(const Bytes& in, uint32_t capacity) {
    Bytes buffer(capacity + 64, 0xA5);
    Bytes src = in;
    uint32_t out_len = capacity, in_len = uint32_t(src.size());
    const int32_t st = inflate_raw(buffer.data() + 32, &out_len, src.empty() ? nullptr : src.data(), &in_len);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(buffer[i], 0xA5) << "written before the output";
        EXPECT_EQ(buffer[capacity + 32 + i], 0xA5) << "written past the capacity";
    }
    Bytes out(buffer.begin() + 32, buffer.begin() + 32 + std::min(out_len, capacity));
    return {st, out_len, in_len, out};
}

// zlib's verdict: true with the output when it decodes a complete stream within capacity.
inline bool zlib_inflate(const Bytes& in, uint32_t capacity, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    out.assign(capacity + 1, 0);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(capacity);
    const int ret = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return ret == Z_STREAM_END;
}

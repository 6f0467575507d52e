// RIFF walks, palette clearing, analysis and repack verification.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

#include "slim/cdr_analysis.h"
#include "slim/slim_transforms.h"
#include "slim/zip_archive.h"
#include "slim_test_util.h"

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {

// A "bmrk" chunk inside `levels` nested lists.
Bytes nested_view(int levels) {
    Bytes inner = chunk("bmrk", bytes_of("v"));
    for (int i = 0; i < levels; ++i) inner = list("lvl" + std::to_string(i % 10), {inner});
    return riff("CDRT", {inner});
}

}  // namespace

TEST(RiffWalk, CountsDownToSevenLevels) {
    struct Case {
        const char* what;
        Bytes data;
        uint32_t views;
    };
    Bytes damaged = riff("CDRT", {chunk("bmrk", bytes_of("a")), chunk("bmrk", bytes_of("b"))});
    damaged[16] = 0xFF;   // first chunk's size runs past the end: nothing more is searched
    Bytes odd = riff("CDRT", {chunk("odd1", bytes_of("abc")), chunk("bmrk", {})});
    const std::vector<Case> cases = {
        {"not RIFF", bytes_of("RIFX0000CDRT"), 0},
        {"top level", riff("CDRT", {chunk("bmrk", {}), chunk("data", bytes_of("x")), chunk("bmrk", {})}), 2},
        {"after an odd-sized chunk", odd, 1},
        {"seven lists deep", nested_view(7), 1},
        {"eight lists deep", nested_view(8), 0},
        {"damaged size", damaged, 0},
        {"LIST smaller than its type", riff("CDRT", {chunk("LIST", bytes_of("ab")), chunk("bmrk", {})}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(count_riff_chunks(c.data, "bmrk"), c.views);
    }
}

TEST(RiffStrip, RemovesViewsAndRewritesSizes) {
    // The only view sits inside a LIST: the LIST shrinks by its span, RIFF size follows.
    const Bytes view = chunk("bmrk", bytes_of("view1"));   // 8 + 5 + pad = 14
    Bytes data = riff("CDRT", {chunk("vrsn", bytes_of("ab")), list("page", {chunk("obj ", bytes_of("1234")), view})});
    const uint32_t list_size_before = get_u32(data, 12 + 10 + 4);
    EXPECT_EQ(strip_riff_chunks(data, "bmrk"), 1);
    EXPECT_EQ(get_u32(data, 12 + 10 + 4), list_size_before - 14);
    EXPECT_EQ(get_u32(data, 4), data.size() - 8);
    EXPECT_EQ(count_riff_chunks(data, "bmrk"), 0u);
    EXPECT_TRUE(repair_riff_sizes(data));
    EXPECT_EQ(data.size() % 4, 0u);
    EXPECT_EQ(get_u32(data, 4), data.size() - 8);

    // A LIST whose remaining children have an odd length gets one zero byte after it.
    // The children left are one 9-byte chunk whose pad byte is missing.
    Bytes raw = bytes_of("RIFF");
    put_u32(raw, 0);
    Bytes body = bytes_of("CDRTLIST");
    put_u32(body, 4 + 8 + 8 + 1);
    body.insert(body.end(), {'p', 'a', 'g', 'e'});
    body.insert(body.end(), {'b', 'm', 'r', 'k', 0, 0, 0, 0});
    body.insert(body.end(), {'o', 'b', 'j', ' ', 1, 0, 0, 0, 'z'});
    raw.insert(raw.end(), body.begin(), body.end());
    EXPECT_EQ(strip_riff_chunks(raw, "bmrk"), 1);
    EXPECT_EQ(get_u32(raw, 16), 4u + 9u);   // type + the 9-byte chunk
    EXPECT_EQ(raw.size(), 12u + 8u + 13u + 1u);
    EXPECT_EQ(raw.back(), 0);

    // Nothing to remove, or not RIFF: the bytes stay as they were.
    Bytes clean = riff("CDRT", {chunk("data", bytes_of("abc"))});
    const Bytes copy = clean;
    EXPECT_EQ(strip_riff_chunks(clean, "bmrk"), 0);
    EXPECT_EQ(clean, copy);
    Bytes text = bytes_of("hello world, not riff");
    EXPECT_EQ(strip_riff_chunks(text, "bmrk"), -1);
    EXPECT_FALSE(repair_riff_sizes(text));
    EXPECT_EQ(text_of(text), "hello world, not riff");
}

TEST(RiffStrip, UnsearchedBytesAreCarriedOver) {
    // Lists eight deep are not searched, and a chunk with a damaged size ends the walk of its
    // range: both reach the new stream unchanged, as the view count does not see them either.
    Bytes deep = nested_view(8);
    Bytes with_top_view = deep;
    const Bytes top = chunk("bmrk", bytes_of("top"));
    with_top_view.insert(with_top_view.end(), top.begin(), top.end());
    with_top_view[4] = uint8_t(with_top_view.size() - 8);
    EXPECT_EQ(strip_riff_chunks(with_top_view, "bmrk"), 1);
    EXPECT_EQ(with_top_view.size(), deep.size());
    EXPECT_TRUE(std::equal(deep.begin() + 8, deep.end(), with_top_view.begin() + 8));

    Bytes damaged = riff("CDRT", {chunk("bmrk", {}), chunk("data", bytes_of("abcd"))});
    damaged[12 + 8 + 4] = 0x7F;   // "data" claims far more than is there
    const Bytes tail(damaged.begin() + 20, damaged.end());
    EXPECT_EQ(strip_riff_chunks(damaged, "bmrk"), 1);
    EXPECT_EQ(Bytes(damaged.begin() + 12, damaged.end()), tail);
}

TEST(RiffRepair, ClampsSizesToTheBytesPresent) {
    Bytes data = riff("CDRT", {list("page", {chunk("obj ", bytes_of("12345678"))})});
    data[16] = 0xF0;           // LIST size too large
    data[12 + 12 + 4] = 0x60;  // child size too large
    data.push_back(0xAA);      // not a multiple of 4
    ASSERT_TRUE(repair_riff_sizes(data));
    EXPECT_EQ(data.size() % 4, 0u);
    EXPECT_EQ(get_u32(data, 4), data.size() - 8);
    EXPECT_EQ(get_u32(data, 16), data.size() - 12 - 8);
    EXPECT_LE(get_u32(data, 28), get_u32(data, 16) - 12);
}

TEST(Palette, ClearingColourStyles) {
    struct Case {
        const char* what;
        std::string in;
        uint32_t count;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"two styles", "<p><colors><color a=\"1\"/><color b=\"2\"/><colorx/></colors></p>", 2,
         "<p><colors><page></page></colors></p>"},
        {"no styles", "<p><colors></colors></p>", 0, "<p><colors></colors></p>"},
        // Colours outside a colors list are the palette's own definitions, not styles.
        {"colours without a colors element", "<p><color a=\"1\"/></p>", 0, "<p><color a=\"1\"/></p>"},
        {"colours outside the list stay", "<p><space><color s=\"1\"/></space><colors><color a=\"1\"/></colors></p>", 1,
         "<p><space><color s=\"1\"/></space><colors><page></page></colors></p>"},
        {"short", "<col", 0, "<col"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = bytes_of(c.in);
        EXPECT_EQ(count_color_styles(b), c.count);
        EXPECT_EQ(clear_color_styles(b), c.count);
        EXPECT_EQ(text_of(b), c.out);
    }
}

TEST(Analysis, CountsWhatADocumentCarries) {
    DocParts parts;
    parts.views = 3;
    parts.colors = 4;
    parts.previews = 2;
    const CdrAnalysis a = analyze_cdr_bytes(build_document(parts));
    ASSERT_TRUE(a.ok);
    EXPECT_FALSE(a.legacy);
    EXPECT_EQ(a.views, 3u);
    EXPECT_EQ(a.color_styles, 4u);
    EXPECT_EQ(a.previews, 2u);
    EXPECT_EQ(a.preview_bytes, 300u + 301u);
    EXPECT_GT(a.root_size, 0u);

    const CdrAnalysis legacy = analyze_cdr_bytes(bytes_of("RIFF"));
    EXPECT_TRUE(legacy.ok);
    EXPECT_TRUE(legacy.legacy);
    EXPECT_EQ(legacy.views + legacy.color_styles + legacy.previews, 0u);

    const CdrAnalysis text = analyze_cdr_bytes(bytes_of("just some text"));
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.error, u"Not a recognizable CDR file (neither ZIP container nor legacy RIFF)");
    EXPECT_EQ(analyze_cdr_bytes({}).error, u"Cannot read file");
    EXPECT_EQ(analyze_cdr_file(u"/nonexistent/file.cdr").error, u"Cannot read file");

    // A zip with none of the named entries is analysed with all counts 0; a preview named
    // with other case still counts.
    const CdrAnalysis other = analyze_cdr_bytes(build_zip({{"Previews/Page1.png", bytes_of("x")}, {"misc", {}}}));
    EXPECT_TRUE(other.ok);
    EXPECT_EQ(other.previews, 1u);
    EXPECT_EQ(other.views, 0u);
}

TEST(Verify, RepackedArchiveMessages) {
    const Bytes good = riff("CDRT", {chunk("data", bytes_of("1234"))});
    Bytes padded = good;
    padded.push_back(0), padded.push_back(0);
    Bytes abnormal = good;
    abnormal[4] += 1;   // size = length - 7
    struct Case {
        const char* what;
        Bytes archive;
        bool ok;
        std::u16string message;
    };
    const std::vector<Case> cases = {
        {"exact", build_zip({{"content/riffData.cdr", good}}), true, u"Verified"},
        {"padding", build_zip({{"riffData.cdr", padded}}), true, u"Verified (RIFF tail has padding)"},
        {"abnormal size", build_zip({{"content/riffData.cdr", abnormal}}), false, u"RIFF size field abnormal"},
        {"root.dat only", build_zip({{"content/root.dat", good}}), true, u"Verified"},
        {"root.dat deflated", build_zip({{"root.dat", zlib_deflate_raw(good), 8, 0, uint32_t(good.size())}}), true, u"Verified"},
        {"no document data", build_zip({{"mimetype", bytes_of("x")}}), false, u"riffData.cdr not found"},
        {"riffData not RIFF", build_zip({{"content/riffData.cdr", bytes_of("RIFX00000000")}}), false, u"Invalid RIFF header"},
        {"not a zip", bytes_of("garbage"), false, u"ZIP structure damaged"},
        {"empty", {}, false, u"ZIP structure damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RepackCheck r = verify_repacked_archive(c.archive);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST(RiffStrip, ListPadAddedWhereTheInputHadNone) {
    // An unchanged odd-length list that ends its parent without its pad byte gets one in the
    // new stream, one byte longer than the input there; views come only after it. The
    // parent list's own pad byte (here 0x55) is rewritten as zero.
    Bytes inner = bytes_of("LIST");
    put_u32(inner, 4 + 9);
    inner.insert(inner.end(), {'o', 'b', 'j', 's', 'd', 'a', 't', 'a', 1, 0, 0, 0, 'z'});   // no pad
    Bytes outer = bytes_of("LIST");
    put_u32(outer, uint32_t(4 + inner.size()));
    outer.insert(outer.end(), {'p', 'a', 'g', 'e'});
    outer.insert(outer.end(), inner.begin(), inner.end());
    outer.push_back(0x55);   // the outer list's pad byte
    const Bytes view = chunk("bmrk", bytes_of("v"));
    Bytes data = riff("CDRT", {outer, view});

    Bytes expected_inner = inner;
    expected_inner.push_back(0);
    Bytes expected_outer = bytes_of("LIST");
    put_u32(expected_outer, uint32_t(4 + expected_inner.size()));
    expected_outer.insert(expected_outer.end(), {'p', 'a', 'g', 'e'});
    expected_outer.insert(expected_outer.end(), expected_inner.begin(), expected_inner.end());
    const Bytes expected = riff("CDRT", {expected_outer});

    EXPECT_EQ(strip_riff_chunks(data, "bmrk"), 1);
    EXPECT_EQ(data, expected);

    // With a view before it, the same list has room for its pad byte.
    Bytes with_view_first = riff("CDRT", {view, outer});
    EXPECT_EQ(strip_riff_chunks(with_view_first, "bmrk"), 1);
    EXPECT_EQ(with_view_first, expected);
}

namespace {

// A compressed section like the ones X5 documents keep their drawing and views in: a "doc "
// list holding a view table ("bmkt") of `views` saved views, and a style table whose bytes
// are no chunks.
Bytes section_with_views(int views) {
    std::vector<uint32_t> sizes;
    auto index_of = [&](uint32_t size) {
        sizes.push_back(size);
        return uint32_t(sizes.size() - 1);
    };
    Bytes table_children;
    for (int i = 0; i < views; ++i) table_children = table_children + indexed_chunk("bmrk", bytes_of("view" + std::to_string(i)), index_of(5 + (i >= 10)));
    Bytes bmkt = bytes_of("LIST");
    Bytes bmkt_data = bytes_of("bmkt");
    bmkt_data.insert(bmkt_data.end(), table_children.begin(), table_children.end());
    put_u32(bmkt, index_of(uint32_t(bmkt_data.size())));
    bmkt.insert(bmkt.end(), bmkt_data.begin(), bmkt_data.end());
    Bytes stlt = bytes_of("LIST");
    const Bytes stlt_data = bytes_of("stlt\x12\x00\x00\x00 raw style bytes");
    put_u32(stlt, index_of(uint32_t(stlt_data.size())));
    stlt.insert(stlt.end(), stlt_data.begin(), stlt_data.end());
    if (stlt_data.size() & 1) stlt.push_back(0);
    const Bytes obj = indexed_chunk("obj ", bytes_of("1234"), index_of(4));
    Bytes doc_data = bytes_of("doc ");
    doc_data = doc_data + obj + stlt + bmkt;
    Bytes inner = bytes_of("LIST");
    put_u32(inner, index_of(uint32_t(doc_data.size())));
    inner.insert(inner.end(), doc_data.begin(), doc_data.end());
    return compressed_section(inner, sizes);
}

}  // namespace

TEST(RiffViews, CountedInsideCompressedSections) {
    const Bytes riff_data = riff("CDRF", {chunk("vrsn", bytes_of("\xdc\x05")), compressed_section({}, {}),
                                          section_with_views(12), list("page", {chunk("bmrk", bytes_of("plain"))})});
    uint64_t budget = 1 << 20;
    const ViewCount v = count_views(riff_data, budget);
    EXPECT_EQ(v.plain, 1u);
    EXPECT_EQ(v.in_sections, 12u);
    EXPECT_LT(budget, uint64_t(1) << 20);
    // The plain walk does not look inside the sections.
    EXPECT_EQ(count_riff_chunks(riff_data, "bmrk"), 1u);
    // Without the memory to decode them the sections are not counted.
    uint64_t small = 100;
    EXPECT_EQ(count_views(riff_data, small).in_sections, 0u);
    EXPECT_EQ(small, 100u);

    // Damaged sections are passed over: a broken zlib stream, a cut header.
    Bytes broken = section_with_views(3);
    broken[12 + 16 + 8 + 4] ^= 0xFF;   // inside the deflated stream
    Bytes cut = chunk("LIST", bytes_of("cmpr\x01\x00"));
    for (const Bytes* section : {&broken, &cut}) {
        uint64_t b = 1 << 20;
        EXPECT_EQ(count_views(riff("CDRF", {*section}), b).in_sections, 0u);
    }
}

TEST(RiffViews, CompressedSectionsAreNeverTouched) {
    // A section whose compressed bytes happen to look like a view chunk where a child would
    // start: stripping and size repair leave every byte of it as it was.
    Bytes fake = bytes_of("cmpr");
    const Bytes looks_like_view = chunk("bmrk", bytes_of("not a view, compressed bytes"));
    fake.insert(fake.end(), looks_like_view.begin(), looks_like_view.end());
    const Bytes section = chunk("LIST", fake);
    Bytes data = riff("CDRF", {section, chunk("bmrk", bytes_of("real"))});
    EXPECT_EQ(strip_riff_chunks(data, "bmrk"), 1);
    ASSERT_TRUE(repair_riff_sizes(data));
    EXPECT_TRUE(std::equal(section.begin(), section.end(), data.begin() + 12));
}

namespace {

// Document data as the slim gets it from a large entry: arriving piece by piece (in random
// steps) while the view count follows the decoder and the strip follows the count, and a
// writer behind the strip takes what it makes final as it goes, zeros for the size fields it
// may still change.
struct Followed {
    bool counted = false;
    ViewCount count;
    StrippedSoFar::Snapshot outcome;
    Bytes buffer;   // what the strip left there
    Bytes taken;    // what the writer took, its zeros mended from the buffer at the end
};

Followed follow(const Bytes& data, unsigned seed, uint64_t step) {
    Followed f;
    f.buffer.resize(data.size());
    ArrivingBytes decoded, counted;
    StrippedSoFar stripped;
    decoded.start(f.buffer.data());
    uint64_t budget = 1 << 20;
    std::thread counter([&] { f.counted = count_views_following(data.size(), budget, decoded, counted, f.count); });
    std::thread strip([&] { strip_riff_chunks_following(data.size(), "bmrk", counted, stripped, step); });
    std::vector<uint64_t> zeros;
    std::thread writer([&] {
        for (;;) {
            const StrippedSoFar::Snapshot now = stripped.wait_beyond(f.taken.size());
            if (now.finished && !now.walked) return;
            // The fields are never read here: the strip may be writing them.
            std::vector<uint64_t> fields;
            for (const uint64_t header : now.open)
                if (header + 4 >= f.taken.size() && header + 4 < now.end) fields.push_back(header + 4);
            if (4 >= f.taken.size() && 4 < now.end) fields.push_back(4);
            std::sort(fields.begin(), fields.end());
            fields.push_back(now.end);
            for (const uint64_t field : fields) {
                f.taken.insert(f.taken.end(), f.buffer.begin() + std::ptrdiff_t(f.taken.size()), f.buffer.begin() + std::ptrdiff_t(field));
                if (field == now.end) break;
                zeros.push_back(field);
                f.taken.insert(f.taken.end(), 4, 0);
            }
            if (now.finished) return;
        }
    });
    std::mt19937 rng(seed);
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min<size_t>(data.size() - at, 1 + rng() % 700);
        std::copy_n(data.begin() + std::ptrdiff_t(at), n, f.buffer.begin() + std::ptrdiff_t(at));
        at += n;
        decoded.publish(at);
    }
    if (data.empty()) decoded.publish(0);
    counter.join();
    strip.join();
    writer.join();
    f.outcome = stripped.outcome();
    for (const uint64_t field : zeros) std::copy_n(f.buffer.begin() + std::ptrdiff_t(field), 4, f.taken.begin() + std::ptrdiff_t(field));
    return f;
}

// A random tree of lists and chunks with views at every level, odd sizes and pad bytes.
Bytes random_riff(unsigned seed) {
    std::mt19937 rng(seed);
    std::function<std::vector<Bytes>(int)> children = [&](int depth) {
        std::vector<Bytes> out;
        const int n = 1 + int(rng() % 6);
        for (int i = 0; i < n; ++i) {
            const unsigned pick = rng() % 10;
            if (pick < 3 && depth < 9) {
                out.push_back(list("lv" + std::to_string(depth % 10) + "x", children(depth + 1)));
            } else if (pick < 5) {
                out.push_back(chunk("bmrk", Bytes(rng() % 40, 'v')));
            } else {
                Bytes payload(rng() % (pick == 9 ? 200000 : 3000));
                for (auto& b : payload) b = uint8_t(rng());
                out.push_back(chunk("obj ", payload));
            }
        }
        return out;
    };
    std::vector<Bytes> top;
    for (int i = 0; i < 6; ++i) {
        const std::vector<Bytes> some = children(0);
        top.insert(top.end(), some.begin(), some.end());
    }
    return riff("CDRT", top);
}

}  // namespace

TEST(RiffStrip, FollowingTheDecoderMakesWhatTheWholeStripMakes) {
    struct Case {
        std::string what;
        Bytes data;
    };
    // A list whose children stop short of its end: the strip drops the odd bytes.
    Bytes short_children = list("page", {chunk("obj ", bytes_of("12345")), chunk("bmrk", {})});
    short_children.insert(short_children.end(), {'w', 'x', 'y', 'z'});
    short_children[4] = uint8_t(short_children[4] + 4);
    Bytes damaged_last = riff("CDRT", {list("page", {chunk("bmrk", bytes_of("v")), chunk("obj ", bytes_of("abcd"))})});
    damaged_last[damaged_last.size() - 8] = 0x7F;   // the last chunk claims more than is there
    Bytes pad_missing = bytes_of("RIFF");
    put_u32(pad_missing, 0);
    pad_missing = pad_missing + bytes_of("CDRTLIST");
    put_u32(pad_missing, 4 + 8 + 8 + 1);
    pad_missing = pad_missing + bytes_of("pagebmrk") + Bytes(4, 0) + bytes_of("obj ") + Bytes{1, 0, 0, 0, 'z'};
    std::vector<Case> cases = {
        {"views at several levels", riff("CDRT", {chunk("bmrk", bytes_of("a")), list("page", {chunk("obj ", bytes_of("123")),
                                                                                            list("layr", {chunk("bmrk", {})})})})},
        {"no views", riff("CDRT", {list("page", {chunk("obj ", bytes_of("12345678"))})})},
        {"a list with bytes after its children", riff("CDRT", {short_children, chunk("bmrk", {})})},
        {"a damaged last chunk", damaged_last},
        {"a pad byte the input lacks", pad_missing},
        {"eight lists deep", nested_view(8) + chunk("bmrk", bytes_of("top"))},
        {"views in compressed sections", riff("CDRF", {section_with_views(5), list("page", {chunk("bmrk", bytes_of("p"))})})},
        {"not RIFF", bytes_of("RIFX and more bytes after it")},
        {"shorter than a header", bytes_of("RIFF")},
    };
    for (unsigned seed = 1; seed <= 4; ++seed) cases.push_back({"random " + std::to_string(seed), random_riff(seed)});
    for (const auto& c : cases) {
        for (unsigned seed = 0; seed < 4; ++seed) {
            // Told of the strip's progress after every move too: a header just moved is among
            // the open lists then.
            const uint64_t step = seed % 2 == 0 ? 1 : StrippedSoFar::kStep;
            SCOPED_TRACE(c.what + ", steps " + std::to_string(seed));
            Followed f = follow(c.data, seed, step);
            uint64_t budget = 1 << 20;
            const ViewCount count = count_views(c.data, budget);
            ASSERT_TRUE(f.counted);
            EXPECT_EQ(f.count.plain, count.plain);
            EXPECT_EQ(f.count.in_sections, count.in_sections);
            Bytes whole = c.data;
            const int32_t removed = strip_riff_chunks(whole, "bmrk");
            ASSERT_TRUE(f.outcome.finished);
            if (removed < 0) {
                EXPECT_EQ(f.outcome.removed, -1);
                continue;
            }
            if (!f.outcome.walked) {
                // Stopped where the in-place walk cannot go on: the bytes are still as they came.
                EXPECT_EQ(f.buffer, c.data);
                continue;
            }
            EXPECT_EQ(f.outcome.removed, removed);
            EXPECT_EQ(f.taken.size(), f.outcome.end);
            if (removed == 0) continue;
            Bytes made(f.buffer.begin(), f.buffer.begin() + std::ptrdiff_t(f.outcome.end));
            const uint32_t size = uint32_t(made.size() - 8);
            for (int k = 0; k < 4; ++k) made[size_t(4 + k)] = uint8_t(size >> (8 * k));
            EXPECT_EQ(made, whole);
            std::copy_n(made.begin() + 4, 4, f.taken.begin() + 4);
            EXPECT_EQ(f.taken, whole);
        }
    }
}

// Looking inside a .cdr document: ZIP document or legacy RIFF file, and how much
// removable material it carries; checking a repacked archive before it takes the
// document's place.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "slim/arriving_bytes.h"
#include "slim/file_steps.h"
#include "slim/zip_reader.h"

struct ZipArchive;

// Entry names the document engine looks for (compared with zip_names_equal / zip_name_has_prefix).
// The document data that slimming reads and rewrites:
inline constexpr std::u16string_view kRootDataName = u"content/root.dat";
inline constexpr std::u16string_view kSecondDataName = u"content/data2.dat";
inline constexpr std::u16string_view kRiffDataName = u"content/riffData.cdr";   // X5 documents
// Where the verification of a repacked archive looks for RIFF data, in order:
inline constexpr std::u16string_view kRiffDataVerifyNames[] = {u"content/riffData.cdr", u"riffData.cdr"};
inline constexpr std::u16string_view kRootDataVerifyNames[] = {u"content/root.dat", u"root.dat"};
inline constexpr std::u16string_view kPaletteNames[] = {u"color/docPalette.xml", u"docPalette.xml"};
inline constexpr std::u16string_view kPreviewPrefixes[] = {u"previews/", u"metadata/thumbnails/"};

// Limits no real document comes near (the largest seen declares about 22 times the file in
// one entry): everything but the previews may declare at most this many times the file's size
// (plus a little for tiny files), and what is decoded whole at most this share of the memory
// that slimming may take, 3 x the file + 64 MiB.
inline constexpr uint64_t kMaxDeclaredPerFileByte = 64;
inline constexpr uint64_t kDeclaredAllowance = uint64_t(1) << 20;
inline constexpr uint64_t kDecodedPerFileByte = 2;
inline constexpr uint64_t kDecodedAllowance = uint64_t(32) << 20;

struct CdrAnalysis {
    bool ok = false;
    std::u16string error;
    bool legacy = false;
    uint32_t color_styles = 0;
    uint32_t views = 0;               // every saved view found
    uint32_t views_in_sections = 0;   // of those, the ones inside compressed sections: left in place
    uint32_t previews = 0;
    uint64_t preview_bytes = 0;       // their declared sizes: previews are never decoded
    uint64_t root_size = 0;
    uint64_t file_size = 0;
};

struct RepackCheck {
    bool ok = false;
    std::u16string message;
};

// What the analysis decoded and found, for slimming to go on with.
struct OpenedDocument {
    ZipDirectory directory;
    int palette = -1;   // index of the palette entry read, or -1
    std::vector<uint8_t> palette_content;
    // The RIFF data views are stripped from: content/root.dat, content/data2.dat and
    // content/riffData.cdr, decoded (index -1 where there is none).
    struct RiffData {
        explicit RiffData(std::u16string_view entry) : name(entry) {}
        std::u16string_view name;
        int index = -1;
        std::vector<uint8_t> content;
        uint32_t plain_views = 0;
    };
    RiffData riff[3] = {RiffData(kRootDataName), RiffData(kSecondDataName), RiffData(kRiffDataName)};
    std::vector<char> checked;   // by entry: decoded whole and found sound
};

// Someone who reads one large entry of document data while it is decoded (slimming, which
// strips it and writes it out meanwhile). The analysis counts the entry's views on a thread of
// its own just behind the decoder and tells `counted` how far it is done: below that the
// bytes may be overwritten. On any failure `counted` is abandoned.
struct DecodeFollower {
    int entry = -1;   // the entry followed, chosen at the latest when the small entries are seen
    ArrivingBytes counted;
};

CdrAnalysis analyze_cdr_file(std::u16string_view path);
// The same analysis of bytes already in memory.
CdrAnalysis analyze_cdr_bytes(std::span<const uint8_t> bytes);
// The same of a document wherever it lies, keeping what slimming needs. `small_entries_seen`,
// when set, is told the analysis so far (palette and previews) before the document data,
// whose decoding takes the time, is decoded. On a failure `opened` keeps what was decoded.
CdrAnalysis analyze_document(const ZipSource& source, OpenedDocument& opened,
                             const std::function<void(const CdrAnalysis&)>& small_entries_seen = {},
                             DecodeFollower* follower = nullptr);

// The document's bytes as a source for reading the archive in place.
ZipSource document_source(const DocumentFile& file);
// What a failure to open the document tells the user.
std::u16string open_problem_text(FileProblem problem);

// The line of a damaged entry: "damaged entry <name> (<problem>); file not modified".
std::u16string damaged_entry_text(std::u16string_view name, std::u16string_view problem);

// Chunks with that 4-byte id in a RIFF stream, down to seven list levels, outside compressed
// sections.
uint32_t count_riff_chunks(std::span<const uint8_t> riff, std::string_view id);

// Saved views ("bmrk" chunks) in a RIFF stream: plain ones, and those inside compressed
// sections, which are decoded for it as far as `budget` (bytes) allows and reduce it.
struct ViewCount {
    uint32_t plain = 0;
    uint32_t in_sections = 0;
};
ViewCount count_views(std::span<const uint8_t> riff, uint64_t& budget);
// The same count of `size` bytes of document data still arriving in `decoded`, telling
// `counted` (which gets decoded's buffer) how far it is done. False, with `counted` abandoned,
// when the bytes stopped coming or a section had no room.
bool count_views_following(uint64_t size, uint64_t& budget, const ArrivingBytes& decoded, ArrivingBytes& counted,
                           ViewCount& v);

// A palette's list of colour styles: from its first "<colors>" to the end of its last
// "</colors>"; begin == end when it has none. Colours defined elsewhere in the palette (its
// colour spaces, say) are not styles and stay where they are.
struct PaletteSpan {
    size_t begin = 0, end = 0;
};
PaletteSpan color_list_span(std::span<const uint8_t> palette);

// Occurrences of "<color " (with the space) inside that list: the styles clearing removes.
uint32_t count_color_styles(std::span<const uint8_t> palette);

// Checks a new archive before it is written over the document: it opens, and its main RIFF
// data starts with a sound RIFF header whose size fits the data's length.
RepackCheck verify_repacked_archive(std::span<const uint8_t> archive);
RepackCheck verify_archive(const ZipSource& archive);

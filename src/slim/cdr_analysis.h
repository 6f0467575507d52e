// Looking inside a .cdr document: ZIP document or legacy RIFF file, and how much
// removable material it carries; checking a repacked archive before it is written.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ZipArchive;

// Entry names the document engine looks for (compared with zip_names_equal / zip_name_has_prefix).
// The document data that slimming reads and rewrites:
inline constexpr std::u16string_view kRootDataName = u"content/root.dat";
inline constexpr std::u16string_view kSecondDataName = u"content/data2.dat";
// Where the verification of a repacked archive looks for RIFF data, in order:
inline constexpr std::u16string_view kRiffDataVerifyNames[] = {u"content/riffData.cdr", u"riffData.cdr"};
inline constexpr std::u16string_view kRootDataVerifyNames[] = {u"content/root.dat", u"root.dat"};
inline constexpr std::u16string_view kPaletteNames[] = {u"color/docPalette.xml", u"docPalette.xml"};
inline constexpr std::u16string_view kPreviewPrefixes[] = {u"previews/", u"metadata/thumbnails/"};

struct CdrAnalysis {
    bool ok = false;
    std::u16string error;
    bool legacy = false;
    uint32_t color_styles = 0;
    uint32_t views = 0;
    uint32_t previews = 0;
    uint64_t preview_bytes = 0;
    uint64_t root_size = 0;
    uint64_t file_size = 0;
};

struct RepackCheck {
    bool ok = false;
    std::u16string message;
};

CdrAnalysis analyze_cdr_file(std::u16string_view path);
// The same analysis of bytes already in memory.
CdrAnalysis analyze_cdr_bytes(std::span<const uint8_t> bytes);

// The analysis in its two steps, for a caller that goes on to slim the document: opening
// the archive and looking at its small entries (palette, previews), then decoding the
// document data entries and counting the views, the one step whose cost grows with the
// document. The archive reads the bytes where they are: they must stay unchanged while
// it is in use. The opened archive and the decoded entries are left behind in `opened`.
struct OpenedDocument {
    ZipArchive* zip = nullptr;           // filled when the bytes are a ZIP archive
    std::vector<uint8_t> root_data;      // content/root.dat
    std::vector<uint8_t> second_data;    // content/data2.dat
};
CdrAnalysis open_cdr_document(std::span<const uint8_t> bytes, OpenedDocument& opened);
void read_cdr_document_data(CdrAnalysis& analysis, OpenedDocument& opened);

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

// Occurrences of "<color " (with the space) in a palette.
uint32_t count_color_styles(std::span<const uint8_t> palette);

RepackCheck verify_repacked_archive(std::span<const uint8_t> archive);

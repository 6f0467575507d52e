// In-memory ZIP container: open, look up, read, replace, remove, write a new archive.
// No ZIP64, no encryption, one disk. Replaced content is stored deflated when that is
// smaller; everything else an entry's records said is written back as it was.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "slim/zip_names.h"
#include "slim/zip_reader.h"

struct ZipArchive {
    std::vector<ZipEntry> entries;
    std::vector<uint8_t> archive_bytes;
    std::string comment;   // the archive comment, written back

    // Copies the bytes (unless they are archive_bytes itself) and parses them.
    ZipOpenResult open(std::span<const uint8_t> bytes);
    // Takes over the buffer without copying it.
    ZipOpenResult open(std::vector<uint8_t>&& bytes);
    // Parses bytes that stay where they are, unchanged, for as long as the archive is used
    // (a file mapped into memory); nothing is copied and archive_bytes stays empty.
    ZipOpenResult open_borrowed(std::span<const uint8_t> bytes);
    // The archive bytes the entries point into: archive_bytes, or the borrowed bytes.
    std::span<const uint8_t> source() const { return borrowed_ ? borrowed_bytes_ : std::span<const uint8_t>(archive_bytes); }

    // First live entry of that name, or null.
    const ZipEntry* find_live(std::u16string_view name) const;
    std::span<const uint8_t> stored_bytes(const ZipEntry& entry) const;

    // Uncompressed content of the first live entry of that name; empty when there is
    // none or it does not decode.
    std::vector<uint8_t> read_entry(std::u16string_view name) const;
    bool has_entry(std::u16string_view name) const;
    // New content for the first live entry of that name: deflated when that is smaller, else
    // stored. False when there is no such entry (or no memory to compress in).
    bool replace_entry(std::u16string_view name, std::span<const uint8_t> bytes);
    bool remove_entry(std::u16string_view name);
    std::vector<std::u16string> list_names() const;

    // A complete new archive; empty when it would pass 4 GiB or 65,535 entries.
    std::vector<uint8_t> serialize() const;

private:
    bool borrowed_ = false;
    std::span<const uint8_t> borrowed_bytes_;
    uint64_t serialized_size() const;   // 0 when serialize would refuse
    void write_archive(uint8_t* out) const;
    ZipOpenResult parse();
    ZipEntry* find_live_mutable(std::u16string_view name);
};

// Largest output a DEFLATE stream of that many bytes can produce (258 bytes per 2 bits,
// plus slack); used to bound buffers for declared sizes.
uint64_t inflate_output_bound(uint64_t compressed_size);

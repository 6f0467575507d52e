// The three slimming transforms: drop RIFF chunks, make RIFF sizes consistent, empty the
// colour-style list of a palette.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "slim/arriving_bytes.h"

// Removes every chunk with that 4-byte id (down to seven list levels) and rewrites the
// sizes of the lists that held them. Returns the number removed, or -1 when the bytes are
// not RIFF data. The bytes change only when at least one chunk was removed.
int32_t strip_riff_chunks(std::vector<uint8_t>& riff, std::string_view id);

// What a strip of bytes still arriving has made of them so far, for a writer behind it: the
// output's bytes below `end` are final but for the size fields of the lists the strip is
// still inside (`open`: where their headers are; the field is the 4 bytes after the id) and
// the RIFF size at offset 4. Once `finished`, `walked` says whether the strip went through
// to the end (then `end` is the output's length) and `removed` what it removed (-1: not RIFF).
class StrippedSoFar {
public:
    static constexpr uint64_t kStep = uint64_t(256) << 10;   // told in steps of about this much, by default

    struct Snapshot {
        uint64_t end = 0;
        std::vector<uint64_t> open;
        bool finished = false;
        bool walked = false;
        int32_t removed = 0;
    };
    // The strip.
    void publish(uint64_t end, const std::vector<uint64_t>& open);
    void finish(bool walked, int32_t removed);
    // The writer: waits until more than `have` bytes are final, or the strip is over.
    Snapshot wait_beyond(uint64_t have) const;
    // Waits for the strip to be over.
    Snapshot outcome() const;

private:
    mutable std::mutex m_;
    mutable std::condition_variable changed_;
    uint64_t end_ = 0;
    std::vector<uint64_t> open_;
    bool finished_ = false, walked_ = false;
    int32_t removed_ = 0;
};

// The in-place strip of strip_riff_chunks run on `size` bytes of document data while they
// are still arriving in `counted`'s buffer (they may be overwritten below what it has),
// telling `out` as it goes. The buffer then holds what strip_riff_chunks would make of it,
// before its last step (the cut to the output's length and the RIFF size), when the walk went
// through and removed a chunk; when it did not go through, the buffer is still exactly what
// arrived. Without anything removed the buffer may have changed all the same: it is no longer
// the document data then. `out` is told in steps of at least `step` bytes.
void strip_riff_chunks_following(uint64_t size, std::string_view id, const ArrivingBytes& counted,
                                 StrippedSoFar& out, uint64_t step = StrippedSoFar::kStep);

// Pads to a multiple of 4 and clamps the RIFF, top-level and list-child size fields to the
// bytes present. False (bytes untouched) when they are not RIFF data. `clamped`, when set,
// gets where the size fields it cut are (the RIFF size is always rewritten).
bool repair_riff_sizes(std::vector<uint8_t>& riff, std::vector<uint64_t>* clamped = nullptr);

// Empties the palette's list of colour styles (everything from the first "<colors>" through
// the last "</colors>" becomes an empty list) and returns how many styles it held, as
// count_color_styles counts them. Without any style the bytes stay as they are.
uint32_t clear_color_styles(std::vector<uint8_t>& palette);

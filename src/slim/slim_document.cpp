#include "slim/slim_document.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/timestamp.h"
#include "slim/crc32.h"
#include "slim/deflate_parts.h"
#include "slim/file_steps.h"
#include "slim/le_bytes.h"
#include "slim/run_parts.h"
#include "slim/slim_transforms.h"
#include "slim/zip_names.h"
#include "slim/zip_records.h"

namespace {

const char16_t kLegacyError[] =
    u"Legacy format file (a bare RIFF file of CorelDRAW X3 or earlier): not supported yet. Re-save as X6+ in CDR first";
const char16_t kOutOfMemory[] = u"Not enough memory to slim this file. File not modified.";
constexpr size_t kCopyPiece = size_t(4) << 20;

SlimResult failed(SlimResult r, std::u16string error) {
    r.ok = false;
    r.error = std::move(error);
    return r;
}

unsigned worker_threads() {
    static const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return n;
}

// Starts `work` on `thread`; with no thread to be had, does it here and now.
void start_or_do(std::thread& thread, const std::function<void()>& work) {
    try {
        thread = std::thread(work);
    } catch (const std::system_error&) {
        work();
    }
}

std::u16string backup_problem_text(FileProblem p) {
    if (p == FileProblem::DiskFull) return u"Backup failed (disk is full), aborted. File not modified.";
    if (p == FileProblem::Changed) return u"File was changed by another program while being slimmed. File not modified.";
    return u"Backup failed (target not writable), aborted. File not modified.";
}

std::u16string write_problem_text(FileProblem p) {
    if (p == FileProblem::DiskFull) return u"Disk is full. File not modified.";
    if (p == FileProblem::NotWritable || p == FileProblem::Exists)
        return u"Cannot write beside the file (folder not writable). File not modified.";
    if (p == FileProblem::Changed) return u"File was changed by another program while being slimmed. File not modified.";
    return u"Failed to write the slimmed file. File not modified.";
}

// Whether slimming leaves the entry out unread: a preview, when they go.
bool removed_unread(const ZipEntry& e, const SlimOptions& options) {
    if (!options.delete_previews) return false;
    for (auto prefix : kPreviewPrefixes)
        if (zip_name_has_prefix(e.name, prefix)) return true;
    return false;
}

// Puts an entry out as the document stores it: its local header, then its stored bytes, each
// piece told to `piece_out` once it is out.
FileProblem copy_entry_out(const ZipSource& source, const ZipEntry& e, NewFile& out, ZipWritten& w,
                           const std::function<void(uint64_t)>& piece_out) {
    w = ZipWritten{e.crc, e.compressed_size, e.uncompressed_size, uint32_t(out.size)};
    if (out.size > 0xFFFFFFFFu) return FileProblem::Failed;   // no 64-bit offsets
    std::vector<uint8_t> header(size_t(zip_local_header_size(e)));
    put_zip_local_header(header.data(), e, w);
    FileProblem problem = append_new_file(out, header);
    if (problem != FileProblem::None) return problem;
    const bool read = read_stored_bytes(source, e, kCopyPiece, [&](std::span<const uint8_t> piece) {
        problem = append_new_file(out, piece);
        if (problem == FileProblem::None && piece_out) piece_out(piece.size());
        return problem == FileProblem::None;
    });
    return read || problem != FileProblem::None ? problem : FileProblem::Changed;
}

// Document data this large, which hardly deflated in the document, is written out while it is
// still decoded (when only entries copied or left out come before it).
constexpr uint64_t kEarlyMin = 2 * kCopyPiece;

// The largest entry of document data, when it is worth writing out early; -1 otherwise.
int early_entry(const OpenedDocument& doc, const SlimOptions& options) {
    const std::vector<ZipEntry>& entries = doc.directory.entries;
    int best = -1;
    for (const auto& riff : doc.riff)
        if (riff.index >= 0 && (best < 0 || entries[size_t(riff.index)].uncompressed_size >
                                                entries[size_t(best)].uncompressed_size))
            best = riff.index;
    if (!options.strip_views || best < 0) return -1;
    const ZipEntry& e = entries[size_t(best)];
    const bool deflates = e.method != 0 && uint64_t(e.compressed_size) * 8 < uint64_t(e.uncompressed_size) * 7;
    if (!e.located || e.uncompressed_size < kEarlyMin || deflates) return -1;
    for (int i = 0; i < best; ++i) {
        if (i == doc.palette || !entries[size_t(i)].located) return -1;
        for (const auto& riff : doc.riff)
            if (riff.index == i) return -1;
    }
    return best;
}

// One piece of the early writing: bytes [offset, offset + size) of the document data as they
// went out, or a size field still to come (written as zeros, mended at the end).
struct EarlyPiece {
    uint64_t offset = 0, size = 0;
    uint32_t crc = 0;
    bool hole = false;
};

// The new archive started while the document data is still decoded: the entries before the
// data as they are stored, then the data as the strip following the decoder makes it final,
// stored. Stopped once the strip is over; the new archive's writing then takes over from it,
// or cuts off the data when it is to go out otherwise after all.
struct EarlyStart {
    DecodeFollower follower;
    StrippedSoFar stripped;
    std::thread strip, writer;
    std::atomic<bool> stop{false};

    // What the writer put out, to be looked at once it is stopped.
    size_t next = 0;                    // the first entry not out (all before it are, or are left out)
    std::vector<ZipEntry> kept;
    std::vector<ZipWritten> written;
    uint64_t copied = 0;                // stored bytes of the entries copied
    uint64_t kept_end = 0;              // the file's size after them
    uint64_t data_at = 0;               // where the followed entry's data begins, once its header is out
    uint64_t data_out = 0;              // how much of the data is out
    std::vector<EarlyPiece> pieces;
    FileProblem problem = FileProblem::None;
    bool usable = false;                // the data out is what the new archive takes

    bool started() const { return follower.entry >= 0; }

    void start(const ZipSource& source, const OpenedDocument& doc, int entry, const SlimOptions& options,
               NewFile& out) {
        // Both wait for the decoding on this thread: without threads of their own there is no
        // early start (and without the writer's, the strip alone).
        const uint64_t size = doc.directory.entries[size_t(entry)].uncompressed_size;
        try {
            strip = std::thread([this, size] { strip_riff_chunks_following(size, "bmrk", follower.counted, stripped); });
            follower.entry = entry;
            writer = std::thread([this, &source, &doc, &options, &out] { write(source, doc.directory.entries, options, out); });
        } catch (const std::system_error&) {
        }
    }

    void write(const ZipSource& source, const std::vector<ZipEntry>& entries, const SlimOptions& options,
               NewFile& out) {
        const size_t entry = size_t(follower.entry);
        for (; next < entry && !stop; ++next) {
            if (removed_unread(entries[next], options)) continue;
            ZipWritten w;
            problem = copy_entry_out(source, entries[next], out, w, [this](uint64_t n) { copied += n; });
            if (problem != FileProblem::None) return;
            kept.push_back(entries[next]);
            written.push_back(w);
            kept_end = out.size;
        }
        if (stop) return;
        // The header goes in once the sizes are known.
        const std::vector<uint8_t> header(size_t(zip_local_header_size(entries[entry])), 0);
        if (out.size > 0xFFFFFFFFu || (problem = append_new_file(out, header)) != FileProblem::None) return;
        data_at = out.size;
        while (!stop && problem == FileProblem::None) {
            const StrippedSoFar::Snapshot now = stripped.wait_beyond(data_out);
            if (now.finished && !now.walked) return;
            put_final(now, out);
            if (now.finished) return;
        }
    }

    // Puts out the data's bytes up to what the strip has made final, size fields that may still
    // change (the RIFF size and those of lists still open) as zeros.
    void put_final(const StrippedSoFar::Snapshot& now, NewFile& out) {
        const uint8_t* data = follower.counted.bytes();
        std::vector<uint64_t> fields;
        for (const uint64_t header : now.open)
            if (header + 4 >= data_out && header + 4 < now.end) fields.push_back(header + 4);
        if (4 >= data_out && 4 < now.end) fields.push_back(4);
        std::sort(fields.begin(), fields.end());
        static const uint8_t kZeros[4] = {};
        // In pieces of a few MB, looking for a stop in between: the strip may be far ahead.
        auto put = [&](uint64_t to, bool hole) {
            while (data_out < to && !stop && problem == FileProblem::None) {
                const uint8_t* from = hole ? kZeros : data + data_out;
                const uint64_t n = std::min<uint64_t>(to - data_out, kCopyPiece);
                problem = append_new_file(out, {from, size_t(n)});
                pieces.push_back({data_out, n, hole ? 0 : crc32(from, size_t(n)), hole});
                data_out += n;
            }
        };
        for (const uint64_t field : fields) {
            put(field, false);
            put(field + 4, true);
        }
        put(now.end, false);
    }

    // Waits for the strip and stops the writer (the data's bytes are not read by it after this).
    StrippedSoFar::Snapshot stop_writing() {
        const StrippedSoFar::Snapshot outcome = stripped.outcome();
        stop = true;
        if (writer.joinable()) writer.join();
        if (strip.joinable()) strip.join();
        return outcome;
    }

    // Views stripped from the followed entry's decoded `content` as strip_riff_chunks would, now
    // that all of it is there; the number removed. Decides whether the data out is usable.
    int32_t finish_strip(std::vector<uint8_t>& content, uint32_t plain_views) {
        const StrippedSoFar::Snapshot outcome = stop_writing();
        usable = false;
        if (outcome.removed < 0) return -1;
        // Nothing to remove: the content is not used any more (the strip may have changed it).
        if (plain_views == 0) return 0;
        if (!outcome.walked || outcome.removed == 0) return strip_riff_chunks(content, "bmrk");   // exactly as decoded
        content.resize(size_t(outcome.end));
        store_le32(content.data() + 4, uint32_t(content.size() - 8));
        usable = problem == FileProblem::None && data_at > 0;
        return outcome.removed;
    }

    // The repair cut size fields among the bytes already out: those are not what the archive takes.
    void repaired(const std::vector<uint64_t>& clamped) {
        for (const uint64_t field : clamped)
            if (field < data_out) usable = false;
    }

    // The followed entry's final bytes `content` (`crc` theirs) all out and stored: the size
    // fields left as zeros are mended, and `same` tells whether the file now holds exactly them.
    FileProblem mend(NewFile& out, const std::vector<uint8_t>& content, uint32_t crc, bool& same) const {
        uint32_t early = 0;
        for (const EarlyPiece& piece : pieces) {
            uint32_t piece_crc = piece.crc;
            if (piece.hole) {
                const uint8_t* field = content.data() + piece.offset;
                if (const FileProblem p = write_new_file_at(out, data_at + piece.offset, {field, 4}); p != FileProblem::None)
                    return p;
                piece_crc = crc32(field, 4);
            }
            early = crc32_combine(early, piece_crc, piece.size);
        }
        const size_t rest = content.size() - size_t(data_out);
        same = crc32_combine(early, crc32(content.data() + data_out, rest), rest) == crc;
        return FileProblem::None;
    }

    ~EarlyStart() {
        if (!started()) return;
        stop = true;
        follower.counted.abandon();   // the strip stops at its next wait
        if (strip.joinable()) strip.join();
        if (writer.joinable()) writer.join();
    }
};

// What becomes of each entry of the document.
enum class Fate { Copy, Rewrite, Remove };
struct Plan {
    std::vector<Fate> fate;
    std::vector<const std::vector<uint8_t>*> content;   // the new content of rewritten entries
    std::vector<uint8_t> palette;                        // a cleared palette
    bool changes = false;
};

// Decides what goes, and makes the new content of what changes (views are stripped from the
// decoded RIFF data in place; the data followed by an early start has been stripped while it
// was decoded).
Plan plan_changes(OpenedDocument& doc, const SlimOptions& options, SlimResult& r, EarlyStart& early) {
    const std::vector<ZipEntry>& entries = doc.directory.entries;
    Plan plan;
    plan.fate.assign(entries.size(), Fate::Copy);
    plan.content.assign(entries.size(), nullptr);
    auto rewrite = [&](int i, const std::vector<uint8_t>& content) {
        plan.fate[size_t(i)] = Fate::Rewrite;
        plan.content[size_t(i)] = &content;
        plan.changes = true;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!removed_unread(entries[i], options)) continue;
        plan.fate[i] = Fate::Remove;
        plan.changes = true;
        ++r.previews_removed;
    }
    if (options.strip_views) {
        for (auto& riff : doc.riff) {
            const bool followed = early.started() && early.follower.entry == riff.index;
            if (riff.index < 0 || riff.content.size() < 12 || (riff.plain_views == 0 && !followed)) continue;
            const int32_t removed = followed ? early.finish_strip(riff.content, riff.plain_views)
                                             : strip_riff_chunks(riff.content, "bmrk");
            if (removed < 1) continue;
            std::vector<uint64_t> clamped;
            repair_riff_sizes(riff.content, &clamped);
            if (followed) early.repaired(clamped);
            rewrite(riff.index, riff.content);
            r.views_removed += uint32_t(removed);
        }
    }
    if (options.clear_colors && doc.palette >= 0) {
        plan.palette = doc.palette_content;
        if (const uint32_t count = clear_color_styles(plan.palette); count > 0) {
            rewrite(doc.palette, plan.palette);
            r.colors_cleared = count;
        }
    }
    return plan;
}

// The backup, copied on a thread of its own while the new archive is written.
struct Backup {
    std::u16string path;
    std::thread thread;
    std::atomic<bool> stop{false};
    FileProblem problem = FileProblem::None;
    bool started = false;
    std::mutex finishing;   // finished here and by the thread that lets the document's pages go

    void start(const DocumentFile& doc, std::u16string_view document, std::u16string_view to) {
        path = to;
        started = true;
        start_or_do(thread, [this, &doc, from = std::u16string(document)] { problem = copy_to_backup(doc, from, path, &stop); });
    }
    // Waits for the copy; None when it was made (or none was asked for).
    FileProblem finish() {
        std::lock_guard lock(finishing);
        if (thread.joinable()) thread.join();
        return problem;
    }
    // Not wanted after all (the document stays as it is): stopped, and removed if it was made.
    void abandon() {
        stop = true;
        if (started && finish() == FileProblem::None) remove_file(path);
        started = false;
    }
    ~Backup() { finish(); }
};

// The damage check of the entries copied unchanged, on a few threads while the new archive is
// written; each gets its verdict.
struct DamageCheck {
    const ZipSource& source;
    const std::vector<ZipEntry>& entries;
    std::vector<size_t> todo;
    std::vector<EntryCheck> verdicts;
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;

    DamageCheck(const ZipSource& s, const std::vector<ZipEntry>& e) : source(s), entries(e) {}
    void run() {
        for (size_t k; (k = next++) < todo.size();) verdicts[k] = check_entry(source, entries[todo[k]]);
    }
    void start() {
        verdicts.assign(todo.size(), EntryCheck{});
        const size_t helpers = std::min<size_t>(worker_threads(), todo.size());
        for (size_t i = 0; i < helpers; ++i) {
            try {
                threads.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    // Waits for every verdict; the line of the first damaged entry, or empty.
    std::u16string finish() {
        run();   // whatever no thread took
        for (auto& t : threads) t.join();
        threads.clear();
        for (size_t k = 0; k < todo.size(); ++k)
            if (!verdicts[k].ok) return damaged_entry_text(entries[todo[k]].name, verdicts[k].problem);
        return {};
    }
    ~DamageCheck() {
        next = todo.size();
        for (auto& t : threads) t.join();
    }
};

// What the rest of a slim no longer needs, let go on threads of their own. The document's
// cached pages, which replacing the document would otherwise drop itself: those of the entries
// the new archive does not read again as soon as the backup is copied, while the new archive
// is written, and the rest once it is written. The decoded data's memory, which takes a while
// to give back when there is a gigabyte of it, while the new file is flushed, checked and put
// in place.
struct LetGo {
    std::thread unread_pages, memory, pages;

    // Before the new archive is written.
    void start_unread(const Plan& plan, const OpenedDocument& opened, Backup& backup, const DocumentFile& doc) {
        struct Range {
            uint64_t offset, size;
        };
        std::vector<Range> unread;
        for (size_t i = 0; i < plan.fate.size(); ++i) {
            const ZipEntry& e = opened.directory.entries[i];
            if (plan.fate[i] != Fate::Copy && e.located) unread.push_back({e.data_offset, e.data_size});
        }
        start_or_do(unread_pages, [&backup, &doc, unread = std::move(unread)] {
            backup.finish();
            for (const Range& r : unread) forget_cached_pages(doc, r.offset, r.size);
        });
    }
    // Once the new archive is written.
    void start(Plan& plan, OpenedDocument& opened, const DocumentFile& doc) {
        start_or_do(memory, [&] {
            plan = Plan{};
            opened = OpenedDocument{};
        });
        start_or_do(pages, [&] {
            if (unread_pages.joinable()) unread_pages.join();   // the backup is copied then
            forget_cached_pages(doc);
        });
    }
    // Before the backup or the document is used again.
    void finish_pages() {
        if (pages.joinable()) pages.join();
        if (unread_pages.joinable()) unread_pages.join();   // when the rest was never started
    }
    ~LetGo() {
        finish_pages();
        if (memory.joinable()) memory.join();
    }
};

struct WriteOutcome {
    FileProblem problem = FileProblem::None;
    std::u16string damaged;   // the line of a damaged entry
};

std::atomic<uint64_t> early_writes_taken{0}, early_writes_redone{0};

// Writes the new archive into `out` front to back: entries copied as they are stored in the
// document, rewritten ones deflated in parts as they go out (or stored, when that is smaller),
// then the central directory. Meanwhile every entry copied unchanged that the analysis did not
// decode already is checked. What an early start put out (stopped by now) is gone on from, or
// cut off where it is not what the archive takes.
WriteOutcome write_new_archive(const ZipSource& source, const OpenedDocument& doc, const Plan& plan, NewFile& out,
                               const EarlyStart& early, const SlimProgress& progress) {
    const std::vector<ZipEntry>& entries = doc.directory.entries;
    WriteOutcome outcome;
    DamageCheck check(source, entries);
    for (size_t i = 0; i < entries.size(); ++i)
        if (plan.fate[i] == Fate::Copy && !doc.checked[i]) check.todo.push_back(i);
    check.start();

    uint64_t done = 0;
    auto report = [&](uint64_t more) {
        done += more;
        if (progress) progress(std::min(done, source.size), source.size);
    };
    auto put = [&](std::span<const uint8_t> bytes) {
        if (outcome.problem == FileProblem::None) outcome.problem = append_new_file(out, bytes);
        return outcome.problem == FileProblem::None;
    };
    std::vector<ZipEntry> kept;
    std::vector<ZipWritten> written;
    size_t first = 0;
    const size_t followed = size_t(std::max(0, early.follower.entry));
    const bool resumed = early.started() && early.usable && plan.fate[followed] == Fate::Rewrite;
    if (early.started() && early.problem == FileProblem::None) {
        first = early.next;
        kept = early.kept;
        written = early.written;
        report(early.copied);
        if (!resumed) outcome.problem = resize_new_file(out, early.kept_end);
    } else if (early.started()) {
        outcome.problem = resize_new_file(out, 0);   // tried again from the start, failing where it failed
    }
    std::vector<uint8_t> header;
    for (size_t i = first; i < entries.size() && outcome.problem == FileProblem::None; ++i) {
        if (plan.fate[i] == Fate::Remove) continue;
        ZipEntry e = entries[i];
        ZipWritten w;
        if (plan.fate[i] == Fate::Copy) {
            outcome.problem = copy_entry_out(source, e, out, w, report);
        } else {
            // The header goes in once the sizes are known.
            const std::vector<uint8_t>& content = *plan.content[i];
            const bool going_on = resumed && i == followed;
            w = ZipWritten{e.crc, e.compressed_size, e.uncompressed_size,
                           uint32_t(going_on ? early.data_at - zip_local_header_size(e) : out.size)};
            if (out.size > 0xFFFFFFFFu) outcome.problem = FileProblem::Failed;   // no 64-bit offsets
            header.assign(size_t(zip_local_header_size(e)), 0);
            if (!going_on && !put(header)) break;
            const uint64_t data_at = going_on ? early.data_at : out.size;
            e.replaced = true;
            w.uncompressed_size = uint32_t(content.size());
            // Large content starts going out stored at once, while its checksum and the samples
            // that tell whether deflating pays are worked out beside it; should deflating pay,
            // the stored writing stops and what went out is cut off again.
            const bool beside = content.size() >= 2 * kCopyPiece;
            std::atomic<int> pays{-1};   // not known yet
            size_t stored_out = going_on ? size_t(early.data_out) : 0;
            run_parts(beside ? 3 : 1, [&](size_t part) {
                if (!beside || part == 1) w.crc = crc32(content.data(), content.size());
                if (!beside || part == 2) pays = deflate_in_parts_pays(content, worker_threads()) ? 1 : 0;
                if (part != 0) return;
                while (stored_out < content.size() && pays != 1) {
                    const size_t n = std::min(kCopyPiece, content.size() - stored_out);
                    if (!put({content.data() + stored_out, n})) break;
                    stored_out += n;
                }
            });
            if (outcome.problem != FileProblem::None) break;
            bool stored = pays == 0;
                    if (stored && going_on) {
                // What went out early, with its size fields mended, must be the final bytes.
                bool same = false;
                outcome.problem = early.mend(out, content, w.crc, same);
                if (outcome.problem != FileProblem::None) break;
                ++(same ? early_writes_taken : early_writes_redone);
                if (!same) {
                    outcome.problem = resize_new_file(out, data_at);
                    if (outcome.problem != FileProblem::None || !put(content)) break;
                }
            }
            if (!stored) {
                if (stored_out > 0) outcome.problem = resize_new_file(out, data_at);
                if (outcome.problem != FileProblem::None) break;
                const DeflatePartsResult packed = deflate_in_parts(content, put, worker_threads());
                if (!packed.ok && outcome.problem == FileProblem::None) outcome.problem = FileProblem::Failed;
                if (outcome.problem != FileProblem::None) break;
                w.compressed_size = uint32_t(packed.size);
                // Deflating did not pay after all: stored instead.
                stored = packed.size >= content.size();
                if (stored) outcome.problem = resize_new_file(out, data_at);
                if (stored && (outcome.problem != FileProblem::None || !put(content))) break;
            }
            e.method = stored ? 0 : 8;
            if (stored) w.compressed_size = uint32_t(content.size());
            put_zip_local_header(header.data(), e, w);
            outcome.problem = write_new_file_at(out, w.local_offset, header);
            report(e.compressed_size);
        }
        if (outcome.problem != FileProblem::None) break;
        kept.push_back(std::move(e));
        written.push_back(w);
    }
    if (outcome.problem == FileProblem::None) {
        std::vector<uint8_t> directory;
        uint64_t directory_size = 0;
        for (const ZipEntry& e : kept) directory_size += zip_central_record_size(e);
        directory.resize(size_t(directory_size + kZipEndRecordSize + doc.directory.comment.size()));
        uint8_t* p = directory.data();
        for (size_t k = 0; k < kept.size(); ++k) p = put_zip_central_record(p, kept[k], written[k]);
        put_zip_end_record(p, uint16_t(kept.size()), uint32_t(directory_size), uint32_t(out.size), doc.directory.comment);
        if (out.size + directory.size() > 0xFFFFFFFFu) outcome.problem = FileProblem::Failed;
        put(directory);
    }
    outcome.damaged = check.finish();
    return outcome;
}

// The written archive read back from disk: its directory opens and its document data starts
// with a sound RIFF header.
RepackCheck verify_written(std::u16string_view path) {
    const DocumentFile written = open_document(path);
    if (!written.is_open()) return {false, u"ZIP structure damaged"};
    return verify_archive(document_source(written));
}

}  // namespace

std::u16string slim_backup_path(std::u16string_view path, std::u16string_view timestamp) {
    std::u16string p(path);
    p += u".";
    p += timestamp;
    p += u".tovrinbak";
    return p;
}

EarlyWriteCounts early_write_counts() { return {early_writes_taken.load(), early_writes_redone.load()}; }

SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options) {
    CdrAnalysis analysis;
    return slim_cdr_file(path, options, analysis);
}

SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options, CdrAnalysis& a,
                         const SlimProgress& progress) {
    SlimResult r;
    try {
        DocumentFile doc = open_document(path);
        if (!doc.is_open()) {
            a = CdrAnalysis{};
            a.error = open_problem_text(doc.problem);
            return failed(r, a.error);
        }
        const ZipSource source = document_source(doc);
        OpenedDocument opened;
        const std::u16string temporary = slim_temporary_path(path);
        NewFile out;
        EarlyStart early;
        // Previews or colour styles to remove already mean the file will be slimmed: its
        // backup is copied while the document data is decoded. (Should the file be refused
        // after all, the copy is removed again.)
        Backup backup;
        bool stale_removed = false;   // leftovers of a stopped run: removed once, before writing
        auto remove_stale = [&] {
            if (!stale_removed) remove_stale_temporaries(path);
            stale_removed = true;
        };
        auto start_backup = [&] {
            remove_stale();
            if (!options.make_backup || backup.started) return;
            r.backup_path = slim_backup_path(path, make_timestamp());
            backup.start(doc, path, r.backup_path);
        };
        // Then the new archive can be started too, when its document data is large and
        // goes out as it is decoded.
        a = analyze_document(
            source, opened,
            [&](const CdrAnalysis& small) {
                if (doc.read_only || !((options.delete_previews && small.previews > 0) ||
                                       (options.clear_colors && small.color_styles > 0)))
                    return;
                start_backup();
                const int entry = early_entry(opened, options);
                if (entry >= 0 && create_new_file(temporary, out, path) == FileProblem::None)
                    early.start(source, opened, entry, options, out);
            },
            &early.follower);
        auto refuse = [&](std::u16string error) {
            backup.abandon();
            r.backup_path.clear();
            return failed(r, std::move(error));
        };
        if (!a.ok) return refuse(a.error);
        if (a.legacy) return refuse(kLegacyError);
        r.size_before = a.file_size;
        if (progress) progress(0, a.file_size);

        Plan plan = plan_changes(opened, options, r, early);
        if (early.started()) early.stop_writing();
        const uint32_t strippable = a.views - a.views_in_sections;
        if ((!options.strip_views || strippable < 1) && (!options.clear_colors || a.color_styles < 1) &&
            (!options.delete_previews || a.previews < 1)) {
            backup.abandon();
            r.backup_path.clear();
            r.ok = r.already_clean = true;
            r.size_after = r.size_before;
            return r;
        }
        if (doc.read_only) return refuse(u"File is read-only. File not modified.");
        if (!plan.changes) {
            // Colour styles counted, but no list to clear them from: nothing would change.
            backup.abandon();
            r.backup_path.clear();
            r.ok = r.no_gain = true;
            r.size_after = r.size_before;
            return r;
        }
        start_backup();
        FileProblem problem = out.is_open() ? FileProblem::None : create_new_file(temporary, out, path);
        LetGo let_go;
        let_go.start_unread(plan, opened, backup, doc);
        WriteOutcome written;
        if (problem == FileProblem::None) {
            written = write_new_archive(source, opened, plan, out, early, progress);
            problem = written.problem;
        }
        // A document cut short or changed meanwhile reads as damaged: the change is the news.
        if (!document_unchanged(doc)) {
            out.discard();
            return refuse(write_problem_text(FileProblem::Changed));
        }
        if (!written.damaged.empty()) return refuse(written.damaged);
        let_go.start(plan, opened, doc);
        if (problem == FileProblem::None) problem = finish_new_file(out);
        let_go.finish_pages();
        if (problem != FileProblem::None) {
            out.discard();
            const FileProblem backup_problem = backup.finish();
            if (backup_problem != FileProblem::None) return failed(r, backup_problem_text(backup_problem));
            return refuse(write_problem_text(problem));
        }
        const uint64_t size_after = out.size;
        if (size_after >= r.size_before) {
            remove_file(temporary);
            backup.abandon();
            r.backup_path.clear();
            r.ok = r.no_gain = true;
            r.size_after = r.size_before;
            return r;
        }
        const RepackCheck check = verify_written(temporary);
        const FileProblem backup_problem = backup.finish();
        if (backup_problem != FileProblem::None) {
            remove_file(temporary);
            return failed(r, backup_problem_text(backup_problem));
        }
        if (!check.ok) {
            remove_file(temporary);
            return failed(r, u"Repack verification failed: " + check.message + u". File not modified, backup kept.");
        }
        if (!document_unchanged(doc)) {
            remove_file(temporary);
            return refuse(write_problem_text(FileProblem::Changed));
        }
        doc.close();
        if (replace_with(temporary, path) != FileProblem::None) {
            remove_file(temporary);
            return failed(r, u"Failed to write back (file may be held by CDR). Backup kept: " + r.backup_path);
        }
        if (progress) progress(r.size_before, r.size_before);
        r.size_after = size_after;
        r.ok = true;
        return r;
    } catch (const std::bad_alloc&) {
        return failed(r, kOutOfMemory);
    }
}

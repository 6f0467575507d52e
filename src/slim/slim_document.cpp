#include "slim/slim_document.h"

#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/timestamp.h"
#include "slim/cdr_analysis.h"
#include "slim/file_steps.h"
#include "slim/slim_transforms.h"
#include "slim/zip_archive.h"

namespace {

SlimResult failed(SlimResult r, std::u16string error) {
    r.ok = false;
    r.error = std::move(error);
    return r;
}

// Removes, replaces and repacks the opened document; returns the new archive bytes.
std::vector<uint8_t> repack(OpenedDocument& doc, const SlimOptions& options, SlimResult& r) {
    ZipArchive& zip = *doc.zip;
    if (options.delete_previews) {
        for (auto prefix : kPreviewPrefixes)
            for (const auto& name : zip.list_names())
                if (zip_name_has_prefix(name, prefix) && zip.remove_entry(name)) ++r.previews_removed;
    }
    if (options.strip_views) {
        for (auto [name, riff] : {std::pair{kRootDataName, &doc.root_data}, std::pair{kSecondDataName, &doc.second_data}}) {
            if (riff->size() < 12) continue;
            const int32_t removed = strip_riff_chunks(*riff, "bmrk");
            if (removed < 1) continue;
            repair_riff_sizes(*riff);
            zip.replace_entry(name, std::move(*riff));
            r.views_removed += uint32_t(removed);
        }
    }
    doc.root_data = {};
    doc.second_data = {};
    if (options.clear_colors) {
        for (auto name : kPaletteNames) {
            std::vector<uint8_t> palette = zip.read_entry(name);
            if (palette.empty()) continue;
            uint32_t count = 0;
            if (clear_color_styles(palette, count) && count > 0) {
                zip.replace_entry(name, std::move(palette));
                r.colors_cleared = count;
            }
            break;
        }
    }
    return zip.take_serialized();
}

// The backup, made while the document is slimmed in memory. Where the file system allows,
// it is a second name of the document (a hard link): once the new content takes the
// document's name, the old file lives on under the backup name alone, and no byte was
// copied. Elsewhere it is a copy, made on a thread of its own. Either way it only reads the
// document, and nothing writes to the document before the backup exists, so the outcome is
// exactly that of copying first.
struct Backup {
    std::u16string source, target;
    std::thread thread;
    bool ok = false;
    bool linked = false;     // the backup is a second name of the document
    bool replaced = false;   // the document took its new content: the old file is the backup's alone

    void start(std::u16string_view from, std::u16string_view to) {
        source = from;
        target = to;
        if (link_file_no_overwrite(source, target)) {
            ok = linked = true;
            return;
        }
        try {
            thread = std::thread([this] { ok = copy_file_no_overwrite(source, target); });
        } catch (const std::system_error&) {
            ok = copy_file_no_overwrite(source, target);   // no thread to be had: copy here
        }
    }
    // Waits for the backup; true when it was made.
    bool finish() {
        if (thread.joinable()) thread.join();
        return ok;
    }
    // For a document that is not going to be replaced: a second name would follow every
    // later change of the document, so the backup becomes a copy of its own.
    bool keep_apart() {
        if (!finish() || !linked) return ok;
        if (!remove_file(target)) return true;   // still the untouched document under a second name
        linked = false;
        return ok = copy_file_no_overwrite(source, target);
    }
    ~Backup() {
        try {
            if (!replaced) keep_apart();
        } catch (const std::bad_alloc&) {
        }
        finish();
    }
};

}  // namespace

std::u16string slim_backup_path(std::u16string_view path, std::u16string_view timestamp) {
    std::u16string p(path);
    p += u".";
    p += timestamp;
    p += u".tovrinbak";
    return p;
}

SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options) {
    CdrAnalysis analysis;
    return slim_cdr_file(path, options, analysis);
}

SlimResult slim_cdr_file(std::u16string_view path, const SlimOptions& options, CdrAnalysis& a) {
    SlimResult r;
    const std::u16string backup_failed = u"Backup failed (target not writable), aborted. File not modified.";
    try {
        // One read and one decoding serve the analysis and the repack: the bytes read here
        // are the bytes the backup copies (nothing is written before the backup exists).
        FileBytes file = load_whole_file(path);
        ZipArchive zip;
        OpenedDocument doc;
        doc.zip = &zip;
        a = open_cdr_document(file.bytes(), doc);
        if (!a.ok) return failed(r, a.error);
        if (a.legacy)
            return failed(r, u"Legacy format file (riffData, X5 and earlier): not supported yet. Re-save as X6+ in CDR first");
        r.size_before = a.file_size;

        // Previews or colour styles to remove already mean the file will be slimmed: its
        // backup can be copied while the document data is decoded. Otherwise the views
        // counted in that data decide.
        Backup backup;
        auto start_backup = [&] {
            if (!options.make_backup || !r.backup_path.empty()) return;
            r.backup_path = slim_backup_path(path, make_timestamp());
            backup.start(path, r.backup_path);
        };
        const bool small_entries_change =
            (options.delete_previews && a.previews > 0) || (options.clear_colors && a.color_styles > 0);
        if (small_entries_change) start_backup();
        read_cdr_document_data(a, doc);
        if (!small_entries_change && !(options.strip_views && a.views > 0)) {
            r.ok = true;
            r.already_clean = true;
            r.size_after = r.size_before;
            return r;
        }
        start_backup();
        auto backup_made = [&] { return !options.make_backup || backup.finish(); };
        auto backup_kept = [&] { return !options.make_backup || backup.keep_apart(); };

        std::vector<uint8_t> out = repack(doc, options, r);
        zip = ZipArchive{};
        file.release();
        const RepackCheck check = verify_repacked_archive(out);
        if (!check.ok) {
            if (!backup_kept()) return failed(r, backup_failed);
            return failed(r, u"Repack verification failed: " + check.message + u". File not modified, backup kept.");
        }

        // The new content is written beside the document while a backup copy may still be
        // running; it takes the document's place only once the backup exists.
        PendingReplacement pending = write_replacement(path, out);
        if (!backup_made()) {
            discard_replacement(pending);
            return failed(r, backup_failed);
        }
        if (!commit_replacement(path, pending)) {
            if (!backup_kept()) return failed(r, backup_failed);
            return failed(r, u"Failed to write back (file may be held by CDR). Backup kept: " + r.backup_path);
        }
        backup.replaced = true;
        r.size_after = out.size();
        r.ok = true;
        return r;
    } catch (const std::bad_alloc&) {
        return failed(r, u"Not enough memory to slim this file. File not modified.");
    }
}

/*
 * Rebuilds one document in memory and touches the original only in the last step. The analysis
 * fills an OpenedDocument with decoded streams beside a pointer to the open archive; repack edits
 * both, counts removals in the SlimResult and returns the serialized bytes. Those bytes must pass
 * verification before they replace the file, and a requested backup must exist before repacking
 * starts. An early exit returns the SlimResult with whatever it has gathered so far.
 */
#include "slim/slim_file.h"

#include <new>
#include <vector>

#include "maintenance/backup_store.h"
#include "slim/cdr_analysis.h"
#include "slim/slim_files.h"
#include "slim/slim_transforms.h"
#include "slim/zip_archive.h"

namespace {

// Takes the result by value, so sizes, counts and the backup path gathered so far stay in the
// failed copy.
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
        for (auto [name, riff] : {std::pair{kRootDataName, &doc.root}, std::pair{kSecondDataName, &doc.second}}) {
            if (riff->size() < 12) continue;
            const int32_t removed = strip_riff_chunks(*riff, "bmrk");
            // The strip returns -1 for data that is not RIFF and 0 when no chunk matched; either
            // way the archive's entry stays as it is.
            if (removed < 1) continue;
            // Has to run before the move below: it pads the stream to a multiple of four and
            // rewrites the sizes.
            repair_riff_sizes(*riff);
            zip.replace_entry(name, std::move(*riff));
            r.views_removed += uint32_t(removed);
        }
    }
    doc.root = {};
    doc.second = {};
    if (options.clear_colors) {
        for (auto name : kPaletteNames) {
            std::vector<uint8_t> palette = zip.read_entry(name);
            // An empty read moves on to the next name; the first palette with content ends the
            // search, even when it has no styles to clear.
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
    try {
        // One read and one decoding serve the analysis and the repack: the bytes read here
        // are the bytes the backup copies (nothing is written before the backup exists).
        ZipArchive zip;
        OpenedDocument doc;
        // repack works through this pointer, so zip is declared before doc and outlives it.
        doc.zip = &zip;
        std::vector<uint8_t> bytes = read_whole_file(path);
        if (bytes.empty()) {
            a = CdrAnalysis{};
            a.error = u"Cannot read file";
        } else {
            a = analyze_cdr_bytes(std::move(bytes), doc);
        }
        if (!a.ok) return failed(r, a.error);
        if (a.legacy)
            return failed(r, u"Legacy format file (riffData, X5 and earlier): not supported yet. Re-save as X6+ in CDR first");
        r.size_before = a.file_size;
        // A finding counts only when its option is on: 5 views with strip_views off and nothing
        // else found is already clean. Returning here comes before the backup, so no copy is made.
        if ((!options.strip_views || a.views < 1) && (!options.clear_colors || a.color_styles < 1) &&
            (!options.delete_previews || a.previews < 1)) {
            r.ok = true;
            r.already_clean = true;
            r.size_after = r.size_before;
            return r;
        }
        if (options.make_backup) {
            r.backup_path = slim_backup_path(path, make_timestamp());
            if (!copy_file_no_overwrite(path, r.backup_path))
                return failed(r, u"Backup failed (target not writable), aborted. File not modified.");
        }
        std::vector<uint8_t> out = repack(doc, options, r);
        // The new bytes are in out, so the old archive is dropped before the verifier opens them.
        zip = ZipArchive{};

        RepackCheck check;
        {
            // Checked in place: the new archive is moved into the checker and back.
            ZipArchive verifier;
            // An empty result is not opened at all; verification is then told false.
            const bool ok = !out.empty() && verifier.open(std::move(out)).ok;
            check = verify_opened_archive(verifier, ok);
            out = std::move(verifier.archive_bytes);
        }
        if (!check.ok) return failed(r, u"Repack verification failed: " + check.message + u". File not modified, backup kept.");

        if (!write_file_replacing(path, out))
            return failed(r, u"Failed to write back (file may be held by CDR). Backup kept: " + r.backup_path);
        r.size_after = out.size();
        r.ok = true;
        return r;
    } catch (const std::bad_alloc&) {
        return failed(r, u"Not enough memory to slim this file. File not modified.");
    }
}

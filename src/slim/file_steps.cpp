#include "slim/file_steps.h"

#include <memory>
#include <new>
#include <string>

namespace {

std::u16string with_suffix(std::u16string_view path, std::u16string_view suffix) {
    std::u16string name(path);
    name += suffix;
    return name;
}

}  // namespace

std::u16string slim_temporary_path(std::u16string_view document) { return with_suffix(document, u".tovrintmp"); }

std::u16string backup_temporary_path(std::u16string_view document) { return with_suffix(document, u".backup.tovrintmp"); }

void remove_stale_temporaries(std::u16string_view document) {
    remove_file(slim_temporary_path(document));
    remove_file(backup_temporary_path(document));
    for (int n = 0; n < 100; ++n) {
        std::u16string old = slim_temporary_path(document);
        for (char c : std::to_string(n)) old += char16_t(c);
        remove_file(old);
    }
}

FileProblem copy_to_backup(const DocumentFile& document, std::u16string_view document_path, std::u16string_view backup,
                           const std::atomic<bool>* stop) {
    constexpr size_t kPiece = size_t(4) << 20;
    const std::u16string temporary = backup_temporary_path(document_path);
    NewFile copy;
    FileProblem problem = create_new_file(temporary, copy, document_path);
    if (problem != FileProblem::None) return problem;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kPiece]);
    if (!buffer) return FileProblem::Failed;
    for (uint64_t done = 0; done < document.size;) {
        if (stop != nullptr && stop->load()) return FileProblem::Failed;
        const size_t n = size_t(std::min<uint64_t>(kPiece, document.size - done));
        if (!read_document(document, done, {buffer.get(), n})) return FileProblem::Changed;
        problem = append_new_file(copy, {buffer.get(), n});
        if (problem != FileProblem::None) return problem;
        done += n;
    }
    problem = finish_new_file(copy);
    if (problem != FileProblem::None) return problem;
    problem = publish_new_file(temporary, backup);
    if (problem != FileProblem::None) remove_file(temporary);
    return problem;
}

bool write_file_replacing(std::u16string_view path, std::span<const uint8_t> bytes) {
    const std::u16string temporary = slim_temporary_path(path);
    NewFile file;
    if (create_new_file(temporary, file, path) != FileProblem::None) return false;
    if (append_new_file(file, bytes) != FileProblem::None || finish_new_file(file) != FileProblem::None) return false;
    if (replace_with(temporary, path) != FileProblem::None) {
        remove_file(temporary);
        return false;
    }
    return true;
}

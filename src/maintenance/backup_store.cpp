#include "maintenance/backup_store.h"

#include <ctime>

#include "common/text.h"

std::u16string make_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[32];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", &local);
    return ascii_to_u16(std::string_view(buffer, n));
}

#if !defined(_WIN32)
// POSIX version for the native build; Windows uses backup_store_win32.cpp.
#include <sys/stat.h>

#include <cerrno>

#include "slim/slim_text.h"

bool ensure_directory(std::u16string_view path) {
    if (path.empty()) return false;
    const std::string p = encode_utf8(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) return true;
    const size_t slash = path.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos && slash >= 1) ensure_directory(path.substr(0, slash));
    return ::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST;
}
#endif

// The signature cache file below the application-data folder.
#pragma once
#include <mutex>
#include <string>

#include "cloud/signature_db.h"

// app_data_dir() + "\signatures.cache.json"
std::u16string signature_cache_path();

// The whole file, or empty when it cannot be opened, is empty or is larger than 2 MiB.
std::string read_file_bytes(const std::u16string& path);

// Creates the application-data folder when needed, then replaces the file as a whole: a
// failed or cut-short write leaves the previous cache as it was. True only when every byte
// is in place.
bool write_cache_file(const std::u16string& path, const std::string& bytes);

// Held by whoever reads, judges or writes the cache file (the start-up and hot reloads, the
// foreground and the background update), so that one's decision is not overtaken by another's
// write, and no open reader makes a replacement fail.
std::mutex& signature_cache_lock();

// Reads the cache file and merges it into db (start-up, and after a background update).
SignatureLoadResult load_signature_cache(SignatureDb& db);

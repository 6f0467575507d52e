// The signature cache file below the application-data folder.
#pragma once
#include <string>

#include "cloud/signature_db.h"

// app_data_dir() + "\signatures.cache.json"
std::u16string signature_cache_path();

// The whole file, or empty when it cannot be opened, is empty or is larger than 2 MiB.
std::string read_file_bytes(const std::u16string& path);

// Creates the application-data folder when needed, then writes the file in one call and
// flushes it. True only when every byte was written.
bool write_cache_file(const std::u16string& path, const std::string& bytes);

// Reads the cache file and merges it into db (start-up, and after a background update).
SignatureLoadResult load_signature_cache(SignatureDb& db);

// Helpers of the backup store shared by the maintenance and slimming commands.
#pragma once
#include <string>
#include <string_view>

// The current local time as "%Y%m%d_%H%M%S" (15 characters), used in every backup name.
std::u16string make_timestamp();

// Creates the folder and any missing parents; true when it exists afterwards.
bool ensure_directory(std::u16string_view path);

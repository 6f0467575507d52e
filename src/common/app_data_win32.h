// Where the system keeps its own files: %APPDATA%\Tovrin (config.json, the signature cache,
// the cleanup backups and the registry exports).
#pragma once
#include <string>

// The user's roaming application-data folder (CSIDL_APPDATA), or empty when the shell
// cannot name it.
std::u16string roaming_app_data();

// roaming_app_data() + "\Tovrin", or empty. Not created here.
std::u16string app_data_dir();

// Where the system keeps its own files: %APPDATA%\Tovrin (config.json, the signature cache,
// the cleanup backups and the registry exports) and %LOCALAPPDATA%\Tovrin (dumps).
#pragma once
#include <string>

// The user's roaming application-data folder (CSIDL_APPDATA), or empty when the shell
// cannot name it.
std::u16string roaming_app_data();

// The user's local (not roaming) application-data folder (CSIDL_LOCAL_APPDATA), or empty; large
// files that belong to this machine only, such as dumps, live below it.
std::u16string local_app_data();

// roaming_app_data() + "\Tovrin", or empty. Not created here.
std::u16string app_data_dir();

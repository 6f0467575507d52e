// The system's own application-data folder, %APPDATA%\Tovrin.
#pragma once
#include <string>

// Empty when the shell cannot name %APPDATA%; the folder is not created here.
std::u16string app_data_dir();

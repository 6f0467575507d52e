// The system's own folder, %APPDATA%\Tovrin.
#pragma once
#include <string>

// %APPDATA% + "\Tovrin", or empty when the shell cannot name %APPDATA%. Not created here.
std::u16string app_data_dir();

// The hang threshold of the watch, from the registry.
#pragma once
#include <cstdint>

// HangSeconds under HKCU\Software\Tovrin: a REG_DWORD is clamped to 2..120, a REG_SZ read as
// hang_seconds_from_text; absent, of another type or unreadable: the default, 5.
uint32_t read_hang_seconds();

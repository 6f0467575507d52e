// The per-user network switch: HKCU\Software\Tovrin, value NetworkEnabled.
#pragma once

// Reads the registry on every call; only the REG_SZ text "0" means off.
bool network_enabled();

// Stores "1" or "0"; failures are ignored.
void set_network_enabled(bool on);

// The two messages the printer GUI test's probe sends to its host (printer_host_win32.cpp).
#pragma once
#include <windows.h>

constexpr UINT kHostRunCommand = WM_APP + 100;   // run the button whose number is wParam (504), posted
constexpr UINT kHostDump = WM_APP + 101;         // write the dump file; answers 1

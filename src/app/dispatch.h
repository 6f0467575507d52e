// What a click on the window means. The region under the pointer (in the last layout) is
// answered by the code that laid it out (lay_out_click); the window then runs the command, saves
// the language or just repaints.
#pragma once
#include "app/layout.h"

// A click at a point (logical units): nothing when no clickable region is there.
ClickOutcome click_at(float x, float y);

// What a click on a region means: the state change it makes, or the command to run.
#pragma once
#include <cstdint>

#include "app/command_ids.h"
#include "app/layout.h"

enum class ClickEffect { None, Tab, Instance, Language, Command };

struct ClickOutcome {
    ClickEffect effect = ClickEffect::None;
    uint32_t command = 0;   // for ClickEffect::Command
};

bool is_command(uint32_t id);

// Applies the state change of a click on a tab, an instance row or a language chip; for a
// button, says which command to run. The caller saves preferences, retitles the window,
// runs the command and repaints.
ClickOutcome apply_click(const Region& region);

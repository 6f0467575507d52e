#include "app/dispatch.h"

#include "app/command_ids.h"
#include "app/report_view.h"

bool command_runs_while_busy(CommandId command) {
    switch (command) {
        case CommandId::CopyReport:
        case CommandId::ClearReport:
        case CommandId::Site:
        case CommandId::Cancel: return true;
        default: return false;
    }
}

ClickOutcome click_at(float x, float y) {
    const Region* region = hit_test(x, y);
    if (!region) return {};
    ClickOutcome outcome = lay_out_click(region->id);
    // Whoever starts an action wants to see what it writes.
    if (outcome.effect == ClickEffect::Command && !command_runs_while_busy(outcome.command))
        follow_newest_report_lines();
    return outcome;
}

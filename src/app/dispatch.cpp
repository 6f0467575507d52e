/*
 * Finds the clicked region in the last layout and lets a fresh layout pass answer it, with lookups
 * by command for its name and whether it may run during an action.
 */
#include "app/dispatch.h"

#include <iterator>

#include "app/command_ids.h"
#include "app/report_view.h"

const char16_t* command_name(CommandId command) {
    static constexpr const char16_t* kNames[] = {u"refresh", u"scan",     u"capture",     u"dashboard",    u"printer",
                                                 u"clean",   u"restore",  u"optimize",    u"slim",         u"update",
                                                 u"submit",  u"network",  u"copy_report", u"clear_report", u"site",
                                                 u"cancel",  u"watch",    u"save_dump"};
    // Names are indexed by enum value, so their order must match; this compares counts only, with
    // SaveDump as the last command.
    static_assert(std::size(kNames) == size_t(CommandId::SaveDump) + 1);
    return kNames[size_t(command)];
}

bool command_runs_while_busy(CommandId command) {
    switch (command) {
        case CommandId::CopyReport:
        case CommandId::ClearReport:
        case CommandId::Site:
        case CommandId::Cancel:
        case CommandId::Watch: return true;
        default: return false;
    }
}

ClickOutcome click_at(float x, float y) {
    const Region* region = hit_test(x, y);
    if (!region) return {};
    // The pass clears the list `region` points into, so the pointer must not be used afterwards;
    // the id is passed by value.
    ClickOutcome outcome = lay_out_click(region->id);
    // Whoever starts an action wants to see what it writes.
    if (outcome.effect == ClickEffect::Command && !command_runs_while_busy(outcome.command))
        follow_newest_report_lines();
    return outcome;
}

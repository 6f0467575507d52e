#include "app/dispatch.h"

#include "app/app_state.h"
#include "i18n/preferences.h"
#include "target/instances.h"

bool is_command(uint32_t id) {
    return (id >= kCmdRefresh && id <= kCmdNetwork) || id == kCmdCopyReport || id == kCmdClearReport ||
           id == kCmdCancel || id == kCmdSite;
}

bool command_runs_while_busy(CommandId command) {
    return command == kCmdCopyReport || command == kCmdClearReport || command == kCmdSite || command == kCmdCancel;
}

ClickOutcome apply_click(const Region& region) {
    const int64_t id = region.id;
    switch (region.kind) {
        case kRegionTab: {
            const int64_t tab = id - kTabIdBase;
            if (tab >= 0 && tab < kTabCount) app_state().current_tab = Tab(tab);
            return {ClickEffect::Tab};
        }
        case kRegionInstanceRow:
            selected_instance_index() = int32_t(id - kInstanceRowIdBase);
            return {ClickEffect::Instance};
        case kRegionLanguageChip:
            set_language(uint32_t(language_at(int32_t(id - kLanguageChipIdBase))));
            return {ClickEffect::Language};
        default:
            if (is_command(region.id)) return {ClickEffect::Command, region.id};
            return {};
    }
}

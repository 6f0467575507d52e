#include "app/dispatch.h"

#include "app/app_state.h"
#include "i18n/preferences.h"
#include "target/instances.h"

bool is_command(uint32_t id) {
    return (id >= kCmdRefresh && id <= kCmdNetwork) || id == kCmdCopyReport || id == kCmdClearReport ||
           id == kCmdSite;
}

ClickOutcome apply_click(const Region& region) {
    AppState& s = app_state();
    switch (region.kind) {
        case kRegionTab: {
            int64_t i = int64_t(region.id) - 300;
            if (i >= 0 && i < s.tab_count) s.current_tab = int32_t(i);
            return {ClickEffect::Tab};
        }
        case kRegionInstanceRow:
            selected_instance_index() = int32_t(int64_t(region.id) - 4000);
            return {ClickEffect::Instance};
        case kRegionLanguageChip:
            set_language(uint32_t(language_at(int32_t(int64_t(region.id) - 4100))));
            return {ClickEffect::Language};
        default:
            if (is_command(region.id)) return {ClickEffect::Command, region.id};
            return {};
    }
}

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dispatch.h"
#include "i18n/strings.h"
#include "target/instances.h"

namespace {
Region region(uint32_t kind, uint32_t id) {
    Region r;
    r.kind = kind;
    r.id = id;
    return r;
}
}  // namespace

TEST(Dispatch, TabsRowsAndChipsChangeOnlyTheirState) {
    app_state() = AppState{};
    EXPECT_EQ(apply_click(region(kRegionTab, 302)).effect, ClickEffect::Tab);
    EXPECT_EQ(app_state().current_tab, Tab::Cloud);
    apply_click(region(kRegionTab, 304));   // outside the tab count: ignored
    EXPECT_EQ(app_state().current_tab, Tab::Cloud);

    EXPECT_EQ(apply_click(region(kRegionInstanceRow, 4001)).effect, ClickEffect::Instance);
    EXPECT_EQ(selected_instance_index(), 1);

    load_language_tables();
    EXPECT_EQ(apply_click(region(kRegionLanguageChip, 4100 + 3)).effect, ClickEffect::Language);
    EXPECT_EQ(current_language(), 3);
    apply_click(region(kRegionLanguageChip, 4100 + 14));   // past the list: English
    EXPECT_EQ(current_language(), kEnglish);
    EXPECT_EQ(app_state().current_tab, Tab::Cloud);
}

TEST(Dispatch, ButtonsRunTheirCommand) {
    for (uint32_t id : {500u, 505u, 511u, 980u, 981u, 9001u}) {
        ClickOutcome o = apply_click(region(kRegionSecondaryButton, id));
        EXPECT_EQ(o.effect, ClickEffect::Command);
        EXPECT_EQ(o.command, id);
    }
    for (uint32_t id : {499u, 512u, 982u, 9000u})
        EXPECT_EQ(apply_click(region(kRegionPrimaryButton, id)).effect, ClickEffect::None) << id;
}

TEST(Dispatch, OnlyReportCommandsTheSiteAndCancelRunWhileBusy) {
    for (CommandId c : {kCmdCopyReport, kCmdClearReport, kCmdSite, kCmdCancel})
        EXPECT_TRUE(command_runs_while_busy(c)) << c;
    for (CommandId c : {kCmdRefresh, kCmdScan, kCmdCapture, kCmdDashboard, kCmdPrinter, kCmdClean, kCmdRestore,
                        kCmdOptimize, kCmdSlim, kCmdUpdate, kCmdSubmit, kCmdNetwork})
        EXPECT_FALSE(command_runs_while_busy(c)) << c;
    EXPECT_EQ(apply_click(region(kRegionSecondaryButton, kCmdCancel)).effect, ClickEffect::Command);
}

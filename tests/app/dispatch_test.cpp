/*
 * Tests what a click does to the report's scroll position and which commands get through while an
 * action runs. Clicks go by region: one is looked up in the built layout and hit just inside its
 * corner, so the layout is built after the state is set and before the first click. Application
 * state and layout hooks are process-wide, so each test sets what it needs and takes its hooks out
 * again at the end.
 */
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dispatch.h"
#include "app/report_view.h"
#include "common/text.h"
#include "i18n/strings.h"
#include "report/report_log.h"
#include "target/instances.h"

namespace {

// Fixed measures keep the layout independent of installed fonts: four characters are 28 wide in
// any format.
float fake_width(std::u16string_view text, TextFormatId) { return 7.0f * float(text.size()); }
float fake_height(std::u16string_view, TextFormatId, float) { return 14; }

// The result points into the current layout, so look it up again after a rebuild.
const Region* find(RegionId id) {
    for (const Region& r : layout().regions)
        if (r.id == id) return &r;
    return nullptr;
}

ClickOutcome click(RegionId id) {
    const Region* r = find(id);
    // A region that is not laid out gives a default outcome instead of a null dereference.
    if (!r) return {};
    return click_at(r->x + 1, r->y + 1);
}

}  // namespace

// Whoever starts an action wants to see what it writes; copying or clearing moves nothing.
TEST(Dispatch, StartingAnActionShowsTheNewestLines) {
    load_language_tables();
    set_current_language(kEnglish);
    app_state() = AppState{};
    instance_list().clear();
    clear_report_lines();
    layout_hooks() = LayoutHooks{fake_width, fake_height, nullptr};
    app_state().client_width = 1024;
    app_state().client_height = 841;
    // Enough lines to overflow the report area, so that scrolling has somewhere to go.
    for (int i = 0; i < 100; ++i) append_report_line(u"line " + u16_decimal(i));
    build_layout();
    scroll_report(30);
    const int64_t pinned = app_state().report_top_line;
    // The scroll must really have pinned a line; at -1 the view shows the newest lines and the
    // checks below would prove nothing.
    ASSERT_GE(pinned, 0);
    EXPECT_EQ(click(command_region(CommandId::CopyReport)).effect, ClickEffect::Command);
    EXPECT_EQ(app_state().report_top_line, pinned);
    EXPECT_EQ(click(tab_region(Tab::Fix)).effect, ClickEffect::Tab);
    EXPECT_EQ(app_state().report_top_line, pinned);
    EXPECT_EQ(click(command_region(CommandId::Scan)).command, CommandId::Scan);
    EXPECT_EQ(app_state().report_top_line, -1);

    // A refused click moves nothing either.
    scroll_report(30);
    // The layout is rebuilt with an action running, so the same Scan click that moved the view
    // above is now refused.
    app_state().running_command = CommandId::Slim;
    build_layout();
    EXPECT_EQ(click(command_region(CommandId::Scan)).effect, ClickEffect::Busy);
    EXPECT_GE(app_state().report_top_line, 0);
    layout_hooks() = LayoutHooks{};
}

TEST(Dispatch, OnlyReportCommandsTheSiteAndCancelRunWhileBusy) {
    // Both lists are written out by hand: a new command is covered only once it is named in one of
    // them.
    for (CommandId c : {CommandId::CopyReport, CommandId::ClearReport, CommandId::Site, CommandId::Cancel})
        EXPECT_TRUE(command_runs_while_busy(c)) << int(c);
    for (CommandId c : {CommandId::Refresh, CommandId::Scan, CommandId::Capture, CommandId::Dashboard, CommandId::Printer, CommandId::Clean, CommandId::Restore,
                        CommandId::Optimize, CommandId::Slim, CommandId::Update, CommandId::Submit, CommandId::Network})
        EXPECT_FALSE(command_runs_while_busy(c)) << int(c);
    // The Cancel control of a cancellable action answers while the action runs.
    load_language_tables();
    set_current_language(kEnglish);
    app_state() = AppState{};
    layout_hooks() = LayoutHooks{fake_width, fake_height, nullptr};
    app_state().client_width = 1024;
    app_state().client_height = 841;
    app_state().running_command = CommandId::Slim;
    app_state().cancellable = true;
    build_layout();
    const ClickOutcome cancel = click(command_region(CommandId::Cancel));
    EXPECT_EQ(cancel.effect, ClickEffect::Command);
    EXPECT_EQ(cancel.command, CommandId::Cancel);
    // Cleared so that a later test in this process does not start out busy.
    app_state().running_command.reset();
    app_state().cancellable = false;
    layout_hooks() = LayoutHooks{};
}

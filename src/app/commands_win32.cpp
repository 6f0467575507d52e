// The one place where every button's action is wired in. Each subsystem adds its call here.
#include "app/commands_win32.h"

#include <shellapi.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/action_runner_win32.h"
#include "app/app_state.h"
#include "app/report_clipboard_win32.h"
#include "cloud/cloud_win32.h"
#include "cloud/signature_db.h"
#include "common/settings.h"
#include "common/ui_thread_win32.h"
#include "common/win32_text.h"
#include "diagnosis/capture_action_win32.h"
#include "diagnosis/hang_watch_win32.h"
#include "diagnosis/last_capture.h"
#include "envcheck/environment_check_win32.h"
#include "envcheck/printer_switch_win32.h"
#include "maintenance/cache_cleanup_win32.h"
#include "maintenance/settings_optimizer_win32.h"
#include "slim/slim_command_win32.h"
#include "target/instances.h"
#include "target/instances_win32.h"
#include "target/metrics_win32.h"

namespace {

// The selected instance as it is now, for an action that runs later on its own thread.
std::optional<CdrInstance> selected_copy() {
    const CdrInstance* selected = selected_instance();
    return selected ? std::optional<CdrInstance>(*selected) : std::nullopt;
}

const CdrInstance* pointer(const std::optional<CdrInstance>& instance) { return instance ? &*instance : nullptr; }

// The action of a command, made on the user-interface thread: it holds copies of the state it
// reads, and hands what it changes back to that thread.
std::function<void()> action_of(CommandId command, HWND window) {
    switch (command) {
        case CommandId::Refresh:
            return [] {
                std::vector<CdrInstance> found = enumerate_instances();
                run_on_ui_thread([&] { replace_instance_list(std::move(found)); });
            };
        case CommandId::Scan: return environment_check_action;
        case CommandId::Capture:
            return [rules = signature_db().rules, instance = selected_copy()] { capture_and_diagnose(rules, pointer(instance)); };
        case CommandId::Dashboard: return [instance = selected_copy()] { show_dashboard(pointer(instance)); };
        case CommandId::Printer:
            return [] {
                if (std::optional<std::u16string> status = printer_switch_action())
                    post_to_ui_thread([status = std::move(*status)] { set_status_text(status); });
            };
        // Both look for a running CorelDRAW first (the list is refreshed for the question).
        case CommandId::Clean: return run_cache_cleanup_action;
        case CommandId::Restore: return run_restore_action;
        case CommandId::Optimize: return run_optimize_settings_action;
        case CommandId::Slim: return [] { run_slim_files_action(); };
        case CommandId::Update: return update_signatures_action;
        case CommandId::Submit:
            return [version = last_capture_version(), frames = last_capture_frames(), category = last_capture_category()] {
                submit_capture_action(version, frames, category);
            };
        case CommandId::Network: return [window] { toggle_network(window); };
        case CommandId::SaveDump: return [instance = selected_copy()] { save_dump_action(pointer(instance)); };
        default: return nullptr;
    }
}

// The actions a user may want to stop half way: they stop between files or folders.
bool cancellable(CommandId command) { return command == CommandId::Slim || command == CommandId::Clean; }

}  // namespace

void toggle_hang_watch(HWND window) {
    AppState& s = app_state();
    if (s.watch_stopping) return;   // it ends on its own, at most after the dump it writes
    if (s.watching) {
        // The watch may be writing a dump that takes a while: the window does not wait for it.
        s.watch_stopping = true;
        request_hang_watch_stop();
        return;
    }
    start_hang_watch(window, instance_list(), signature_db().rules, app_settings().hang_seconds, [] {
        reap_hang_watch();
        AppState& state = app_state();
        state.watching = false;
        state.watch_stopping = false;
    });
    s.watching = true;
}

void run_command(CommandId command, HWND window) {
    switch (command) {
        case CommandId::CopyReport:
            copy_report();
            return;
        case CommandId::ClearReport:
            clear_report();
            return;
        case CommandId::Cancel:
            cancel_action();
            return;
        case CommandId::Watch:
            toggle_hang_watch(window);
            return;
        case CommandId::Site:
            ShellExecuteW(nullptr, L"open", to_wide(product_site_address()).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            return;
        default: break;
    }
    // The window never hands over an action while another runs (its button is disabled).
    if (app_state().running_command) return;
    if (std::function<void()> action = action_of(command, window))
        start_action(command, std::move(action), cancellable(command));
}

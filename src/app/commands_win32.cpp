// The one place where every button's action is wired in. Each subsystem adds its call here.
#include "app/commands_win32.h"

#include <shellapi.h>

#include "app/app_state.h"
#include "app/command_ids.h"
#include "app/report_clipboard_win32.h"
#include "cloud/cloud_win32.h"
#include "cloud/signature_db.h"
#include "common/settings.h"
#include "common/win32_text.h"
#include "diagnosis/capture_action_win32.h"
#include "envcheck/environment_check_win32.h"
#include "envcheck/printer_switch_win32.h"
#include "maintenance/cache_cleanup_win32.h"
#include "maintenance/settings_optimizer_win32.h"
#include "slim/slim_command_win32.h"
#include "target/instances_win32.h"
#include "target/metrics_win32.h"

void run_command(CommandId command, HWND window) {
    switch (command) {
        case CommandId::Refresh:
            refresh_instances();
            break;
        case CommandId::Scan:
            environment_check_action();
            break;
        case CommandId::Capture:
            capture_and_diagnose(signature_db().rules);
            break;
        case CommandId::Dashboard:
            show_dashboard();
            break;
        case CommandId::Printer:
            if (std::optional<std::u16string> status = printer_switch_action()) set_status_text(std::move(*status));
            break;
        case CommandId::Clean:
            run_cache_cleanup_action();
            break;
        case CommandId::Restore:
            run_restore_action();
            break;
        case CommandId::Optimize:
            run_optimize_settings_action();
            break;
        case CommandId::Slim:
            run_slim_files_action(window);
            break;
        case CommandId::Update:
            update_signatures_action();
            break;
        case CommandId::Submit:
            submit_action();
            break;
        case CommandId::Network:
            toggle_network(window);
            break;
        case CommandId::CopyReport:
            copy_report();
            break;
        case CommandId::ClearReport:
            clear_report();
            break;
        case CommandId::Site:
            ShellExecuteW(nullptr, L"open", to_wide(product_site_address()).c_str(), nullptr, nullptr,
                          SW_SHOWNORMAL);
            break;
        case CommandId::Cancel:
            // Actions run to their end on this thread: there is nothing to cancel yet.
            break;
    }
}

// The one place where every button's action is wired in. Each subsystem adds its call here.
#include <windows.h>
#include <shellapi.h>

#include "app/app_state.h"
#include "app/dispatch.h"
#include "app/settings.h"
#include "app/window_win32.h"
#include "cloud/cloud_win32.h"
#include "common/win32_text.h"
#include "diagnosis/diagnose.h"
#include "envcheck/environment_check.h"
#include "envcheck/printer_switch.h"
#include "maintenance/cache_cleanup_win32.h"
#include "maintenance/settings_optimizer_win32.h"
#include "slim/slim_command_win32.h"
#include "target/instances_win32.h"
#include "target/metrics_win32.h"

void run_command(UINT command, HWND window) {
    switch (command) {
        case kCmdRefresh:
            refresh_instances();
            break;
        case kCmdScan:
            environment_check_action();
            break;
        case kCmdCapture:
            capture_and_diagnose();
            break;
        case kCmdMetrics:
            show_dashboard();
            break;
        case kCmdPrinter:
            printer_switch_action();
            break;
        case kCmdClean:
            run_cache_cleanup_action();
            break;
        case kCmdRestore:
            run_restore_action();
            break;
        case kCmdOptimize:
            run_optimize_settings_action();
            break;
        case kCmdSlim:
            run_slim_files_action(window);
            break;
        case kCmdUpdate:
            update_signatures_action();
            break;
        case kCmdSubmit:
            submit_action();
            break;
        case kCmdNetwork:
            toggle_network(window);
            break;
        case kCmdCopyReport:
            copy_report();
            break;
        case kCmdClearReport:
            clear_report();
            break;
        case kCmdSite:
            ShellExecuteW(nullptr, L"open", to_wide(product_site_address()).c_str(), nullptr, nullptr,
                          SW_SHOWNORMAL);
            break;
    }
}

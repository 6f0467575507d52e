// The one place where every button's action is wired in. Each subsystem adds its call here.
#include <windows.h>
#include <shellapi.h>

#include "app/app_state.h"
#include "app/dispatch.h"
#include "app/settings.h"
#include "app/window_win32.h"
#include "common/win32_text.h"

void run_command(UINT command, HWND window) {
    switch (command) {
        case kCmdRefresh:    // refresh_instances (target/)
            break;
        case kCmdScan:       // environment_check_action (envcheck/)
            break;
        case kCmdCapture:    // capture_and_diagnose (diagnosis/)
            break;
        case kCmdMetrics:    // show_dashboard (target/)
            break;
        case kCmdPrinter:    // printer_switch_action (envcheck/)
            break;
        case kCmdClean:      // run_cache_cleanup_action (maintenance/)
            break;
        case kCmdRestore:    // run_restore_action (maintenance/)
            break;
        case kCmdOptimize:   // run_optimize_settings_action (maintenance/)
            break;
        case kCmdSlim:       // run_slim_files_action with the main window as owner (slim/)
            break;
        case kCmdUpdate:     // update_signatures_action (cloud/)
            break;
        case kCmdSubmit:     // submit_action (cloud/)
            break;
        case kCmdNetwork:    // toggle_network with the main window (cloud/)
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

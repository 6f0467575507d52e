// The cloud actions: signature updates (foreground and background), the anonymous submission
// and the network toggle.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/cloud_update.h"
#include "cloud/signature_db.h"
#include "diagnosis/hang_category.h"
#include "diagnosis/stack_frame.h"

// Posted by the background update to the window it was started for, when it wrote a new
// signature cache file (wParam and lParam 0).
constexpr UINT WM_APP_SIGNATURES_UPDATED = WM_APP + 1;

// Downloads the signature document and merges it into db; the cache file is written on success.
std::u16string update_signatures(SignatureDb& db);

// Command 509: logs the outcome and sets signature_status_text(). Runs on any thread; the
// live database and the status text change on the user-interface thread.
void update_signatures_action();

// Downloads the document and only stores it in the cache file; true when a file was written.
bool background_update();

// Worker thread body: parameter is a heap-allocated HWND that the thread frees.
unsigned __stdcall background_update_thread(void* window_holder);

// Starts the detached worker when the network switch is on now; false when none was started.
bool start_background_update(HWND window);

// Uploads the module and function names of a capture.
std::u16string submit_capture(const std::u16string& cdr_version, const std::vector<StackFrame>& frames,
                              HangCategory category);

// Command 510 on a given capture: no frames, the question, the upload, the report line.
void submit_capture_action(const std::u16string& cdr_version, const std::vector<StackFrame>& frames,
                           HangCategory category);

// Command 510 on the last capture.
void submit_action();

// Command 511.
void toggle_network(HWND window);

// The yes/no question of the submission; tests replace the message box. nullptr restores it.
using SubmitQuestion = bool (*)(const wchar_t* title, const wchar_t* text);
void set_submit_question(SubmitQuestion question);

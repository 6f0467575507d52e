// The cloud code against the local HTTPS stand-in of the web service (see service_test.sh):
// downloads, refusals, the size limit, certificates, the POST, the switch and the worker.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cloud/cloud_win32.h"
#include "cloud/frames.h"
#include "cloud/http_client_win32.h"
#include "cloud/network_switch_win32.h"
#include "cloud/signature_cache_win32.h"
#include "cloud/switch_value_win32.h"
#include "common/report_texts.h"
#include "common/settings.h"
#include "common/version.h"
#include "common/win32_text.h"

namespace {

// An unset variable reads as an empty string, because building a std::string from the null that
// getenv returns would be undefined behaviour.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string control_path(const std::string& name) { return env("TOVRIN_CLOUD_CONTROL") + "\\" + name; }

// Binary mode keeps the bytes exact, with no newline translation, which the body size tests depend
// on. The stream closes on return, so the whole file is there before the next request goes out.
void write_control(const std::string& name, const std::string& bytes) {
    std::ofstream f(control_path(name), std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A file that does not exist reads as an empty string, so a log nobody has written yet needs no
// special case.
std::string read_control(const std::string& name) {
    std::ifstream f(control_path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Counts newline characters, so a line still being written counts only once it is complete, and a
// missing log counts as 0.
int line_count(const std::string& log_name) {
    int n = 0;
    for (char c : read_control(log_name)) n += c == '\n';
    return n;
}

int request_count() { return line_count("requests.log"); }

// Drops the final newline first, so that the search finds the one before the last line: "A\nB\n"
// becomes "A\nB" and yields "B". A log with a single line has no newline left and is returned
// whole.
std::string last_request_line() {
    std::string log = read_control("requests.log");
    if (log.empty()) return {};
    log.pop_back();
    size_t at = log.rfind('\n');
    return at == std::string::npos ? log : log.substr(at + 1);
}

// The ids are the prefix plus a running number, so with the default prefix they are n0, n1 and so
// on. Merged into the four built-in rules, a document of 8 gives the 12 rules many tests expect;
// another prefix keeps two documents from overriding each other's rules.
std::string rules_document(int version, int count, const std::string& prefix = "n") {
    std::string doc = "{\"version\":" + std::to_string(version) + ",\"rules\":[";
    for (int i = 0; i < count; ++i)
        doc += (i ? "," : "") + ("{\"id\":\"" + prefix + std::to_string(i) + "\",\"title\":\"t\",\"category\":\"font\"}");
    return doc + "]}";
}

// A valid document of exactly `size` bytes: whitespace inside, so that any cut breaks it.
std::string padded_document(size_t size) {
    // The padding fills what the head and the closing brace leave: head + (size - head - 1) + 1 =
    // size. `size` must be larger than the head, or the unsigned subtraction wraps.
    std::string head = rules_document(9, 1, "big");
    head.pop_back();   // '}'
    return head + std::string(size - head.size() - 1, ' ') + "}";
}

// The result is ignored because the value may not exist, which is the state wanted here.
void remove_switch() { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Tovrin", L"NetworkEnabled"); }

// Takes the place of the question box, so that submit_capture_action goes on to send without
// waiting for a person.
bool answer_yes(const wchar_t*, const wchar_t*) { return true; }

// The settings, the live database, the report log, the cache file and the registry value outlive a
// single test. SetUp therefore puts each test at the same start: four built-in rules at version 0,
// no cache, no switch value and an empty log.
class Service : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running. Without the directory, the
        // control paths would start at the root of the current drive.
        ASSERT_FALSE(env("TOVRIN_CLOUD_CONTROL").empty()) << "run through service_test.sh";
        use_port(env("TOVRIN_CLOUD_PORT"));
        remove_switch();
        write_control("status", "200");
        write_control("body", "");
        write_control("drip", "");
        // A cache left by an earlier test would decide what background_update accepts: after one
        // at version 7, a document at version 5 would be refused as older.
        DeleteFileW(to_wide(signature_cache_path()).c_str());
        SignatureDb& db = signature_db();
        db.rules = builtin_rules();
        db.version = 0;
        clear_report_lines();
        signature_status_text().clear();
    }
    // Undoes the settings here as well as in the tests, because a failed ASSERT leaves a test body
    // early and would otherwise pass its short deadline or its answer on to the next test.
    void TearDown() override {
        remove_switch();
        set_submit_question(nullptr);
        set_request_deadline_ms(0);
    }
    static void use_port(const std::string& port) {
        app_settings().service_host = u"localhost";
        app_settings().service_port = uint16_t(std::atoi(port.c_str()));
    }
    // Sets the answer for the requests that follow, and it stays until the next call. The status
    // and the body are separate files, so call this between requests and not while one is running.
    static void serve(int status, const std::string& body) {
        write_control("status", std::to_string(status));
        write_control("body", body);
    }
    static std::vector<std::u16string> lines() { return report_texts(); }
    static std::string cache() { return read_file_bytes(signature_cache_path()); }
};

// Follows one successful update from the request to the report, the live database and the cache.
// The 8 new rules join the 4 built-in ones, hence 12, and the status text is the part of the
// message that starts at its parenthesis.
TEST_F(Service, UpdateMergesLogsAndWritesTheCache) {
    std::string doc = rules_document(7, 8);
    serve(200, doc);
    update_signatures_action();
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0], u"[Cloud] Updating signatures...");
    EXPECT_EQ(lines()[1], u"[Cloud] Signatures updated to v7 (12 rules)");
    EXPECT_EQ(signature_status_text(), u"(12 rules)");
    EXPECT_EQ(signature_db().version, 7);
    // The cache holds the bytes as they were received, not a document written anew from the merged
    // rules.
    EXPECT_EQ(cache(), doc);
    EXPECT_EQ(last_request_line(), "GET /api/tovrin/signatures.php");
    std::string headers = read_control("last_headers");
    EXPECT_NE(headers.find("User-Agent: Tovrin/" TOVRIN_SHORT_VERSION_TEXT "\n"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("Content-Type"), std::string::npos) << headers;
    EXPECT_EQ(read_control("last_body"), "");
}

// The 404 and 500 answers carry a valid document, so only their status can be the reason to refuse
// them. An empty body with status 200 counts as unreachable too, not as invalid data.
TEST_F(Service, FailedRequestsKeepTheCurrentSignatures) {
    // This text is no valid document and need not be: it only has to survive every failure byte
    // for byte.
    write_cache_file(signature_cache_path(), "previous");
    const std::pair<int, std::string> cases[] = {
        {404, rules_document(7, 8)}, {500, rules_document(7, 8)}, {200, ""}, {204, ""}, {301, "x"}};
    for (const auto& [status, body] : cases) {
        clear_report_lines();
        serve(status, body);
        int before = request_count();
        update_signatures_action();
        // Exactly one request for each update shows that a failure is not retried.
        EXPECT_EQ(request_count(), before + 1) << status;
        ASSERT_EQ(lines().size(), 2u);
        EXPECT_EQ(lines()[1], u"[Cloud] Cloud unreachable, keeping current signatures") << status;
        EXPECT_EQ(signature_status_text(), u"Cloud unreachable, keeping current signatures");
        EXPECT_EQ(signature_db().rules.size(), 4u);
        EXPECT_EQ(cache(), "previous");
    }
}

TEST_F(Service, ClosedPortIsUnreachable) {
    use_port(env("TOVRIN_CLOUD_CLOSED_PORT"));
    EXPECT_EQ(update_signatures(signature_db()), u"Cloud unreachable, keeping current signatures");
    EXPECT_EQ(submit_capture(u"V", {frame(u"m", u"")}, kCategoryPrint), u"Submit failed (network unreachable), try again later");
}

// Version 7 is merged first, so that version 6 is older than the live database. The other
// documents fail for their content: no rules, an array at the top, no JSON at all, and a rule
// without a title.
TEST_F(Service, OlderOrUnusableDocumentsAreInvalid) {
    std::string v7 = rules_document(7, 8);
    serve(200, v7);
    update_signatures_action();
    ASSERT_EQ(signature_db().version, 7);
    const std::string refused[] = {rules_document(6, 2, "old"), "{\"version\":8,\"rules\":[]}", "[1]", "not json",
                                   "{\"version\":8,\"rules\":[{\"id\":\"x\"}]}"};
    for (const std::string& doc : refused) {
        clear_report_lines();
        serve(200, doc);
        update_signatures_action();
        ASSERT_EQ(lines().size(), 2u);
        EXPECT_EQ(lines()[1], u"[Cloud] Cloud data format invalid, ignored") << doc;
        EXPECT_EQ(signature_status_text(), u"Cloud data format invalid, ignored");
        EXPECT_EQ(cache(), v7) << "cache untouched";
        EXPECT_EQ(signature_db().rules.size(), 12u);
    }
    // Same version, no version: merged; the version stays 7.
    serve(200, "{\"rules\":[{\"id\":\"n0\",\"title\":\"changed\"}]}");
    EXPECT_EQ(update_signatures(signature_db()), u"Signatures updated to v7 (12 rules)");
    // Rule n0 was the first one added after the four built-in rules, so it sits at index 4. It is
    // overwritten there, which is why the count stays 12.
    EXPECT_EQ(signature_db().rules[4].title, u"changed");
}

TEST_F(Service, UntrustedCertificateIsRefused) {
    // The served document is valid, so if the certificate were accepted the update would succeed
    // and the checks below would fail.
    serve(200, rules_document(7, 8));
    use_port(env("TOVRIN_CLOUD_ROGUE_PORT"));
    int before = request_count();
    EXPECT_EQ(http_request(u"GET", kSignaturesPath, {}), "");
    EXPECT_EQ(update_signatures(signature_db()), u"Cloud unreachable, keeping current signatures");
    EXPECT_EQ(submit_capture(u"V", {frame(u"m", u"")}, kCategoryPrint), u"Submit failed (network unreachable), try again later");
    EXPECT_EQ(request_count(), before) << "no request may pass an untrusted certificate";
    EXPECT_EQ(cache(), "");
}

// The limit is 2 * 1024 * 1024 = 2097152 bytes. A body of exactly that size arrives whole and adds
// one rule to the four; one byte more loses at least its closing brace and no longer parses.
TEST_F(Service, BodiesAreCutAtTwoMebibytes) {
    std::string exact = padded_document(2097152);
    serve(200, exact);
    EXPECT_EQ(http_request(u"GET", kSignaturesPath, {}), exact);
    EXPECT_EQ(update_signatures(signature_db()), u"Signatures updated to v9 (5 rules)");

    // The first update left version 9, a fifth rule and a cache file. They are removed so that the
    // checks below can tell whether the cut document changed anything.
    SignatureDb& db = signature_db();
    db.rules = builtin_rules();
    db.version = 0;
    DeleteFileW(to_wide(signature_cache_path()).c_str());
    std::string over = padded_document(2097153);
    serve(200, over);
    std::string got = http_request(u"GET", kSignaturesPath, {});
    // Only the upper bound is fixed: how much of an oversized body comes back may vary, as long as
    // it is a prefix that is not empty.
    EXPECT_LE(got.size(), 2097152u);
    EXPECT_GT(got.size(), 0u);
    EXPECT_EQ(over.compare(0, got.size(), got), 0) << "a prefix of the body";
    EXPECT_EQ(update_signatures(db), u"Cloud data format invalid, ignored");
    EXPECT_EQ(db.rules.size(), 4u);
    EXPECT_EQ(cache(), "");
}

// The frames cover the special cases of the body: a quote that needs escaping, a frame without a
// module, which is left out, and one without a function, which loses its "func" key. The message
// still says 4, since it counts the frames handed in and not the 3 that were sent.
TEST_F(Service, SubmissionPostsTheExactBody) {
    std::vector<StackFrame> frames = {
        frame(u"CorelDRW.exe", u"Main\"Loop"), frame(u"", u"no module"), frame(u"fakeprint", u""), frame(u"user32", u"GetMessageW")};
    serve(200, "{\"ok\":true}");
    EXPECT_EQ(submit_capture(u"24.0.0.301", frames, kCategoryPrint), u"Anonymously submitted 4 frame signatures, thanks!");
    EXPECT_EQ(last_request_line(), "POST /api/tovrin/submit.php");
    EXPECT_EQ(read_control("last_body"), submission_body(u"24.0.0.301", frames, kCategoryPrint));
    EXPECT_EQ(read_control("last_body"),
              "{\"cdr_version\":\"24.0.0.301\",\"tool_version\":\"" TOVRIN_VERSION_TEXT "\",\"category\":1,\"frames\":["
              "{\"module\":\"CorelDRW.exe\",\"func\":\"Main\\\"Loop\"},{\"module\":\"fakeprint\"},"
              "{\"module\":\"user32\",\"func\":\"GetMessageW\"}]}");
    std::string headers = read_control("last_headers");
    EXPECT_NE(headers.find("Content-Type: application/json\n"), std::string::npos) << headers;

    // The action asks first and then logs the same text with its prefix. Unlike the update it
    // writes no progress line, so one line is expected.
    set_submit_question(answer_yes);
    submit_capture_action(u"24.0.0.301", frames, kCategoryPrint);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], u"[Submit] Anonymously submitted 4 frame signatures, thanks!");

    // A submission needs status 200 and a body that is not empty; either one missing gives the
    // same message.
    serve(200, "");
    EXPECT_EQ(submit_capture(u"V", frames, kCategoryPrint), u"Submit failed (network unreachable), try again later");
    serve(500, "error");
    EXPECT_EQ(submit_capture(u"V", frames, kCategoryPrint), u"Submit failed (network unreachable), try again later");
}

// Tries all three ways to the network with a good answer waiting, so only the switch can stop
// them. The update logs its progress line before it reports the switch, and the background update
// logs nothing.
TEST_F(Service, SwitchOffSendsNothing) {
    serve(200, rules_document(7, 8));
    set_switch_text(L"0");
    set_submit_question(answer_yes);
    int before = request_count();
    update_signatures_action();
    submit_capture_action(u"V", {frame(u"m", u"f")}, kCategoryFont);
    EXPECT_FALSE(background_update());
    EXPECT_EQ(request_count(), before);
    const std::vector<std::u16string> expected = {
        u"[Cloud] Updating signatures...",
        u"[Cloud] Network disabled (can be enabled in settings)",
        u"[Submit] Network disabled, cannot submit",
    };
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(signature_status_text(), u"(can be enabled in settings)");
    EXPECT_EQ(cache(), "");
}

// Only the text "0" turns the network off. A number 0 stored as REG_DWORD does not, nor does "0"
// followed by a space.
TEST_F(Service, EveryOtherSwitchValueMeansOn) {
    serve(200, rules_document(7, 8));
    DWORD zero = 0;
    struct Value {
        const char* what;
        void (*apply)();
    };
    // Static, because a lambda that captures nothing is needed to convert to the function pointer
    // in Value, and such a lambda can use a static variable but not a local one.
    static DWORD s_zero = zero;
    const Value values[] = {
        {"\"1\"", [] { set_switch_text(L"1"); }},
        {"\"\"", [] { set_switch_text(L""); }},
        {"\"0 \"", [] { set_switch_text(L"0 "); }},
        {"REG_DWORD 0", [] { set_switch_value(REG_DWORD, &s_zero, sizeof(s_zero)); }},
        {"absent", [] { remove_switch(); }},
    };
    // Serving version 7 again and again is fine: an equal version is merged and overwrites the
    // same 8 rules, so the count is 12 each time.
    for (const Value& v : values) {
        v.apply();
        int before = request_count();
        EXPECT_EQ(update_signatures(signature_db()), u"Signatures updated to v7 (12 rules)") << v.what;
        EXPECT_EQ(request_count(), before + 1) << v.what;
    }
}

TEST_F(Service, BackgroundUpdateStoresOnlyWhatTheForegroundAccepts) {
    // A good cache of two rules at version 5; the live database plays no part in the decision.
    const std::string v5 = rules_document(5, 2, "good");
    ASSERT_TRUE(write_cache_file(signature_cache_path(), v5));
    // Higher than the version 6 stored further down, which would be refused if the worker compared
    // with the live database instead of the cache.
    signature_db().version = 9;
    const std::pair<int, std::string> refused[] = {
        {200, rules_document(3, 2)},                                     // older than the cache
        {200, "{\"rules\":[]}"},                                         // no rule
        {200, "{\"version\":6,\"rules\":[1,\"two\",null]}"},              // no rule that is an object
        {200, "{\"version\":6,\"rules\":[{\"id\":\"x\"}]}"},              // no usable rule
        {200, "{\"version\":-5,\"rules\":[{\"id\":\"x\",\"title\":\"t\"}]}"},  // an invalid version
        {200, "{\"rules\":{}}"},  {200, "{\"rules\":[]"}, {200, "[]"}, {200, ""}, {404, rules_document(7, 1)},
    };
    for (const auto& [status, body] : refused) {
        serve(status, body);
        EXPECT_FALSE(background_update()) << status << " " << body;
        EXPECT_EQ(cache(), v5) << status << " " << body;
    }
    const std::string v6 = rules_document(6, 1, "new");
    serve(200, v6);
    EXPECT_TRUE(background_update());
    EXPECT_EQ(cache(), v6);
    EXPECT_EQ(signature_db().rules.size(), 4u) << "the worker never touches the live database";
    EXPECT_EQ(signature_db().version, 9);
    // With no usable cache, any valid document is stored.
    write_cache_file(signature_cache_path(), "{\"rules\":[]}");
    // Version 1 is lower than both the 6 cached before and the live 9, so its acceptance shows
    // that an unusable cache sets no minimum version.
    serve(200, rules_document(1, 1));
    EXPECT_TRUE(background_update());
    EXPECT_EQ(cache(), rules_document(1, 1));
}

// The deadline, shortened here to keep the test quick (the GUI test waits the real 20 s): a
// peer that accepts and never answers, and one that drips the body a byte a second, both end
// in the unreachable message once the deadline has passed, and never much later.
TEST_F(Service, StalledAndDrippingPeersEndAtTheDeadline) {
    // The steps get three quarters of the budget; closing the request may take the rest.
    constexpr ULONGLONG kBudget = 2000, kSteps = 1500, kLate = 1000;
    set_request_deadline_ms(kBudget);
    struct Case {
        const char* what;
        const char* port;
        const char* drip;
        const char* log;   // where the service notes that the request reached it
    };
    const Case cases[] = {
        {"never answers", "TOVRIN_CLOUD_STALL_PORT", "", "stall.log"},
        {"a byte a second", "TOVRIN_CLOUD_PORT", "1000", "requests.log"},
    };
    serve(200, rules_document(7, 8));
    for (const Case& c : cases) {
        use_port(env(c.port));
        // The value is the pause before each byte in milliseconds; an empty one turns dripping
        // off. At one byte a second, the document cannot arrive within the budget.
        write_control("drip", c.drip);
        for (bool post : {false, true}) {
            const int reached = line_count(c.log);
            const ULONGLONG start = GetTickCount64();
            if (post) {
                EXPECT_EQ(submit_capture(u"V", {frame(u"m", u"f")}, kCategoryFont),
                          u"Submit failed (network unreachable), try again later")
                    << c.what;
            } else {
                EXPECT_EQ(update_signatures(signature_db()), u"Cloud unreachable, keeping current signatures") << c.what;
            }
            const ULONGLONG took = GetTickCount64() - start;
            // The 50 ms allow for the coarse steps of GetTickCount64. With the budget of 2000, a
            // run must take from 1450 to just under 3000 ms.
            EXPECT_GE(took, kSteps - 50) << c.what << ": ended before the deadline";
            EXPECT_LT(took, kBudget + kLate) << c.what;
            // A connection that failed early could give the same message, so the log has to show
            // that the service was really reached.
            EXPECT_GT(line_count(c.log), reached) << c.what << ": the request never reached the service";
        }
    }
    write_control("drip", "");
    set_request_deadline_ms(0);
    EXPECT_EQ(signature_db().rules.size(), 4u);
    EXPECT_EQ(cache(), "");
}

// What is still on its way at the deadline is dropped: neither update stores it, even once
// the service has sent it all.
TEST_F(Service, AnAnswerAfterTheDeadlineIsNeverStored) {
    set_request_deadline_ms(1000);
    const std::string doc = rules_document(7, 1);   // about 60 bytes, 0.1 s each: done after the deadline
    serve(200, doc);
    write_control("drip", "100");
    for (bool background : {true, false}) {
        const int dripped = line_count("drip.log");
        if (background) {
            EXPECT_FALSE(background_update());
        } else {
            EXPECT_EQ(update_signatures(signature_db()), u"Cloud unreachable, keeping current signatures");
        }
        // The service ends its drip when the connection is gone, or when it has sent it all.
        for (int waited = 0; waited < 20000 && line_count("drip.log") == dripped; waited += 100) Sleep(100);
        EXPECT_GT(line_count("drip.log"), dripped);
        // Leaves time for a late write to show up before the cache is checked.
        Sleep(300);
        EXPECT_EQ(cache(), "") << (background ? "background" : "foreground");
        EXPECT_EQ(signature_db().rules.size(), 4u);
    }
    write_control("drip", "");
    set_request_deadline_ms(0);
}

TEST_F(Service, WorkerPostsTheReloadMessage) {
    std::string doc = rules_document(5, 3);
    serve(200, doc);
    // A message-only window is never shown but has a queue on this thread, which is all that
    // PostMessage needs.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(start_background_update(window));
    bool arrived = false;
    for (int waited = 0; waited < 20000 && !arrived; waited += 20) {
        MSG msg;
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
            // The message carries no data. It only says that the cache has changed, and the
            // receiver loads the file itself, as the test does below.
            if (msg.message == WM_APP_SIGNATURES_UPDATED && msg.wParam == 0 && msg.lParam == 0) arrived = true;
        }
        if (!arrived) Sleep(20);
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(cache(), doc);
    // The worker wrote only the file; this load brings the 3 rules into the live database, next to
    // the 4 built-in ones.
    SignatureLoadResult r = load_signature_cache(signature_db());
    EXPECT_EQ(hot_update_line(r), u"[Cloud] Signatures hot-updated to v5 in background (7 rules).");

    // A failing download posts nothing.
    serve(404, "");
    ASSERT_TRUE(start_background_update(window));
    int before = request_count();
    for (int waited = 0; waited < 10000 && request_count() == before; waited += 20) Sleep(20);
    Sleep(300);
    MSG msg;
    // The filter looks for this one message, so others in the queue cannot make the check fail.
    EXPECT_FALSE(PeekMessageW(&msg, window, WM_APP_SIGNATURES_UPDATED, WM_APP_SIGNATURES_UPDATED, PM_REMOVE));
    DestroyWindow(window);
}

// The real question box, answered by service_test.sh with xdotool (TOVRIN_CLOUD_DIALOG=yes|no).
TEST_F(Service, RealQuestionBox) {
    std::string answer = env("TOVRIN_CLOUD_DIALOG");
    if (answer.empty()) GTEST_SKIP() << "needs the script to answer the box";
    serve(200, "ok");
    int before = request_count();
    // No replacement question is set, so the call blocks until the script presses a button. The
    // empty second frame still counts in the message, and the body "ok" is enough for success,
    // though it is not JSON.
    submit_capture_action(u"24.0", {frame(u"m", u"f"), frame(u"", u"")}, kCategoryOle);
    if (answer == "yes") {
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0], u"[Submit] Anonymously submitted 2 frame signatures, thanks!");
        EXPECT_EQ(request_count(), before + 1);
    } else {
        EXPECT_TRUE(lines().empty());
        EXPECT_EQ(request_count(), before);
    }
}

}  // namespace

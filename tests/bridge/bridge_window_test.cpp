// The page bridge in real WebKit web views, driven by the test pages in pages/. Exits 0 when
// every check held; otherwise says what failed on standard error and exits 1.
//
// - Calls that local pages make through window.__TAVU_BRIDGE__ are refused, and each promise
//   rejects with the reason (window "plain", which has nothing granted, like the product's).
// - Messages posted past the bridge (wrong or no key, from the page or its iframe) are refused
//   and left unanswered: a forged message carries the id of the page's next real call, which
//   must still be settled by its own answer. The call observer shows how each was handled.
// - A page of another origin finds no bridge, and what it posts gets no answer, not even with
//   this run's key: a stand-in bridge of its own records every settle call the shell might
//   make.
// - A granted call finds no command to run (window "granted").
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/build_manifest.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/fatal.h"
#include "shell/gtk/app_state.h"
#include "shell/gtk/bridge_gtk.h"

namespace {

using shell::gtk::CallOutcome;
using shell::gtk::CallRecord;

// Loopback and https, so the page counts as remote; it is loaded from memory, nothing is
// fetched.
constexpr std::string_view kRemotePage = "https://127.0.0.1/remote.html";
// Origin of the local test pages; call records for them carry URIs that start with it, e.g. the
// plain page is this plus "/plain.html".
constexpr std::string_view kLocalOrigin = "tavu://tavupos.localhost";
// Ids 1 to 3 of the remote page's messages are expected to be ignored for lacking the key, and id
// 4 for coming from another origin. Once this many have been recorded, observe runs the remote
// checks.
constexpr std::size_t kRemoteMessages = 4;
// The bench calls take ids 5 through 204, after the page's four real calls.
constexpr std::size_t kRounds = 200;  // the page's timed calls
// A timer set in set_up calls fail after this long, so a page that never reports cannot hang the
// run.
constexpr unsigned kTimeLimitSeconds = 90;

// One call record, with every field copied into an owned string, kept in arrival order for the
// checks and the failure report.
struct Seen {
    std::string window;
    std::string page_uri;
    std::string cmd;
    std::uint64_t id;
    CallOutcome outcome;
    std::string reason;
};

// Every record the call observer has passed, in the order it passed them; the checks compare
// against positions in it.
std::vector<Seen> g_seen;
// Set by set_up; window_state and load_remote_page read it, so they can only run once set_up has.
shell::App* g_app = nullptr;

const char* outcome_name(CallOutcome outcome) {
    switch (outcome) {
        case CallOutcome::dropped:
            return "dropped";
        case CallOutcome::ignored:
            return "ignored";
        case CallOutcome::refused:
            return "refused";
        case CallOutcome::not_found:
            return "not_found";
        case CallOutcome::page_changed:
            return "page_changed";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

std::string describe(const Seen& seen) {
    return seen.window + " " + seen.page_uri + " " + seen.cmd + " #" + std::to_string(seen.id) +
           " " + outcome_name(seen.outcome) + " (" + seen.reason + ")";
}

// Writes the reason and every recorded message to standard error, then ends with status 1 through
// _Exit, which runs no destructors or exit handlers.
[[noreturn]] void fail(const std::string& why) {
    std::string report = "bridge test failed: " + why + "\nmessages seen:\n";
    for (const Seen& seen : g_seen) report += "  " + describe(seen) + "\n";
    std::fputs(report.c_str(), stderr);
    // _Exit does not flush stdio, so the progress lines printed so far and the report are flushed
    // by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// Looks the window up by label in the shell's state. An unknown label fails the whole run, so the
// returned reference never points to a missing window.
shell::detail::WindowState& window_state(std::string_view label) {
    auto found = g_app->state().windows.find(label);
    if (found == g_app->state().windows.end()) fail("no window " + std::string(label));
    return *found->second;
}

// Filters on both window and page URI, so the remote page loaded later into window "plain" is kept
// apart from the plain page.
std::vector<Seen> seen_from(std::string_view window, std::string_view page_uri) {
    std::vector<Seen> out;
    for (const Seen& seen : g_seen) {
        if (seen.window == window && seen.page_uri == page_uri) out.push_back(seen);
    }
    return out;
}

// Builds the refusal reason the shell is expected to give, e.g. refusal("test|echo",
// kNothingGranted) reads "command test|echo not allowed: nothing is granted to this page".
std::string refusal(std::string_view cmd, std::string_view reason) {
    return "command " + std::string(cmd) + " not allowed: " + std::string(reason);
}

constexpr std::string_view kNoKey = "the call does not carry this run's invoke key";
constexpr std::string_view kNothingGranted = "nothing is granted to this page";

struct Expected {
    std::string cmd;
    std::uint64_t id;
    CallOutcome outcome;
    std::string reason;
};

// Matches the records one by one in order, on command, id, outcome and reason; the first
// difference fails the run.
void expect_seen(std::string_view what, const std::vector<Seen>& seen,
                 const std::vector<Expected>& expected) {
    // Counts are compared first, so the loop below never indexes past either vector.
    if (seen.size() != expected.size()) {
        fail(std::string(what) + ": " + std::to_string(seen.size()) + " messages seen, " +
             std::to_string(expected.size()) + " expected");
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Expected& want = expected[i];
        if (seen[i].cmd != want.cmd || seen[i].id != want.id || seen[i].outcome != want.outcome ||
            seen[i].reason != want.reason) {
            fail(std::string(what) + ": message " + std::to_string(i) + " is " + describe(seen[i]) +
                 "; expected " + want.cmd + " #" + std::to_string(want.id) + " " +
                 outcome_name(want.outcome) + " (" + want.reason + ")");
        }
    }
}

// Destroys the window on a later idle pass instead of inside the current signal or async callback.
// The label must outlive that pass; every caller passes a string literal.
void close_window_later(const char* label) {
    g_idle_add(
        [](gpointer data) -> gboolean {
            // The window is looked up again when the idle callback runs, and the run fails if it
            // is gone by then.
            gtk_widget_destroy(window_state(static_cast<const char*>(data)).window);
            return G_SOURCE_REMOVE;
        },
        const_cast<char*>(label));
}

// Every message of the page in window "plain", and the iframe's too: the URI is the web
// view's, whichever frame posted.
void check_plain_page() {
    const std::string page = std::string(kLocalOrigin) + "/plain.html";
    // Order as posted: each forged message takes the id of the next real call. So id 3 appears as
    // ignored for forged|top and then as refused for core:app|version, and id 4 likewise.
    std::vector<Expected> expected = {
        {"core:window|set_title", 1, CallOutcome::refused,
         refusal("core:window|set_title", kNothingGranted)},
        {"test|echo", 2, CallOutcome::refused, refusal("test|echo", kNothingGranted)},
        {"forged|top", 3, CallOutcome::ignored, refusal("forged|top", kNoKey)},
        {"core:app|version", 3, CallOutcome::refused, refusal("core:app|version", kNothingGranted)},
        {"forged|frame", 4, CallOutcome::ignored, refusal("forged|frame", kNoKey)},
        {"core:app|name", 4, CallOutcome::refused, refusal("core:app|name", kNothingGranted)},
    };
    // Nine messages whose id cannot be read are dropped; they are recorded with id 0 and no
    // reason.
    for (int i = 0; i < 9; ++i) expected.push_back({"bad|id", 0, CallOutcome::dropped, ""});
    // An id of 2^53 is still read, so this forged message is ignored for its missing key rather
    // than dropped.
    expected.push_back({"forged|largest", 9007199254740992u, CallOutcome::ignored,
                        refusal("forged|largest", kNoKey)});
    expected.push_back({"", 0, CallOutcome::dropped, ""});  // not an object
    // The bench calls, ids 5 to 204 with kRounds at 200, all refused.
    for (std::uint64_t id = 5; id < 5 + kRounds; ++id) {
        expected.push_back(
            {"bench|call", id, CallOutcome::refused, refusal("bench|call", kNothingGranted)});
    }
    expect_seen("window plain", seen_from("plain", page), expected);
}

// Grants for window "granted" come from test_manifest. test|echo is allowed but finds no command,
// and test|blocked is both allowed and denied and is refused as denied. set_title and
// test|elsewhere are not granted to this window and origin.
void check_granted_page() {
    const std::string page = std::string(kLocalOrigin) + "/granted.html";
    expect_seen("window granted", seen_from("granted", page),
                {
                    {"test|echo", 1, CallOutcome::not_found, "command test|echo not found"},
                    {"test|blocked", 2, CallOutcome::refused,
                     refusal("test|blocked", "it is denied to this page")},
                    {"core:window|set_title", 3, CallOutcome::refused,
                     refusal("core:window|set_title", "it is not granted to this page")},
                    {"test|elsewhere", 4, CallOutcome::refused,
                     refusal("test|elsewhere", "it is not granted to this page")},
                });
}

// Reads remote.html from the embedded assets and puts this run's invoke key, written as a
// JavaScript string literal, where LEAKED_KEY stands. It then loads the text into window "plain"
// with kRemotePage as its base URI.
void load_remote_page() {
    auto html = g_app->state().manifest.assets->get("/remote.html");
    if (!html) fail("the test pages have no /remote.html");
    std::string text(html->begin(), html->end());
    const std::string_view placeholder = "LEAKED_KEY";
    // Only the first LEAKED_KEY is replaced; a page without one fails the run.
    const std::size_t at = text.find(placeholder);
    if (at == std::string::npos) fail("remote.html has no LEAKED_KEY");
    text.replace(at, placeholder.size(), shell::js_string_literal(g_app->state().invoke_key));
    const std::string base(kRemotePage);
    webkit_web_view_load_html(window_state("plain").web_view, text.c_str(), base.c_str());
}

// Runs once the shell has handled every message of the remote page. Had it answered any, the
// answer would have been sent before this script, and the page's stand-in would hold it.
void on_remote_report(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    shell::gtk::GObjectPtr<JSCValue> value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
    // A missing value fails with the engine's message when there is one; the error is freed before
    // fail, which never returns.
    if (!value) {
        std::string message = error != nullptr ? error->message : "no value";
        g_clear_error(&error);
        fail("cannot read the remote page's report: " + message);
    }
    // jsc_value_to_string returns a newly allocated string, which the unique_ptr releases with
    // g_free.
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value.get()), g_free);
    const std::string report = text ? text.get() : "";
    // The report text must be exactly "undefined []"; anything else, including no text at all,
    // fails.
    if (report != "undefined []") {
        fail("the remote page saw a bridge or got answers: \"" + report +
             "\" (expected \"undefined []\")");
    }
    std::printf("remote page: no bridge, %zu messages refused, none answered\n", kRemoteMessages);
    // The remote page is the plain window's last step, so the window is closed here.
    close_window_later("plain");
}

// Called from observe when the fourth remote message arrives. It checks the records, then asks the
// page for report(), whose answer on_remote_report reads.
void check_remote_page() {
    std::vector<Expected> expected;
    for (std::uint64_t id = 1; id < kRemoteMessages; ++id) {
        expected.push_back(
            {"core:window|close", id, CallOutcome::ignored, refusal("core:window|close", kNoKey)});
    }
    expected.push_back(
        {"core:window|close", kRemoteMessages, CallOutcome::ignored,
         refusal("core:window|close", "the caller is not a page of the local origin")});
    expect_seen("remote page", seen_from("plain", kRemotePage), expected);
    constexpr std::string_view kReport = "report()";
    webkit_web_view_evaluate_javascript(window_state("plain").web_view, kReport.data(),
                                        static_cast<gssize>(kReport.size()), nullptr, nullptr,
                                        nullptr, &on_remote_report, nullptr);
}

// The call observer records each call in order and starts the remote checks as soon as the remote
// page has sent its fourth message.
void observe(const CallRecord& record) {
    g_seen.push_back({std::string(record.window_label), std::string(record.page_uri),
                      std::string(record.cmd), record.id, record.outcome,
                      std::string(record.reason)});
    // The count equals kRemoteMessages only at the fourth remote record, so the check runs at that
    // record and not again for later ones.
    if (record.page_uri == kRemotePage &&
        seen_from("plain", kRemotePage).size() == kRemoteMessages) {
        check_remote_page();
    }
}

// Runs on every title change of a window's web view; data is that window's label. A title starting
// with "FAIL" ends the run, "ok" or "ok ..." means the page has finished, and any other title is
// skipped.
void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
    const std::string label = static_cast<const char*>(data);
    const char* raw = webkit_web_view_get_title(view);
    const std::string_view title = raw != nullptr ? raw : "";
    if (title.starts_with("FAIL")) fail("window " + label + ": " + std::string(title));
    if (title != "ok" && !title.starts_with("ok ")) return;
    // Window "plain" moves on to the remote page after its checks; window "granted" is closed.
    if (label == "plain") {
        check_plain_page();
        // Prints what the page put after "ok ".
        std::printf("refused calls, page to shell and back (%s)\n",
                    std::string(title.substr(3)).c_str());
        load_remote_page();
    } else {
        check_granted_page();
        std::printf("granted window: a granted call finds no command, the others are refused\n");
        close_window_later("granted");
    }
}

// Navigation policy for both test windows: every URL is accepted.
bool allow_everything(const url::Url&) {
    return true;
}

// Opens the two test windows, hooks each one's title changes to on_title, and starts the time
// limit. The app pointer is stored first, since window_state reads it.
std::expected<void, shell::Error> set_up(shell::App& app) {
    g_app = &app;
    // Labels are string literals, so they stay valid as user data for the title handler and the
    // idle callbacks.
    static constexpr const char* kWindows[][2] = {{"plain", "plain.html"},
                                                  {"granted", "granted.html"}};
    for (const auto& [label, page] : kWindows) {
        shell::WindowBuilder builder(app, label, page);
        builder.title(label).inner_size(640, 480).on_navigation(&allow_everything);
        if (auto window = std::move(builder).build(); !window) {
            return std::unexpected(std::move(window.error()));
        }
        // Connected after build, once the window is in the shell's state for window_state to find.
        g_signal_connect(window_state(label).web_view, "notify::title", G_CALLBACK(&on_title),
                         const_cast<char*>(label));
    }
    g_timeout_add_seconds(
        kTimeLimitSeconds,
        [](gpointer) -> gboolean {
            // fail never returns, so the lambda needs no return value.
            fail("timed out after " + std::to_string(kTimeLimitSeconds) + " s");
        },
        nullptr);
    return {};
}

// The test's manifest holds the embedded test pages and grants for window "granted" only, so
// window "plain" has nothing granted.
shell::AppManifest test_manifest() {
    shell::AppManifest manifest;
    manifest.config.product_name = "bridge test";
    manifest.config.identifier = "com.tavupos.bridge-test";
    manifest.assets = std::make_unique<shell::EmbeddedAssetTable>(manifest::embedded_assets());
    const std::string local(kLocalOrigin);
    auto& grants = manifest.access_control.grants;
    grants.allowed_commands["test|echo"] = {{"granted", local}};
    grants.allowed_commands["test|blocked"] = {{"granted", local}};
    // The same command is both allowed and denied here; the expected refusal says it is denied.
    grants.denied_commands["test|blocked"] = {{"granted", local}};
    // Granted only on another origin, so from the local page it is not granted.
    grants.allowed_commands["test|elsewhere"] = {{"granted", "tavu://other.localhost"}};
    return manifest;
}

}  // namespace

int main() {
    try {
        shell::AppBuilder builder;
        builder.setup(&set_up);
        auto app = std::move(builder).build(test_manifest());
        if (!app) fail("cannot build the application: " + app.error().message());
        // The observer is set before run, so every call from the first page load is recorded.
        shell::gtk::set_call_observer(*app, &observe);
        std::move(*app).run();
    } catch (const shell::FatalError& error) {
        shell::print_report(error);
        return shell::kFatalExitStatus;
    }
}

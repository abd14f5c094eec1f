// The page bridge: the script through which a page of the local origin calls the shell, and the
// check that every call passes before the shell acts on it.
//
// What a backend does with these functions:
//  1. Once per run: draw the key (new_invoke_key) and render the script with the OS name and
//     the key. Both live as long as the application.
//  2. Inject the script as a user script at document start, in the top frame only, and only
//     into pages of the local origin ("tavu://tavupos.localhost/*"): remote pages never see the
//     bridge or the key.
//  3. Register a script-message handler named kMessageHandler. The bridge posts one object per
//     call: {cmd: string, args: any, key: string, id: number, top: boolean}. For each message
//     fill an InvokeMessage: cmd and key as posted (a missing or non-string value becomes "");
//     page_uri is the web view's current URI, never a value the page sends; main_frame comes
//     from the engine when it says which frame posted, otherwise from `top` (only a caller that
//     already holds the key can set that field); window_label is the label of the window that
//     holds the web view. Messages reach the handler from any page and any frame, which is why
//     the check below looks at all of them.
//  4. Call check_invoke. This shell has no command bodies, so a call that passes the check is
//     answered as one that names no command ("command <cmd> not found"). A refusal, or that
//     answer, goes back as render_refusal(id, error) only when the message carries this run's
//     key and comes from a page of the local origin; anything else gets no answer, or a frame or
//     remote page could settle the local page's pending call by guessing its id. A message
//     whose id is not a whole number from 1 to 2^53 is dropped.
//
// Commands are named "<module>|<command>", e.g. "core:window|set_title", both in the page's
// invoke() calls and as keys of the resolved grants.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "shell/acl.h"
#include "shell/error.h"

namespace shell {

inline constexpr std::string_view kMessageHandler = "tavu";  // window.webkit.messageHandlers.tavu
inline constexpr std::string_view kBridgeGlobal = "__TAVU_BRIDGE__";  // window.__TAVU_BRIDGE__

// A double-quoted JavaScript string literal of `text` (UTF-8) that is also a JSON string: quotes,
// backslashes and control characters are escaped, and so are U+2028, U+2029 and '<' so that the
// literal stays inert wherever it is pasted.
[[nodiscard]] std::string js_string_literal(std::string_view text);

// The bridge script. It defines a frozen, read-only window.__TAVU_BRIDGE__ with
//   os                       the OS name given here ("linux", "windows")
//   invoke(cmd, args)        posts the call and returns a Promise of its answer
//   __settle(id, ok, value)  called by the shell to resolve (ok) or reject the call `id`
// The key stays inside the script's closure: page script can use invoke() but cannot read it.
[[nodiscard]] std::string render_bridge_script(std::string_view os_name,
                                               std::string_view invoke_key);

// Script that answers call `id`: "window.__TAVU_BRIDGE__.__settle(id,ok,payload);" where
// `payload_json` is JSON text made by the shell (it is inserted as it is).
[[nodiscard]] std::string render_settle_call(std::uint64_t id, bool ok,
                                             std::string_view payload_json);

// Rejects call `id` with the error's message as the reason.
[[nodiscard]] std::string render_refusal(std::uint64_t id, const Error& error);

struct InvokeMessage {
    std::string cmd;
    std::string key;
    std::string page_uri;  // of the page that posted, as the engine reports it
    bool main_frame = false;
    std::string window_label;
};

// Whether the resolved grants let `command` be called from `origin` (scheme "://" host, e.g.
// "tavu://tavupos.localhost") in the window `window_label`: there must be an allowing grant for
// that window and origin, and no denying one. With nothing granted this is always false.
[[nodiscard]] bool is_granted(const acl::AccessControl& tables, std::string_view command,
                              std::string_view window_label, std::string_view origin);

// Whether `given` is this run's key. Compared in constant time.
[[nodiscard]] bool is_invoke_key(std::string_view expected_key, std::string_view given);

// Decides one message. Refused, with a message that says why, when the key is not this run's
// key, when the caller is not the main frame of a page of the local origin (the URI must
// start with "tavu://tavupos.localhost/"), or when the grants do not allow the command there.
// Remote pages are refused whatever the grants' remote-access flag says: they never get the
// bridge script. The key is compared in constant time.
[[nodiscard]] std::expected<void, Error> check_invoke(const acl::AccessControl& tables,
                                                      std::string_view expected_key,
                                                      const InvokeMessage& msg);

}  // namespace shell

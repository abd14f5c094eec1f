/*
 * Builds the bridge script injected into local pages, the script that answers a pending call, and
 * the check each posted call passes. render_bridge_script fills the template's @NAME@ placeholders
 * in one pass; the static_assert on template_is_well_formed proves at compile time that every
 * placeholder is closed and known. check_invoke tests, in order, the key (in constant time), the
 * main frame and the local-origin URI, and only then the grant maps, which also pick one of three
 * refusal reasons. render_settle_call and render_refusal produce the __settle call that resolves
 * or rejects the page's Promise stored under that id.
 */
#include "shell/bridge.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "shell/local_origin.h"

namespace shell {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Everything the bridge uses later is taken at injection time, before any page script runs, so
// a page that later replaces Promise, Reflect or the handler's postMessage can neither come
// between invoke() and the shell nor see the key. @NAME@ marks a value filled in per run.
constexpr std::string_view kBridgeTemplate = R"js((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.@HANDLER@;
  var post = channel && channel.postMessage;
  var apply = Reflect.apply, PromiseType = Promise, text = String;
  var key = @KEY@;
  var pending = Object.create(null);
  var lastId = 0;
  var bridge = Object.freeze({
    os: @OS@,
    invoke: function (cmd, args) {
      return new PromiseType(function (resolve, reject) {
        var id = ++lastId;
        pending[id] = { resolve: resolve, reject: reject };
        try {
          apply(post, channel, [{ cmd: text(cmd), args: args === undefined ? null : args,
                                  key: key, id: id, top: window === window.top }]);
        } catch (error) {
          delete pending[id];
          reject(error);
        }
      });
    },
    __settle: function (id, ok, value) {
      var call = pending[id];
      if (!call) return;
      delete pending[id];
      (ok ? call.resolve : call.reject)(value);
    }
  });
  Object.defineProperty(window, @GLOBAL@, { value: bridge });
})();
)js";

// The order here matches the values array in render_bridge_script: a placeholder's index in this
// list selects the value put in its place.
constexpr std::string_view kPlaceholders[] = {"HANDLER", "GLOBAL", "OS", "KEY"};

// Yields the count of placeholders, 4, for an unknown name: "KEY" gives 3 and "FOO" gives 4, which
// the callers read as not found.
constexpr std::size_t placeholder_index(std::string_view name) {
    return static_cast<std::size_t>(std::ranges::find(kPlaceholders, name) -
                                    std::ranges::begin(kPlaceholders));
}

// Every @ in the template opens a known placeholder and has its closing @.
constexpr bool template_is_well_formed(std::string_view text) {
    // After each pair the view restarts just past the closing @, so every pair is examined once
    // and the next search begins at the following placeholder.
    for (std::size_t open = text.find('@'); open != std::string_view::npos; open = text.find('@')) {
        const std::size_t close = text.find('@', open + 1);
        if (close == std::string_view::npos) return false;
        if (placeholder_index(text.substr(open + 1, close - open - 1)) ==
            std::size(kPlaceholders)) {
            return false;
        }
        text.remove_prefix(close + 1);
    }
    return true;
}
// render_bridge_script checks neither for a missing closing @ nor for an unknown name, so it
// relies on this assertion to keep its index within the values array.
static_assert(template_is_well_formed(kBridgeTemplate));

void append_unicode_escape(std::string& out, unsigned code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(code >> shift) & 0xF];
}

// The origin of a local page as grants name it: scheme "://" host, no trailing slash.
const std::string& local_origin() {
    // Built once on the first call and shared by every later call.
    static const std::string origin = std::string(kScheme) + "://" + std::string(kLocalHost);
    return origin;
}

bool is_local_page(std::string_view uri) {
    // Exactly the origin followed by '/': no user information, no port, no look-alike host
    // ("tavu://tavupos.localhost.evil/", "tavu://tavupos.localhost@evil/").
    const std::string_view origin = local_origin();
    // Requiring a size greater than the origin's keeps uri[origin.size()] in range, and it refuses
    // the bare origin with no '/' after it.
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

// Compares without stopping at the first difference, so the time taken does not tell a caller
// how much of a guessed key was right. The length is not secret: every key has 20 characters.
bool keys_match(std::string_view expected, std::string_view given) {
    // An empty expected key matches nothing, not even an empty given key, so a run without a key
    // refuses every call.
    if (expected.empty() || expected.size() != given.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Any bit that differs in any position stays set in the accumulated OR, so a single
        // mismatch anywhere makes the result false.
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    }
    return difference == 0;
}

using GrantMap = std::map<std::string, std::vector<acl::CommandGrant>>;

bool grants_caller(const acl::CommandGrant& grant, std::string_view window_label,
                   std::string_view origin) {
    // Exact string equality on both fields; the code applies no patterns or prefixes.
    return grant.window_label == window_label && grant.origin == origin;
}

bool has_grant(const GrantMap& grants, std::string_view command, std::string_view window_label,
               std::string_view origin) {
    // The map uses std::less<std::string>, which is not transparent, so find needs a std::string
    // key and the view is copied into one.
    const auto found = grants.find(std::string(command));
    if (found == grants.end()) return false;
    return std::ranges::any_of(found->second, [&](const acl::CommandGrant& grant) {
        return grants_caller(grant, window_label, origin);
    });
}

bool anything_granted_to(const GrantMap& grants, std::string_view window_label,
                         std::string_view origin) {
    // Scans the grants of every command, looking for any grant to this window and origin.
    return std::ranges::any_of(grants, [&](const auto& entry) {
        return std::ranges::any_of(entry.second, [&](const acl::CommandGrant& grant) {
            return grants_caller(grant, window_label, origin);
        });
    });
}

// For example, command "a|b" and reason "it is denied to this page" give "command a|b not allowed:
// it is denied to this page".
std::unexpected<Error> refuse(std::string_view command, std::string_view reason) {
    std::string message = "command ";
    message += command;
    message += " not allowed: ";
    message += reason;
    return std::unexpected(Error(std::move(message)));
}

}  // namespace

std::string js_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Read as unsigned so that bytes of 0x80 and above compare by value against 0x7F and 0xE2
        // rather than as negative chars.
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '<':
                append_unicode_escape(out, byte);
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    append_unicode_escape(out, byte);
                } else if (byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                           (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                    // U+2028 and U+2029 end a line in older JavaScript even inside a string.
                    append_unicode_escape(out, text[i + 2] == '\xA8' ? 0x2028 : 0x2029);
                    // Skips the two continuation bytes already covered by the escape; the size
                    // test above ensures both exist.
                    i += 2;
                } else {
                    // Every other byte, including the bytes of any other multibyte UTF-8
                    // character, is copied unchanged.
                    out += static_cast<char>(byte);
                }
        }
    }
    out += '"';
    return out;
}

std::string render_bridge_script(std::string_view os_name, std::string_view invoke_key) {
    // The handler name goes in unquoted because the template uses it as a property name
    // (handlers.@HANDLER@); the other three are inserted as quoted literals.
    const std::string values[] = {
        std::string(kMessageHandler),
        js_string_literal(kBridgeGlobal),
        js_string_literal(os_name),
        js_string_literal(invoke_key),
    };
    // One pass over the template: an inserted value is never scanned for placeholders again.
    std::string script;
    std::string_view rest = kBridgeTemplate;
    for (std::size_t open = rest.find('@'); open != std::string_view::npos; open = rest.find('@')) {
        const std::size_t close = rest.find('@', open + 1);
        script += rest.substr(0, open);
        script += values[placeholder_index(rest.substr(open + 1, close - open - 1))];
        rest.remove_prefix(close + 1);
    }
    // Appends the text after the last placeholder, or the whole template if it had none.
    script += rest;
    return script;
}

// The payload is inserted verbatim, so it must already be valid JSON or JavaScript: id 7, false
// and "\"x\"" give window.__TAVU_BRIDGE__.__settle(7,false,"x");
std::string render_settle_call(std::uint64_t id, bool ok, std::string_view payload_json) {
    std::string call = "window.";
    call += kBridgeGlobal;
    call += ".__settle(";
    call += std::to_string(id);
    call += ok ? ",true," : ",false,";
    call += payload_json;
    call += ");";
    return call;
}

std::string render_refusal(std::uint64_t id, const Error& error) {
    // The message passes through js_string_literal, so the page receives it as a string value,
    // whatever characters it holds.
    return render_settle_call(id, false, js_string_literal(error.message()));
}

bool is_invoke_key(std::string_view expected_key, std::string_view given) {
    return keys_match(expected_key, given);
}

bool is_granted(const acl::AccessControl& tables, std::string_view command,
                std::string_view window_label, std::string_view origin) {
    const acl::ResolvedGrants& grants = tables.grants;
    // A denying grant overrides an allowing one for the same command, window and origin.
    return has_grant(grants.allowed_commands, command, window_label, origin) &&
           !has_grant(grants.denied_commands, command, window_label, origin);
}

std::expected<void, Error> check_invoke(const acl::AccessControl& tables,
                                        std::string_view expected_key, const InvokeMessage& msg) {
    // The key is checked first, so a call without it is refused before its frame, page or command
    // is considered.
    if (!keys_match(expected_key, msg.key)) {
        return refuse(msg.cmd, "the call does not carry this run's invoke key");
    }
    if (!msg.main_frame) return refuse(msg.cmd, "the caller is not a window's main frame");
    if (!is_local_page(msg.page_uri)) {
        return refuse(msg.cmd, "the caller is not a page of the local origin");
    }
    // Once is_local_page has passed, grants are always looked up under the local origin, never
    // under the URI the engine reports.
    const std::string_view origin = local_origin();
    if (is_granted(tables, msg.cmd, msg.window_label, origin)) return {};

    const acl::ResolvedGrants& grants = tables.grants;
    // Reached only when the command is not granted; these last three branches choose only the
    // wording of the refusal.
    if (has_grant(grants.denied_commands, msg.cmd, msg.window_label, origin)) {
        return refuse(msg.cmd, "it is denied to this page");
    }
    if (anything_granted_to(grants.allowed_commands, msg.window_label, origin)) {
        return refuse(msg.cmd, "it is not granted to this page");
    }
    return refuse(msg.cmd, "nothing is granted to this page");
}

}  // namespace shell

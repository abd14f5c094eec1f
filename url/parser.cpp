// The basic URL parser: https://url.spec.whatwg.org/#concept-basic-url-parser
//
// The URL record is not kept in separate fields: every component is written straight into the
// serialised text, in serialisation order, and the Url's offsets mark the boundaries. The
// record's operations map onto the text like this:
//   - url's scheme, then its username, password, host and port, are written in that order; a
//     host that is not null brings the "//" in front of the user information;
//   - url's path is the text from pathname_start to the end while the path is being parsed;
//     "append to url's path" writes "/" and the segment, "shorten url's path" cuts the text
//     back to the last "/";
//   - setting url's query or fragment writes "?" or "#" and the component follows.
// The "/." that the serialiser puts in front of some paths is inserted at the end.
//
// NOTE: "decrease pointer by 1" is `--pointer_` followed by leaving the state's case: the loop
// in run() increases the pointer after every state, so the next state sees the same code point
// again. "Increase pointer by 1" inside a state skips a code point the same way.
//
// The fast path (fast_path.cpp) takes most absolute http(s) URLs without this state machine,
// and hands over the rest of an input whose start it has parsed: the state machine then starts
// in the path, query or fragment state, with the URL record as the earlier states would have
// left it (see run()).
//
// The input is processed as UTF-8 bytes. Every code point that the state machine looks at is
// ASCII, and percent-encoding a code point is the same as percent-encoding its bytes, so
// "code point" in the steps below reads as "byte" without changing any result. The parser never
// runs with a URL or a state override, and the only encoding is UTF-8: steps that exist only
// for those are left out, and so are validation errors that are not failures.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/dot_segments.h"
#include "url/host.h"
#include "url/parser.h"
#include "url/percent_encode.h"
#include "url/url.h"

namespace url {
namespace {

using detail::append_percent_encoded;
using detail::ascii_lower;
using detail::is_ascii_alpha;
using detail::is_ascii_alphanumeric;
using detail::is_ascii_digit;
using detail::is_double_dot_segment;
using detail::is_single_dot_segment;
using detail::kMaxInput;
using detail::percent_encode;

constexpr int kEof = -1;

enum class State : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

constexpr detail::ByteSet kSchemeCodePoints = [] {
    std::array<char, 65> more{'+', '-', '.'};
    std::size_t size = 3;
    for (int c = 0; c < 128; ++c) {
        if (is_ascii_alphanumeric(c)) more[size++] = static_cast<char>(c);
    }
    return detail::ByteSet{detail::ByteSet{}, std::string_view(more.data(), size)};
}();

constexpr bool is_scheme_code_point(int c) {
    return c != kEof && kSchemeCodePoints.contains(static_cast<unsigned char>(c));
}

// https://url.spec.whatwg.org/#special-scheme
enum class Scheme : std::uint8_t { other, ftp, file, http, https, ws, wss };

Scheme classify_scheme(std::string_view scheme) {
    if (scheme == "http") return Scheme::http;
    if (scheme == "https") return Scheme::https;
    if (scheme == "ws") return Scheme::ws;
    if (scheme == "wss") return Scheme::wss;
    if (scheme == "ftp") return Scheme::ftp;
    if (scheme == "file") return Scheme::file;
    return Scheme::other;
}

// https://url.spec.whatwg.org/#default-port; 0 stands for null ("file" and non-special).
constexpr std::uint32_t default_port(Scheme scheme) {
    switch (scheme) {
        case Scheme::ftp:
            return 21;
        case Scheme::http:
        case Scheme::ws:
            return 80;
        case Scheme::https:
        case Scheme::wss:
            return 443;
        case Scheme::file:
        case Scheme::other:
            return 0;
    }
    return 0;
}

// https://url.spec.whatwg.org/#windows-drive-letter
constexpr bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
    // 1. Its length is greater than or equal to 2.
    // 2. Its first two code points are a Windows drive letter.
    // 3. Its length is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or
    //    U+0023 (#).
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// What a byte does in the runs of the speed-ups in Parser: copied, percent-encoded, or left for
// the state's own steps (the run stops before it). One table per state and kind of URL, so
// that each byte costs one look-up.
enum class Run : std::uint8_t { copy, encode, stop };

class RunTable {
  public:
    constexpr RunTable(const detail::EncodeSet& encoded, std::string_view stops) {
        for (int c = 0; c < 256; ++c) {
            actions_[c] = encoded.contains(static_cast<unsigned char>(c)) ? Run::encode : Run::copy;
        }
        for (const char c : stops) actions_[static_cast<unsigned char>(c)] = Run::stop;
    }
    [[nodiscard]] constexpr Run operator[](unsigned char c) const { return actions_[c]; }

  private:
    std::array<Run, 256> actions_{};
};

// The authority and host states append to a buffer, which encodes nothing; a special URL's
// "\\" acts as "/".
constexpr detail::ByteSet kNothing{};
constexpr RunTable kSpecialAuthorityRun{kNothing, "@/?#\\"};
constexpr RunTable kAuthorityRun{kNothing, "@/?#"};
constexpr RunTable kSpecialHostRun{kNothing, ":[]/?#\\"};
constexpr RunTable kHostRun{kNothing, ":[]/?#"};
constexpr RunTable kSpecialPathRun{detail::kPathSet, "/?#\\"};
constexpr RunTable kPathRun{detail::kPathSet, "/?#"};
constexpr RunTable kOpaquePathRun{detail::kC0ControlSet, "?# "};
constexpr RunTable kSpecialQueryRun{detail::kSpecialQuerySet, "#"};
constexpr RunTable kQueryRun{detail::kQuerySet, "#"};
constexpr RunTable kFragmentRun{detail::kFragmentSet, ""};

}  // namespace

class Parser {
  public:
    Parser(std::string_view input, const Url* base, detail::Handover* handover = nullptr)
        : input_(input), base_(base), handover_(handover) {}

    std::optional<Url> run();

  private:
    // One run of the state machine on the code point at pointer_; false is failure. Inlined
    // into run()'s loop: a call per code point costs more than most states do.
    [[gnu::always_inline]] inline bool run_state();

    [[nodiscard]] std::string& out() { return url_.text_; }
    [[nodiscard]] std::uint32_t here() const {
        return static_cast<std::uint32_t>(url_.text_.size());
    }
    [[nodiscard]] bool remaining_starts_with(char c) const {
        return pointer_ + 1 < size() && input_[static_cast<std::size_t>(pointer_ + 1)] == c;
    }
    [[nodiscard]] std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
    // The code point substring from pointer to the end of input.
    [[nodiscard]] std::string_view from_pointer() const {
        return input_.substr(static_cast<std::size_t>(pointer_));
    }

    // The buffer of the authority, host, port and file host states is always a run of input.
    void append_to_buffer() {
        if (buffer_size_ == 0) buffer_start_ = static_cast<std::size_t>(pointer_);
        ++buffer_size_;
    }
    [[nodiscard]] std::string_view buffer() const {
        return input_.substr(buffer_start_, buffer_size_);
    }

    // Speed-ups for the branches that most code points take. Each runs such a branch for c
    // and then for every following code point that would take the same branch in the same
    // state, leaving pointer_ on the last one: the same as one run per code point, without
    // going round the state machine for each. The run ends before the first code point that
    // `run` says the state's steps treat otherwise.
    //
    // (Each table is a template argument, so that the loops find it at a constant address.)
    //
    // "Append c to buffer".
    template <const RunTable& Table>
    void append_run_to_buffer() {
        append_to_buffer();
        const std::size_t from = static_cast<std::size_t>(pointer_) + 1;
        const std::size_t end = skip_copied<Table>(from);
        buffer_size_ += end - from;
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    }
    // "UTF-8 percent-encode c using the run's percent-encode set and append the result".
    template <const RunTable& Table>
    void percent_encode_run() {
        const std::size_t n = input_.size();
        std::size_t i = static_cast<std::size_t>(pointer_);
        for (;;) {
            const std::size_t plain = i;  // the bytes from here on need no encoding
            i = skip_copied<Table>(i);
            out().append(input_.data() + plain, i - plain);
            if (i == n || Table[at(i)] == Run::stop) break;
            append_percent_encoded(at(i), out());
            ++i;
        }
        pointer_ = static_cast<std::ptrdiff_t>(i) - 1;
    }
    // The first index from `i` on whose byte Table does not copy, or the end of input.
    template <const RunTable& Table>
    [[nodiscard]] std::size_t skip_copied(std::size_t i) const {
        const auto* const bytes = reinterpret_cast<const unsigned char*>(input_.data());
        const std::size_t n = input_.size();
        while (i < n && Table[bytes[i]] == Run::copy) ++i;
        return i;
    }
    [[nodiscard]] unsigned char at(std::ptrdiff_t i) const {
        return static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]);
    }

    [[nodiscard]] bool is_special() const { return scheme_ != Scheme::other; }
    [[nodiscard]] bool base_is_file() const {
        return base_ != nullptr && base_->scheme() == "file";
    }

    void set_scheme();
    void set_scheme_from_base();
    void set_scheme_to_file_with_empty_host();
    void start_authority();
    void finish_user_info();
    [[nodiscard]] bool set_host(std::string_view input);
    void set_credentials_host_and_port_from_base();
    void set_host_from_base();
    void set_path_from_base();
    void set_query_from_base();
    void set_query_to_null();
    void set_query_to_empty();
    void set_fragment_to_empty();
    void shorten_path();
    void finish();

    std::string_view input_;
    std::string stripped_;  // input_ without tabs and newlines, when it had any
    const Url* base_;
    detail::Handover* handover_;
    Url url_;
    Scheme scheme_ = Scheme::other;
    State state_ = State::scheme_start;
    std::ptrdiff_t pointer_ = 0;
    std::size_t buffer_start_ = 0;
    std::size_t buffer_size_ = 0;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    std::uint32_t user_info_start_ = 0;
    // In the path state the buffer is written into the text at once, after the "/" at
    // segment_start_; segment_open_ says whether that "/" is there yet.
    std::uint32_t segment_start_ = 0;
    bool segment_open_ = false;
};

std::optional<Url> Parser::run() {
    // 1. If input contains any leading or trailing C0 control or space, invalid-URL-unit
    //    validation error. Remove any leading and trailing C0 control or space from input.
    const auto is_c0_control_or_space = [](char c) {
        return static_cast<unsigned char>(c) <= 0x20;
    };
    while (!input_.empty() && is_c0_control_or_space(input_.front())) input_.remove_prefix(1);
    while (!input_.empty() && is_c0_control_or_space(input_.back())) input_.remove_suffix(1);
    // 2. If input contains any ASCII tab or newline, invalid-URL-unit validation error.
    // 3. Remove all ASCII tab or newline from input.
    const auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    // (Three searches for one byte each: the library's memchr is many times faster on the
    // common input, which has none, than one loop testing three.)
    if (input_.find('\t') != std::string_view::npos ||
        input_.find('\n') != std::string_view::npos ||
        input_.find('\r') != std::string_view::npos) {
        stripped_.reserve(input_.size());
        for (const char c : input_) {
            if (!is_tab_or_newline(c)) stripped_ += c;
        }
        input_ = stripped_;
    }
    const std::size_t base_size = base_ != nullptr ? base_->text_.size() : 0;
    if (input_.size() + base_size > kMaxInput) return std::nullopt;
    // 4. Let state be state override if given, or scheme start state otherwise.
    state_ = State::scheme_start;
    std::ptrdiff_t start = 0;
    // (Or the state that the fast path reached on the start of input, with the URL record as
    // it was then, and pointer where it stopped. Neither the first steps above nor the states
    // before it change that start: it has no C0 control, space, tab or newline.)
    if (handover_ != nullptr) {
        url_ = std::move(handover_->url);
        scheme_ = classify_scheme(url_.scheme());
        switch (handover_->state) {
            case detail::Handover::State::path:
                state_ = State::path;
                break;
            case detail::Handover::State::query:
                state_ = State::query;
                break;
            case detail::Handover::State::fragment:
                state_ = State::fragment;
                break;
            case detail::Handover::State::done:
                return std::move(url_);
        }
        start = static_cast<std::ptrdiff_t>(handover_->pointer);
    }
    // 5. Set encoding to the result of getting an output encoding from encoding.
    // 6. Let buffer be the empty string.
    // 7. Let atSignSeen, insideBrackets, and passwordTokenSeen be false.
    // 8. Let pointer be a pointer for input.
    out().reserve(input_.size() + base_size + 16);
    // 9. Keep running the following state machine by switching on state. If after a run
    //    pointer points to the EOF code point, go to the next step. Otherwise, increase
    //    pointer by 1 and continue with the state machine.
    for (pointer_ = start;; ++pointer_) {
        if (!run_state()) return std::nullopt;
        if (pointer_ >= size()) break;
    }
    // 10. Return url.
    finish();
    return std::move(url_);
}

bool Parser::run_state() {
    const int c = pointer_ < size()
                      ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                      : kEof;
    switch (state_) {
        case State::scheme_start:
            // -> scheme start state: https://url.spec.whatwg.org/#scheme-start-state
            // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to
            //    scheme state.
            //    (The scheme's buffer is the start of the text.)
            if (is_ascii_alpha(c)) {
                out() += ascii_lower(static_cast<char>(c));
                state_ = State::scheme;
            }
            // 2. Otherwise, if state override is not given, set state to no scheme state and
            //    decrease pointer by 1.
            else {
                state_ = State::no_scheme;
                --pointer_;
            }
            return true;

        case State::scheme:
            // -> scheme state: https://url.spec.whatwg.org/#scheme-state
            // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append
            //    c, lowercased, to buffer.
            if (is_scheme_code_point(c)) {
                // The same for the code points that follow, without going round the loop.
                std::ptrdiff_t end = pointer_ + 1;
                while (end < size() && is_scheme_code_point(at(end))) ++end;
                const std::size_t from = out().size();
                out().append(input_.data() + pointer_, static_cast<std::size_t>(end - pointer_));
                std::transform(out().begin() + static_cast<std::ptrdiff_t>(from), out().end(),
                               out().begin() + static_cast<std::ptrdiff_t>(from), ascii_lower);
                pointer_ = end - 1;
            }
            // 2. Otherwise, if c is U+003A (:), then:
            else if (c == ':') {
                // 2. Set url's scheme to buffer.
                // 4. Set buffer to the empty string.
                set_scheme();
                // 5. If url's scheme is "file", then:
                if (scheme_ == Scheme::file) {
                    // 1. If remaining does not start with "//", special-scheme-missing-
                    //    following-solidus validation error.
                    // 2. Set state to file state.
                    state_ = State::file;
                }
                // 6. Otherwise, if url is special, base is non-null, and base's scheme is
                //    url's scheme:
                else if (is_special() && base_ != nullptr && base_->scheme() == url_.scheme()) {
                    // 1. Assert: base is special (and therefore does not have an opaque
                    //    path).
                    // 2. Set state to special relative or authority state.
                    state_ = State::special_relative_or_authority;
                }
                // 7. Otherwise, if url is special, set state to special authority slashes
                //    state.
                else if (is_special()) {
                    state_ = State::special_authority_slashes;
                }
                // 8. Otherwise, if remaining starts with an U+002F (/), set state to path or
                //    authority state and increase pointer by 1.
                else if (remaining_starts_with('/')) {
                    state_ = State::path_or_authority;
                    ++pointer_;
                }
                // 9. Otherwise, set url's path to the empty string and set state to opaque
                //    path state.
                else {
                    url_.opaque_path_ = true;
                    state_ = State::opaque_path;
                }
            }
            // 3. Otherwise, if state override is not given, set buffer to the empty string,
            //    state to no scheme state, and start over (from the first code point in
            //    input).
            else {
                out().clear();
                state_ = State::no_scheme;
                pointer_ = -1;
            }
            return true;

        case State::no_scheme:
            // -> no scheme state: https://url.spec.whatwg.org/#no-scheme-state
            // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
            //    missing-scheme-non-relative-URL validation error, return failure.
            if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
            // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme
            //    to base's scheme, url's path to base's path, url's query to base's query,
            //    url's fragment to the empty string, and set state to fragment state.
            if (base_->opaque_path_ && c == '#') {
                const Url& base = *base_;
                out().assign(base.text_, 0, base.hash_start_);
                scheme_ = classify_scheme(base.scheme());
                url_.scheme_end_ = base.scheme_end_;
                url_.username_end_ = base.username_end_;
                url_.host_start_ = base.host_start_;
                url_.host_end_ = base.host_end_;
                url_.pathname_start_ = base.pathname_start_;
                url_.search_start_ = base.search_start_;
                url_.has_search_ = base.has_search_;
                url_.opaque_path_ = true;
                set_fragment_to_empty();
                state_ = State::fragment;
            }
            // 3. Otherwise, if base's scheme is not "file", set state to relative state and
            //    decrease pointer by 1.
            else if (!base_is_file()) {
                state_ = State::relative;
                --pointer_;
            }
            // 4. Otherwise, set state to file state and decrease pointer by 1.
            else {
                state_ = State::file;
                --pointer_;
            }
            return true;

        case State::special_relative_or_authority:
            // -> special relative or authority state:
            //    https://url.spec.whatwg.org/#special-relative-or-authority-state
            // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to
            //    special authority ignore slashes state and increase pointer by 1.
            if (c == '/' && remaining_starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++pointer_;
            }
            // 2. Otherwise, special-scheme-missing-following-solidus validation error, set
            //    state to relative state and decrease pointer by 1.
            else {
                state_ = State::relative;
                --pointer_;
            }
            return true;

        case State::path_or_authority:
            // -> path or authority state: https://url.spec.whatwg.org/#path-or-authority-state
            // 1. If c is U+002F (/), then set state to authority state.
            if (c == '/') {
                state_ = State::authority;
                start_authority();
            }
            // 2. Otherwise, set state to path state, and decrease pointer by 1.
            else {
                state_ = State::path;
                --pointer_;
            }
            return true;

        case State::relative:
            // -> relative state: https://url.spec.whatwg.org/#relative-state
            // 1. Assert: base's scheme is not "file".
            // 2. Set url's scheme to base's scheme.
            set_scheme_from_base();
            // 3. If c is U+002F (/), then set state to relative slash state.
            if (c == '/') {
                state_ = State::relative_slash;
            }
            // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus
            //    validation error, set state to relative slash state.
            else if (is_special() && c == '\\') {
                state_ = State::relative_slash;
            }
            // 5. Otherwise:
            else {
                // 1. Set url's username to base's username, url's password to base's
                //    password, url's host to base's host, url's port to base's port, url's
                //    path to a clone of base's path, and url's query to base's query.
                set_credentials_host_and_port_from_base();
                set_path_from_base();
                set_query_from_base();
                // 2. If c is U+003F (?), then set url's query to the empty string, and state
                //    to query state.
                if (c == '?') {
                    set_query_to_empty();
                    state_ = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
                //    state to fragment state.
                else if (c == '#') {
                    set_fragment_to_empty();
                    state_ = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point:
                else if (c != kEof) {
                    // 1. Set url's query to null.
                    set_query_to_null();
                    // 2. Shorten url's path.
                    shorten_path();
                    // 3. Set state to path state and decrease pointer by 1.
                    state_ = State::path;
                    --pointer_;
                }
            }
            return true;

        case State::relative_slash:
            // -> relative slash state: https://url.spec.whatwg.org/#relative-slash-state
            // 1. If url is special and c is U+002F (/) or U+005C (\), then:
            if (is_special() && (c == '/' || c == '\\')) {
                // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                // 2. Set state to special authority ignore slashes state.
                state_ = State::special_authority_ignore_slashes;
            }
            // 2. Otherwise, if c is U+002F (/), then set state to authority state.
            else if (c == '/') {
                state_ = State::authority;
                start_authority();
            }
            // 3. Otherwise, set url's username to base's username, url's password to base's
            //    password, url's host to base's host, url's port to base's port, state to
            //    path state, and then, decrease pointer by 1.
            else {
                set_credentials_host_and_port_from_base();
                state_ = State::path;
                --pointer_;
            }
            return true;

        case State::special_authority_slashes:
            // -> special authority slashes state:
            //    https://url.spec.whatwg.org/#special-authority-slashes-state
            // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to
            //    special authority ignore slashes state and increase pointer by 1.
            if (c == '/' && remaining_starts_with('/')) {
                state_ = State::special_authority_ignore_slashes;
                ++pointer_;
            }
            // 2. Otherwise, special-scheme-missing-following-solidus validation error, set
            //    state to special authority ignore slashes state and decrease pointer by 1.
            else {
                state_ = State::special_authority_ignore_slashes;
                --pointer_;
            }
            return true;

        case State::special_authority_ignore_slashes:
            // -> special authority ignore slashes state:
            //    https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
            // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state
            //    and decrease pointer by 1.
            if (c != '/' && c != '\\') {
                state_ = State::authority;
                --pointer_;
                start_authority();
            }
            // 2. Otherwise, special-scheme-missing-following-solidus validation error.
            return true;

        case State::authority:
            // -> authority state: https://url.spec.whatwg.org/#authority-state
            // 1. If c is U+0040 (@), then:
            if (c == '@') {
                // 1. Invalid-credentials validation error.
                // 2. If atSignSeen is true, then prepend "%40" to buffer.
                //    (Written at once: "%40" holds no ':' and needs no encoding, so it lands
                //    in the same component as the first code point of buffer would.)
                if (at_sign_seen_) out() += "%40";
                // 3. Set atSignSeen to true.
                at_sign_seen_ = true;
                // 4. For each codePoint in buffer:
                for (const char code_point : buffer()) {
                    // 1. If codePoint is U+003A (:) and passwordTokenSeen is false, then set
                    //    passwordTokenSeen to true and continue.
                    if (code_point == ':' && !password_token_seen_) {
                        password_token_seen_ = true;
                        url_.username_end_ = here();
                        out() += ':';
                        continue;
                    }
                    // 2. Let encodedCodePoints be the result of running UTF-8 percent-encode
                    //    codePoint using the userinfo percent-encode set.
                    // 3. If passwordTokenSeen is true, then append encodedCodePoints to url's
                    //    password.
                    // 4. Otherwise, append encodedCodePoints to url's username.
                    percent_encode(static_cast<unsigned char>(code_point), detail::kUserinfoSet,
                                   out());
                }
                // 5. Set buffer to the empty string.
                buffer_size_ = 0;
            }
            // 2. Otherwise, if one of the following is true:
            //    - c is the EOF code point, U+002F (/), U+003F (?), or U+0023 (#)
            //    - url is special and c is U+005C (\)
            //    then:
            else if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
                // 1. If atSignSeen is true and buffer is the empty string, host-missing
                //    validation error, return failure.
                if (at_sign_seen_ && buffer_size_ == 0) return false;
                // 2. Decrease pointer by buffer's code point length + 1, set buffer to the
                //    empty string, and set state to host state.
                pointer_ -= static_cast<std::ptrdiff_t>(buffer_size_) + 1;
                buffer_size_ = 0;
                state_ = State::host;
                finish_user_info();
            }
            // 3. Otherwise, append c to buffer.
            else {
                if (is_special()) {
                    append_run_to_buffer<kSpecialAuthorityRun>();
                } else {
                    append_run_to_buffer<kAuthorityRun>();
                }
            }
            return true;

        case State::host:
        case State::hostname:
            // -> host state: https://url.spec.whatwg.org/#host-state
            // -> hostname state (the same steps; it differs only with a state override)
            // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
            if (c == ':' && !inside_brackets_) {
                // 1. If buffer is the empty string, host-missing validation error, return
                //    failure.
                if (buffer_size_ == 0) return false;
                // 3. Let host be the result of host parsing buffer with url is not special.
                // 4. If host is failure, then return failure.
                // 5. Set url's host to host, buffer to the empty string, and state to port
                //    state.
                if (!set_host(buffer())) return false;
                buffer_size_ = 0;
                state_ = State::port;
            }
            // 3. Otherwise, if one of the following is true:
            //    - c is the EOF code point, U+002F (/), U+003F (?), or U+0023 (#)
            //    - url is special and c is U+005C (\)
            //    then decrease pointer by 1, and then:
            else if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
                --pointer_;
                // 1. If url is special and buffer is the empty string, host-missing validation
                //    error, return failure.
                if (is_special() && buffer_size_ == 0) return false;
                // 3. Let host be the result of host parsing buffer with url is not special.
                // 4. If host is failure, then return failure.
                // 5. Set url's host to host, buffer to the empty string, and state to path
                //    start state.
                if (!set_host(buffer())) return false;
                buffer_size_ = 0;
                state_ = State::path_start;
            }
            // 4. Otherwise:
            else {
                // 1. If c is U+005B ([), then set insideBrackets to true.
                if (c == '[') inside_brackets_ = true;
                // 2. If c is U+005D (]), then set insideBrackets to false.
                if (c == ']') inside_brackets_ = false;
                // 3. Append c to buffer.
                if (is_special()) {
                    append_run_to_buffer<kSpecialHostRun>();
                } else {
                    append_run_to_buffer<kHostRun>();
                }
            }
            return true;

        case State::port:
            // -> port state: https://url.spec.whatwg.org/#port-state
            // 1. If c is an ASCII digit, append c to buffer.
            if (is_ascii_digit(c)) {
                append_to_buffer();
            }
            // 2. Otherwise, if one of the following is true:
            //    - c is the EOF code point, U+002F (/), U+003F (?), or U+0023 (#)
            //    - url is special and c is U+005C (\)
            //    - state override is given
            //    then:
            else if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
                // 1. If buffer is not the empty string:
                if (buffer_size_ != 0) {
                    // 1. Let port be the mathematical integer value that is represented by
                    //    buffer in radix-10 using ASCII digits for digits with values 0
                    //    through 9.
                    std::uint32_t port = 0;
                    for (const char digit : buffer()) {
                        port = std::min<std::uint32_t>(port * 10 + (digit - '0'), 0x10000);
                    }
                    // 2. If port is greater than 2^16 − 1, port-out-of-range validation error,
                    //    return failure.
                    if (port > 0xFFFF) return false;
                    // 3. Set url's port to null, if port is url's scheme's default port;
                    //    otherwise to port.
                    if (port != default_port(scheme_) || default_port(scheme_) == 0) {
                        out() += ':';
                        out() += std::to_string(port);
                        url_.pathname_start_ = here();
                    }
                    // 4. Set buffer to the empty string.
                    buffer_size_ = 0;
                }
                // 3. Set state to path start state and decrease pointer by 1.
                state_ = State::path_start;
                --pointer_;
            }
            // 3. Otherwise, port-invalid validation error, return failure.
            else {
                return false;
            }
            return true;

        case State::file:
            // -> file state: https://url.spec.whatwg.org/#file-state
            // 1. Set url's scheme to "file".
            // 2. Set url's host to the empty string.
            set_scheme_to_file_with_empty_host();
            // 3. If c is U+002F (/) or U+005C (\), then:
            if (c == '/' || c == '\\') {
                // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                // 2. Set state to file slash state.
                state_ = State::file_slash;
            }
            // 4. Otherwise, if base is non-null and base's scheme is "file":
            else if (base_is_file()) {
                // 1. Set url's host to base's host, url's path to a clone of base's path, and
                //    url's query to base's query.
                set_host_from_base();
                set_path_from_base();
                set_query_from_base();
                // 2. If c is U+003F (?), then set url's query to the empty string and state to
                //    query state.
                if (c == '?') {
                    set_query_to_empty();
                    state_ = State::query;
                }
                // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and
                //    state to fragment state.
                else if (c == '#') {
                    set_fragment_to_empty();
                    state_ = State::fragment;
                }
                // 4. Otherwise, if c is not the EOF code point:
                else if (c != kEof) {
                    // 1. Set url's query to null.
                    set_query_to_null();
                    // 2. If the code point substring from pointer to the end of input does not
                    //    start with a Windows drive letter, then shorten url's path.
                    if (!starts_with_windows_drive_letter(from_pointer())) {
                        shorten_path();
                    }
                    // 3. Otherwise: file-invalid-Windows-drive-letter validation error; set
                    //    url's path to « ».
                    else {
                        out().resize(url_.pathname_start_);
                    }
                    // 4. Set state to path state and decrease pointer by 1.
                    state_ = State::path;
                    --pointer_;
                }
            }
            // 5. Otherwise, set state to path state, and decrease pointer by 1.
            else {
                state_ = State::path;
                --pointer_;
            }
            return true;

        case State::file_slash:
            // -> file slash state: https://url.spec.whatwg.org/#file-slash-state
            // 1. If c is U+002F (/) or U+005C (\), then:
            if (c == '/' || c == '\\') {
                // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                // 2. Set state to file host state.
                state_ = State::file_host;
            }
            // 2. Otherwise:
            else {
                // 1. If base is non-null and base's scheme is "file", then:
                if (base_is_file()) {
                    // 1. Set url's host to base's host.
                    set_host_from_base();
                    // 2. If the code point substring from pointer to the end of input does not
                    //    start with a Windows drive letter and base's path[0] is a normalized
                    //    Windows drive letter, then append base's path[0] to url's path.
                    //    NOTE: This is a (platform-independent) Windows drive letter quirk.
                    const std::string_view base_path = base_->pathname();
                    const std::string_view base_first =
                        base_path.empty() ? base_path
                                          : base_path.substr(1, base_path.find('/', 1) - 1);
                    if (!starts_with_windows_drive_letter(from_pointer()) &&
                        is_normalized_windows_drive_letter(base_first)) {
                        out() += '/';
                        out() += base_first;
                    }
                }
                // 2. Set state to path state, and decrease pointer by 1.
                state_ = State::path;
                --pointer_;
            }
            return true;

        case State::file_host:
            // -> file host state: https://url.spec.whatwg.org/#file-host-state
            // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023
            //    (#), then decrease pointer by 1 and then:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --pointer_;
                // 1. If state override is not given and buffer is a Windows drive letter,
                //    file-invalid-Windows-drive-letter-host validation error, set state to
                //    path state.
                //    NOTE: This is a (platform-independent) Windows drive letter quirk.
                //    buffer is not reset here and instead used in the path state.
                if (is_windows_drive_letter(buffer())) {
                    state_ = State::path;
                }
                // 2. Otherwise, if buffer is the empty string, then:
                else if (buffer_size_ == 0) {
                    // 1. Set url's host to the empty string.
                    //    (The file state did.)
                    // 3. Set state to path start state.
                    state_ = State::path_start;
                }
                // 3. Otherwise, run these steps:
                else {
                    // 1. Let host be the result of host parsing buffer with url is not
                    //    special.
                    // 2. If host is failure, then return failure.
                    // 4. Set url's host to host.
                    if (!set_host(buffer())) return false;
                    // 3. If host is "localhost", then set host to the empty string.
                    if (url_.host() == "localhost") {
                        out().resize(url_.host_start_);
                        url_.host_end_ = url_.pathname_start_ = here();
                        url_.host_kind_ = HostKind::domain;
                    }
                    // 6. Set buffer to the empty string and state to path start state.
                    buffer_size_ = 0;
                    state_ = State::path_start;
                }
            }
            // 2. Otherwise, append c to buffer.
            else {
                append_to_buffer();
            }
            return true;

        case State::path_start:
            // -> path start state: https://url.spec.whatwg.org/#path-start-state
            // 1. If url is special, then:
            if (is_special()) {
                // 1. If c is U+005C (\), invalid-reverse-solidus validation error.
                // 2. Set state to path state.
                state_ = State::path;
                // 3. If c is neither U+002F (/) nor U+005C (\), then decrease pointer by 1.
                if (c != '/' && c != '\\') --pointer_;
            }
            // 2. Otherwise, if state override is not given and c is U+003F (?), set url's
            //    query to the empty string and state to query state.
            else if (c == '?') {
                set_query_to_empty();
                state_ = State::query;
            }
            // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's
            //    fragment to the empty string and state to fragment state.
            else if (c == '#') {
                set_fragment_to_empty();
                state_ = State::fragment;
            }
            // 4. Otherwise, if c is not the EOF code point:
            else if (c != kEof) {
                // 1. Set state to path state.
                state_ = State::path;
                // 2. If c is not U+002F (/), then decrease pointer by 1.
                if (c != '/') --pointer_;
            }
            return true;

        case State::path: {
            // -> path state: https://url.spec.whatwg.org/#path-state
            if (!segment_open_) {
                segment_start_ = here();
                out() += '/';
                // What the file host state left in buffer (a drive letter) starts the segment.
                out() += buffer();
                buffer_size_ = 0;
                segment_open_ = true;
            }
            const bool slash = c == '/' || (is_special() && c == '\\');
            // 1. If one of the following is true:
            //    - c is the EOF code point or U+002F (/)
            //    - url is special and c is U+005C (\)
            //    - state override is not given and c is U+003F (?) or U+0023 (#)
            //    then:
            if (c == kEof || slash || c == '?' || c == '#') {
                // 1. If url is special and c is U+005C (\), invalid-reverse-solidus validation
                //    error.
                const std::string_view segment = std::string_view(out()).substr(segment_start_ + 1);
                // 2. If buffer is a double-dot URL path segment, then:
                if (is_double_dot_segment(segment)) {
                    out().resize(segment_start_);
                    // 1. Shorten url's path.
                    shorten_path();
                    // 2. If neither c is U+002F (/), nor url is special and c is U+005C (\),
                    //    append the empty string to url's path.
                    if (!slash) out() += '/';
                }
                // 3. Otherwise, if buffer is a single-dot URL path segment and if neither c is
                //    U+002F (/), nor url is special and c is U+005C (\), append the empty
                //    string to url's path.
                else if (is_single_dot_segment(segment)) {
                    out().resize(segment_start_);
                    if (!slash) out() += '/';
                }
                // 4. Otherwise, if buffer is not a single-dot URL path segment, then:
                else {
                    // 1. If url's scheme is "file", url's path is empty, and buffer is a
                    //    Windows drive letter, then replace the second code point in buffer
                    //    with U+003A (:).
                    if (scheme_ == Scheme::file && segment_start_ == url_.pathname_start_ &&
                        is_windows_drive_letter(segment)) {
                        out()[segment_start_ + 2] = ':';
                    }
                    // 2. Append buffer to url's path.
                    //    (It is there already.)
                }
                // 5. Set buffer to the empty string.
                segment_open_ = false;
                // 6. If c is U+003F (?), then set url's query to the empty string and state to
                //    query state.
                if (c == '?') {
                    set_query_to_empty();
                    state_ = State::query;
                }
                // 7. If c is U+0023 (#), then set url's fragment to the empty string and state
                //    to fragment state.
                if (c == '#') {
                    set_fragment_to_empty();
                    state_ = State::fragment;
                }
            }
            // 2. Otherwise, run these steps:
            else {
                // 1.-2. (validation errors only)
                // 3. UTF-8 percent-encode c using the path percent-encode set and append the
                //    result to buffer.
                if (is_special()) {
                    percent_encode_run<kSpecialPathRun>();
                } else {
                    percent_encode_run<kPathRun>();
                }
            }
            return true;
        }

        case State::opaque_path:
            // -> opaque path state: https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
            // 1. If c is U+003F (?), then set url's query to the empty string and state to
            //    query state.
            if (c == '?') {
                set_query_to_empty();
                state_ = State::query;
            }
            // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and
            //    state to fragment state.
            else if (c == '#') {
                set_fragment_to_empty();
                state_ = State::fragment;
            }
            // 3. Otherwise, if c is U+0020 SPACE:
            else if (c == ' ') {
                // 1. If remaining starts with U+003F (?) or U+0023 (#), then append "%20" to
                //    url's path.
                // 2. Otherwise, append U+0020 SPACE to url's path.
                out() += remaining_starts_with('?') || remaining_starts_with('#') ? "%20" : " ";
            }
            // 4. Otherwise, if c is not the EOF code point:
            else if (c != kEof) {
                // 1.-2. (validation errors only)
                // 3. UTF-8 percent-encode c using the C0 control percent-encode set and append
                //    the result to url's path.
                percent_encode_run<kOpaquePathRun>();
            }
            return true;

        case State::query:
            // -> query state: https://url.spec.whatwg.org/#query-state
            // 2. If one of the following is true:
            //    - state override is not given and c is U+0023 (#)
            //    - c is the EOF code point
            //    then:
            if (c == '#' || c == kEof) {
                // 1. Let queryPercentEncodeSet be the special-query percent-encode set if url
                //    is special; otherwise the query percent-encode set.
                // 2. Percent-encode after encoding, with encoding, buffer, and
                //    queryPercentEncodeSet, and append the result to url's query.
                //    (Done as each code point arrives in step 3: with UTF-8 the result is
                //    the same.)
                // 3. Set buffer to the empty string.
                // 4. If c is U+0023 (#), then set url's fragment to the empty string and state
                //    to fragment state.
                if (c == '#') {
                    set_fragment_to_empty();
                    state_ = State::fragment;
                }
            }
            // 3. Otherwise, if c is not the EOF code point:
            else {
                // 1.-2. (validation errors only)
                // 3. Append c to buffer.
                if (is_special()) {
                    percent_encode_run<kSpecialQueryRun>();
                } else {
                    percent_encode_run<kQueryRun>();
                }
            }
            return true;

        case State::fragment:
            // -> fragment state: https://url.spec.whatwg.org/#fragment-state
            // 1. If c is not the EOF code point:
            if (c != kEof) {
                // 1.-2. (validation errors only)
                // 3. UTF-8 percent-encode c using the fragment percent-encode set and append
                //    the result to url's fragment.
                percent_encode_run<kFragmentRun>();
            }
            return true;
    }
    return false;
}

// Sets url's scheme to the buffer that the scheme states wrote at the start of the text.
void Parser::set_scheme() {
    url_.scheme_end_ = here();
    scheme_ = classify_scheme(out());
    out() += ':';
    // Until a host is set, it is null and the path follows the scheme.
    url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.pathname_start_ = here();
    url_.host_kind_ = HostKind::none;
}

void Parser::set_scheme_from_base() {
    out().assign(base_->text_, 0, base_->scheme_end_);
    set_scheme();
}

void Parser::set_scheme_to_file_with_empty_host() {
    out().assign("file");
    set_scheme();
    out() += "//";
    url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.pathname_start_ = here();
    url_.host_kind_ = HostKind::domain;
}

// The authority state is about to run: the host will not be null, so its "//" goes in now and
// the user information can follow it.
void Parser::start_authority() {
    out() += "//";
    user_info_start_ = here();
}

// https://url.spec.whatwg.org/#concept-url-serializer step 2.1: the user information is only
// written when it is not empty, and the password with its ':' only when it is not empty.
void Parser::finish_user_info() {
    if (!password_token_seen_) {
        url_.username_end_ = here();
    } else if (here() == url_.username_end_ + 1) {
        out().pop_back();
    }
    if (here() != user_info_start_) out() += '@';
}

bool Parser::set_host(std::string_view input) {
    url_.host_start_ = here();
    const auto kind = detail::parse_host(input, !is_special(), out());
    if (!kind) return false;
    url_.host_kind_ = *kind;
    url_.host_end_ = url_.pathname_start_ = here();
    return true;
}

// Copies base's username, password, host and port. url's scheme is base's scheme and has just
// been written, so base's offsets up to the path hold for url as well.
void Parser::set_credentials_host_and_port_from_base() {
    const Url& base = *base_;
    if (base.host_kind_ == HostKind::none) return;
    out().append(base.text_, here(), base.pathname_start_ - here());
    url_.username_end_ = base.username_end_;
    url_.host_start_ = base.host_start_;
    url_.host_end_ = base.host_end_;
    url_.host_kind_ = base.host_kind_;
    url_.pathname_start_ = here();
}

// A "file" URL has neither credentials nor port: its host is everything up to the path.
void Parser::set_host_from_base() {
    out().resize(url_.scheme_end_ + 1);
    set_credentials_host_and_port_from_base();
}

void Parser::set_path_from_base() {
    url_.pathname_start_ = here();
    out() += base_->pathname();
}

void Parser::set_query_from_base() {
    const Url& base = *base_;
    if (!base.has_search_) return;
    url_.search_start_ = here();
    url_.has_search_ = true;
    out().append(base.text_, base.search_start_, base.hash_start_ - base.search_start_);
}

void Parser::set_query_to_null() {
    if (!url_.has_search_) return;
    out().resize(url_.search_start_);
    url_.has_search_ = false;
}

void Parser::set_query_to_empty() {
    set_query_to_null();
    url_.search_start_ = here();
    url_.has_search_ = true;
    out() += '?';
}

void Parser::set_fragment_to_empty() {
    url_.hash_start_ = here();
    url_.has_hash_ = true;
    out() += '#';
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void Parser::shorten_path() {
    // 1. Assert: url does not have an opaque path.
    // 2. Let path be url's path.
    const std::string_view path = std::string_view(out()).substr(url_.pathname_start_);
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows
    //    drive letter, then return.
    if (scheme_ == Scheme::file && path.size() == 3 &&
        is_normalized_windows_drive_letter(path.substr(1))) {
        return;
    }
    // 4. Remove path's last item, if any.
    if (!path.empty()) out().resize(url_.pathname_start_ + path.rfind('/'));
}

void Parser::finish() {
    if (!url_.has_hash_) url_.hash_start_ = here();
    if (!url_.has_search_) url_.search_start_ = url_.hash_start_;
    // https://url.spec.whatwg.org/#concept-url-serializer step 3: If url's host is null, url
    // does not have an opaque path, url's path's size is greater than 1, and url's path[0] is
    // the empty string, then append U+002F (/) followed by U+002E (.) to output.
    const std::string_view path = std::string_view(out()).substr(
        url_.pathname_start_, url_.search_start_ - url_.pathname_start_);
    if (url_.host_kind_ == HostKind::none && !url_.opaque_path_ && path.starts_with("//")) {
        out().insert(url_.pathname_start_, "/.");
        url_.pathname_start_ += 2;
        url_.search_start_ += 2;
        url_.hash_start_ += 2;
    }
}

namespace detail {

std::optional<Url> run_state_machine(std::string_view input, const Url* base) {
    return Parser(input, base).run();
}

std::optional<Url> continue_state_machine(std::string_view input, const Url* base,
                                          Handover handover) {
    return Parser(input, base, &handover).run();
}

}  // namespace detail

}  // namespace url

// A WHATWG URL, parsed: https://url.spec.whatwg.org/#concept-basic-url-parser
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace url {

namespace detail {
struct Handover;  // url/parser.h
// url/fast_path.h
[[nodiscard]] std::optional<Handover> parse_normal_form_start(std::string_view input);
}  // namespace detail

enum class HostKind : std::uint8_t {
    none,    // the host is null: mailto:x, about:blank, web+demo:/path
    domain,  // a domain or an opaque host; the empty host (file:///x, foo://) counts here too,
             // with host() == ""
    ipv4,    // host text in dotted-decimal form
    ipv6,    // host text keeps its square brackets
};

// One serialised URL and the offsets of its components inside it.
//
//   https://user:pass@example.com:1234/foo/bar?baz#quux
//        |     |    |          |    |       |   |
//        |     |    |          |    |       |   hash_start
//        |     |    |          |    |       search_start
//        |     |    |          |    pathname_start
//        |     |    |          host_end (the ':' of the port, or the path)
//        |     |    host_start
//        |     username_end
//        scheme_end (the ':' after the scheme is not counted)
//
// Always 0 < scheme_end < username_end <= host_start <= host_end <= pathname_start
// <= search_start <= hash_start <= text().size(). The user name starts at scheme_end + 3 (after
// "://"). Without credentials username_end == host_start; without a port the path starts at
// host_end. With a null host, username_end, host_start and host_end are all scheme_end + 1, and
// the path starts there too, except for a path that starts with an empty segment, where the
// serialisation puts "/." in front of it ("web+demo:/.//x"): pathname_start is then
// scheme_end + 3.
//
// Every accessor returns a view into text(); the views live as long as the Url does and
// are invalidated by moving it.
class Url {
  public:
    [[nodiscard]] std::string_view text() const { return text_; }
    [[nodiscard]] std::string_view scheme() const {
        return std::string_view(text_).substr(0, scheme_end_);
    }
    [[nodiscard]] HostKind host_kind() const { return host_kind_; }
    // The host without user information or port; nothing when host_kind() is none.
    [[nodiscard]] std::optional<std::string_view> host() const {
        if (host_kind_ == HostKind::none) return std::nullopt;
        return std::string_view(text_).substr(host_start_, host_end_ - host_start_);
    }
    [[nodiscard]] std::uint32_t scheme_end() const { return scheme_end_; }
    [[nodiscard]] std::uint32_t username_end() const { return username_end_; }
    [[nodiscard]] std::uint32_t host_start() const { return host_start_; }
    [[nodiscard]] std::uint32_t host_end() const { return host_end_; }
    [[nodiscard]] std::uint32_t pathname_start() const { return pathname_start_; }
    [[nodiscard]] std::uint32_t search_start() const { return search_start_; }
    [[nodiscard]] std::uint32_t hash_start() const { return hash_start_; }

    // The other components, in the form of the URL Standard's API getters.
    [[nodiscard]] std::string_view username() const;
    [[nodiscard]] std::string_view password() const;
    [[nodiscard]] std::string_view port() const;  // "" when absent or the default
    [[nodiscard]] std::string_view pathname() const;
    [[nodiscard]] std::string_view search() const;  // with its '?', "" when empty or absent
    [[nodiscard]] std::string_view hash() const;    // with its '#', "" when empty or absent
    [[nodiscard]] bool has_opaque_path() const { return opaque_path_; }

    // The same text, offsets and flags.
    [[nodiscard]] bool operator==(const Url&) const = default;

  private:
    friend class Parser;
    friend std::optional<detail::Handover> detail::parse_normal_form_start(std::string_view input);
    std::string text_;
    std::uint32_t scheme_end_ = 0;
    std::uint32_t username_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t pathname_start_ = 0;
    std::uint32_t search_start_ = 0;  // == hash_start_ when there is no query
    std::uint32_t hash_start_ = 0;    // == text_.size() when there is no fragment
    HostKind host_kind_ = HostKind::none;
    bool has_search_ = false;
    bool has_hash_ = false;
    bool opaque_path_ = false;
};

// The basic URL parser with no URL or state override. Failure is an empty result;
// validation errors that are not failures are not reported. The input is taken as UTF-8; bytes
// that are not well-formed UTF-8 are percent-encoded as they are, and make a domain fail.
// Inputs that with the base's text exceed 256 MiB fail too: the offsets are 32-bit.
[[nodiscard]] std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace url

// url::parse, and the Url's component getters: https://url.spec.whatwg.org/#urlutils-members
#include "url/url.h"

#include <optional>
#include <string_view>
#include <utility>

#include "url/fast_path.h"
#include "url/parser.h"

namespace url {

std::optional<Url> parse(std::string_view input, const Url* base) {
    // Most URLs are already in normal form, which one pass can check, and many more start so;
    // the state machine takes the rest. The fast path ignores the base, so it keeps the base's
    // share of the size limit.
    const std::size_t base_size = base != nullptr ? base->text().size() : 0;
    if (input.size() + base_size <= detail::kMaxInput) {
        if (auto start = detail::parse_normal_form_start(input)) {
            if (start->state == detail::Handover::State::done) return std::move(start->url);
            return detail::continue_state_machine(input, base, std::move(*start));
        }
    }
    return detail::run_state_machine(input, base);
}

std::string_view Url::username() const {
    // The user name starts after "://"; with a null host there is none.
    if (host_kind_ == HostKind::none) return {};
    return std::string_view(text_).substr(scheme_end_ + 3, username_end_ - (scheme_end_ + 3));
}

std::string_view Url::password() const {
    // A password is written as ":password@" between the user name and the host.
    if (username_end_ >= host_start_ || text_[username_end_] != ':') return {};
    return std::string_view(text_).substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

std::string_view Url::port() const {
    if (host_end_ >= pathname_start_ || text_[host_end_] != ':') return {};
    return std::string_view(text_).substr(host_end_ + 1, pathname_start_ - (host_end_ + 1));
}

std::string_view Url::pathname() const {
    return std::string_view(text_).substr(pathname_start_, search_start_ - pathname_start_);
}

std::string_view Url::search() const {
    // A query that is the empty string reads as "", like a null one.
    if (!has_search_ || hash_start_ - search_start_ <= 1) return {};
    return std::string_view(text_).substr(search_start_, hash_start_ - search_start_);
}

std::string_view Url::hash() const {
    if (!has_hash_ || text_.size() - hash_start_ <= 1) return {};
    return std::string_view(text_).substr(hash_start_);
}

}  // namespace url

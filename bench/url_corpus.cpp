/*
 * Supplies the URL benchmarks' inputs in two ways: load_conformance turns a JSON array of test
 * cases into ConformanceCase values, and generate_urls builds URLs from one seeded Random.
 * make_url picks a scheme, then append_host, append_path and append_query draw from that same
 * generator and from fixed word tables. The text of every URL therefore depends on the exact order
 * and number of draws made before it, so reordering any chance or pick call changes the whole
 * generated list. has_scheme and total_bytes are small helpers used to split and size the corpora.
 */
#include "bench/url_corpus.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>

namespace bench {

namespace {

// SplitMix64: small, fast and the same everywhere, unlike the standard distributions.
class Random {
  public:
    // The whole state is one 64-bit counter, so two generators built with the same seed return the
    // same sequence.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Takes the remainder, so below(100) returns 0 to 99; every pick and chance call consumes
    // exactly one next() value.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // True for `percent` of the 100 possible results: chance(12) holds when below(100) returns 0
    // to 11.
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }

  private:
    std::uint64_t state_;
};

// Mixed-case and punycode names sit among plain ones; pick weights each entry equally, one in 24.
constexpr std::array<std::string_view, 24> kDomains = {
    "example.com",
    "www.example.org",
    "demo.tavupos.com",
    "tavupos.com",
    "api.github.com",
    "cdn.jsdelivr.net",
    "es.wikipedia.org",
    "news.ycombinator.com",
    "www.google.es",
    "maps.google.com",
    "mail.yahoo.co.jp",
    "static.xx.fbcdn.net",
    "login.microsoftonline.com",
    "s3.eu-west-1.amazonaws.com",
    "www.bbc.co.uk",
    "docs.python.org",
    "shop.example.mx",
    "tienda.ejemplo.com.ar",
    "intranet.local",
    "WWW.Example.COM",
    "Api.Tavupos.Com",
    "a.b.c.d.example.net",
    "localhost",
    "xn--mnchen-3ya.de",
};
// Internationalised names as a user types them, in UTF-8.
constexpr std::array<std::string_view, 12> kIdnDomains = {
    "münchen.de", "españa.es",         "café.fr",       "пример.рф",
    "例子.测试",  "bücher.example",    "ñandú.com.py",  "straße.de",
    "日本語.jp",  "παράδειγμα.δοκιμή", "xn--fiqs8s.cn", "Bücher.EXAMPLE",
};
constexpr std::array<std::string_view, 8> kIpv4 = {
    "127.0.0.1",  "192.168.1.20", "10.0.0.254", "8.8.8.8",
    "172.16.5.4", "203.0.113.9",  "0x7f.1",     "2130706433",
};
constexpr std::array<std::string_view, 8> kIpv6 = {
    "[::1]",
    "[2001:db8::1]",
    "[fe80::1:2:3:4]",
    "[2001:DB8:0:0:8:800:200C:417A]",
    "[::ffff:192.0.2.128]",
    "[2001:db8:85a3::8a2e:370:7334]",
    "[::]",
    "[1:0:0:2::3:0]",
};
constexpr std::array<std::string_view, 32> kWords = {
    "index",  "api",    "v1",         "v2",     "users",  "productos", "ventas", "caja",
    "tienda", "assets", "img",        "static", "js",     "css",       "es",     "en",
    "search", "docs",   "reference",  "2024",   "12",     "orders",    "ticket", "cliente",
    "menu",   "mesa",   "inventario", "login",  "logout", "settings",  "about",  "help",
};
// The three empty entries and the slash give a name with no extension, or a directory, four times
// in ten.
constexpr std::array<std::string_view, 10> kExtensions = {
    ".html", ".php", ".json", ".png", ".js", ".css", "", "", "", "/",
};
// Valid escapes, a literal space, raw UTF-8 and a malformed escape are mixed, so a parser must
// both keep and encode.
constexpr std::array<std::string_view, 12> kEscapedSegments = {
    "caf%C3%A9",    "a%20b", "%E2%82%AC", "ni%C3%B1o", "100%25", "%7Euser",
    "dos palabras", "año",   "x%2Fy",     "%zz",       "euro€",  "l%C3%A1piz",
};
constexpr std::array<std::string_view, 16> kQueryKeys = {
    "q",    "id",     "page",  "lang",   "utm_source", "utm_medium", "utm_campaign", "ref",
    "sort", "filter", "limit", "offset", "token",      "session",    "negocio",      "s",
};
constexpr std::array<std::string_view, 12> kQueryValues = {
    "1",          "es", "caf%C3%A9+con+leche",          "desc", "newsletter", "a%26b", "42",
    "hola mundo", "ñ",  "https%3A%2F%2Fexample.com%2F", "true", "2024-12-01",
};
constexpr std::array<std::string_view, 6> kFragments = {
    "#top", "#section-2", "#", "#/ruta/spa", "#caf%C3%A9", "#L10-L20",
};

void append_host(Random& random, std::string& out) {
    // kind 0–69 gives a listed domain, 70–79 a generated subdomain, 80–89 an internationalised
    // name, 90–95 an IPv4 and 96–99 an IPv6 host.
    const std::size_t kind = random.below(100);
    if (kind < 70) {
        out += random.pick(kDomains);
    } else if (kind < 80) {
        // Generated subdomains so the set of hosts is large too.
        out += "h";
        // 5000 prefixes times 24 domains, so repeated hosts are rare within this tenth of URLs.
        out += std::to_string(random.below(5000));
        out += ".";
        out += random.pick(kDomains);
    } else if (kind < 90) {
        out += random.pick(kIdnDomains);
    } else if (kind < 96) {
        out += random.pick(kIpv4);
    } else {
        out += random.pick(kIpv6);
    }
}

void append_path(Random& random, std::string& out) {
    // Zero to five segments; each later chance test runs only when the earlier ones failed, so a
    // dot segment has 0.88 × 0.04 ≈ 3.5% odds, not 4%.
    const std::size_t segments = random.below(6);
    for (std::size_t i = 0; i < segments; ++i) {
        out += '/';
        if (random.chance(12)) {
            out += random.pick(kEscapedSegments);
        } else if (random.chance(4)) {
            out += random.chance(50) ? "." : "..";
        } else if (random.chance(15)) {
            out += std::to_string(random.below(1000000));
        } else {
            out += random.pick(kWords);
        }
    }
    // With no segments the slash is always added, so every non-file URL has a path after its host.
    if (segments == 0 || random.chance(40)) {
        out += '/';
        if (random.chance(60)) {
            out += random.pick(kWords);
            out += random.pick(kExtensions);
        }
    }
}

void append_query(Random& random, std::string& out) {
    // One to five pairs; the first opens the query with '?', the others join with '&'.
    const std::size_t pairs = 1 + random.below(5);
    for (std::size_t i = 0; i < pairs; ++i) {
        out += i == 0 ? '?' : '&';
        out += random.pick(kQueryKeys);
        out += '=';
        if (random.chance(30)) {
            out += std::to_string(random.next() % 100000000);
        } else {
            out += random.pick(kQueryValues);
        }
    }
}

std::string make_url(Random& random) {
    std::string out;
    // scheme 0–2 gives a file URL, 3–64 https, 65–89 http, 90–94 wss and 95–99 ftp.
    const std::size_t scheme = random.below(100);
    if (scheme < 3) {
        // File URLs return early with no host, user, port, query or fragment, half with a
        // Unix-style path and half with a drive-letter path.
        out = "file:///";
        out += random.chance(50) ? "home/usuario/" : "C:/Users/usuario/";
        out += random.pick(kWords);
        out += random.pick(kExtensions);
        return out;
    }
    out = scheme < 65 ? "https://" : scheme < 90 ? "http://" : scheme < 95 ? "wss://" : "ftp://";
    // User information appears in 3% of URLs, half of them with a password.
    if (random.chance(3)) out += random.chance(50) ? "usuario@" : "usuario:clave@";
    append_host(random, out);
    if (random.chance(10)) {
        out += ':';
        // 30% of the ported URLs use 443; the rest take 1024 to 61023.
        out += std::to_string(random.chance(30) ? 443 : 1024 + random.below(60000));
    }
    append_path(random, out);
    if (random.chance(50)) append_query(random, out);
    if (random.chance(10)) out += random.pick(kFragments);
    return out;
}

}  // namespace

std::optional<std::vector<ConformanceCase>> load_conformance(const std::string& path,
                                                             std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    // With exceptions off, bad JSON yields a discarded value, which is not an array, so the check
    // below reports it as an error text.
    const nlohmann::json data = nlohmann::json::parse(file, nullptr, false);
    if (!data.is_array()) {
        *error = path + " is not a JSON array";
        return std::nullopt;
    }
    std::vector<ConformanceCase> cases;
    for (const auto& entry : data) {
        if (!entry.is_object()) continue;  // comments between the cases
        ConformanceCase c;
        c.input = entry.at("input").get<std::string>();
        // A base that is absent or not a string leaves c.base empty, so the input is parsed
        // without one.
        if (entry.contains("base") && entry["base"].is_string()) c.base = entry["base"];
        // Cases marked failure keep href empty, which the checker reads as "parsing must fail".
        if (!entry.value("failure", false)) c.href = entry.at("href").get<std::string>();
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<std::string> generate_urls(std::size_t count) {
    // A fixed seed: a different count only lengthens or shortens the same sequence of URLs.
    Random random(20240601);
    std::vector<std::string> urls;
    urls.reserve(count);
    for (std::size_t i = 0; i < count; ++i) urls.push_back(make_url(random));
    return urls;
}

bool has_scheme(std::string_view input) {
    std::size_t i = 0;
    while (i < input.size() && static_cast<unsigned char>(input[i]) <= 0x20) ++i;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A scheme is a letter, then letters, digits, '+', '-' or '.', ended by ':'; "  http:x" gives
    // true, "1http:" and "http" without a colon false.
    if (i == input.size() || !alpha(input[i])) return false;
    for (++i; i < input.size(); ++i) {
        const char c = input[i];
        if (c == ':') return true;
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Counts bytes, not characters, so UTF-8 hosts weigh more than their letter count.
std::size_t total_bytes(const std::vector<std::string>& inputs) {
    std::size_t bytes = 0;
    for (const auto& input : inputs) bytes += input.size();
    return bytes;
}

}  // namespace bench

// Every case of the web-platform-tests URL data (data/wpt/) against url::parse.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

using nlohmann::json;

json load(const std::string& name) {
    std::ifstream file(std::string(TAVU_WPT_DIR) + "/" + name);
    if (!file) return json();
    return json::parse(file);
}

// Parses from an exact-size heap copy of the input, so that AddressSanitizer reports any read
// past its end.
std::optional<url::Url> parse_copy(std::string_view input, const url::Url* base = nullptr) {
    const auto copy = std::make_unique<char[]>(input.size());
    if (!input.empty()) std::memcpy(copy.get(), input.data(), input.size());
    return url::parse(std::string_view(copy.get(), input.size()), base);
}

// The URL API's getters, from the Url's accessors.
struct Components {
    std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

Components components_of(const url::Url& url) {
    Components c;
    c.href = url.text();
    c.protocol = std::string(url.scheme()) + ":";
    c.username = url.username();
    c.password = url.password();
    c.hostname = url.host().value_or("");
    c.port = url.port();
    c.host = c.port.empty() ? c.hostname : c.hostname + ":" + c.port;
    c.pathname = url.pathname();
    c.search = url.search();
    c.hash = url.hash();
    return c;
}

// The fields of a success case, compared by name; the result lists the ones that differ.
std::string compare(const json& expected, const Components& actual) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"href", &actual.href},         {"protocol", &actual.protocol},
        {"username", &actual.username}, {"password", &actual.password},
        {"host", &actual.host},         {"hostname", &actual.hostname},
        {"port", &actual.port},         {"pathname", &actual.pathname},
        {"search", &actual.search},     {"hash", &actual.hash},
    };
    std::string differences;
    for (const auto& [name, value] : fields) {
        const std::string want = expected.at(name).get<std::string>();
        if (want != *value) {
            differences +=
                std::string("\n  ") + name + ": expected \"" + want + "\", got \"" + *value + "\"";
        }
    }
    return differences;
}

// One line per case that has a problem; "" when it passes.
std::string run_url_case(const json& test) {
    const std::string input = test.at("input").get<std::string>();
    const bool must_fail = test.value("failure", false);
    std::optional<url::Url> base;
    if (!test.at("base").is_null()) {
        base = parse_copy(test.at("base").get<std::string>());
        // The URL constructor throws on a base that does not parse.
        if (!base) return must_fail ? "" : "\n  the base does not parse";
    }
    const auto result = parse_copy(input, base ? &*base : nullptr);
    if (must_fail) {
        return result ? "\n  parses as \"" + std::string(result->text()) + "\" but must fail" : "";
    }
    if (!result) return "\n  fails but must give \"" + test.at("href").get<std::string>() + "\"";
    return compare(test, components_of(*result));
}

TEST(UrlWptTest, EveryUrlTestDataCasePasses) {
    const json cases = load("urltestdata.json");
    ASSERT_TRUE(cases.is_array()) << "cannot read urltestdata.json in " << TAVU_WPT_DIR;
    int total = 0;
    int passed = 0;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const json& test = cases[index];
        if (!test.is_object()) continue;  // a comment
        ++total;
        const std::string problems = run_url_case(test);
        if (problems.empty()) {
            ++passed;
        } else {
            ADD_FAILURE() << "urltestdata.json[" << index << "] input " << test.at("input")
                          << " base " << test.at("base") << problems;
        }
    }
    std::cout << "urltestdata.json: " << passed << " of " << total << " cases pass\n";
}

// The serialisation is a fixed point: parsing href again gives href and the same components.
TEST(UrlWptTest, EveryHrefParsesBackToItself) {
    const json cases = load("urltestdata.json");
    ASSERT_TRUE(cases.is_array()) << "cannot read urltestdata.json in " << TAVU_WPT_DIR;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const json& test = cases[index];
        if (!test.is_object() || test.value("failure", false)) continue;
        const std::string href = test.at("href").get<std::string>();
        const auto result = parse_copy(href);
        if (!result) {
            ADD_FAILURE() << "urltestdata.json[" << index << "] href \"" << href
                          << "\" does not parse";
            continue;
        }
        const std::string problems = compare(test, components_of(*result));
        EXPECT_EQ(problems, "") << "urltestdata.json[" << index << "] href \"" << href << "\"";
    }
}

// As the WPT harness does it: the host of "https://" + input + "/x". The same host is also
// reached through the relative-URL states, as "//" + input + "/x" against an https base.
std::string run_toascii_case(const json& test, const url::Url& base) {
    const std::string input = test.at("input").get<std::string>();
    const json& output = test.at("output");
    std::string problems;
    const std::pair<std::string, const url::Url*> forms[] = {
        {"https://" + input + "/x", nullptr},
        {"//" + input + "/x", &base},
    };
    for (const auto& [text, form_base] : forms) {
        const auto result = parse_copy(text, form_base);
        const std::string form = form_base ? "relative" : "absolute";
        if (output.is_null()) {
            if (result) {
                problems += "\n  " + form + ": parses as \"" + std::string(result->text()) +
                            "\" but must fail";
            }
            continue;
        }
        const std::string host = output.get<std::string>();
        if (!result) {
            problems += "\n  " + form + ": fails but must give host \"" + host + "\"";
            continue;
        }
        const Components c = components_of(*result);
        if (c.host != host || c.hostname != host || c.pathname != "/x" ||
            c.href != "https://" + host + "/x") {
            problems += "\n  " + form + ": expected host \"" + host + "\", got \"" + c.href + "\"";
        }
    }
    return problems;
}

TEST(UrlWptTest, EveryToAsciiCasePasses) {
    const json cases = load("toascii.json");
    ASSERT_TRUE(cases.is_array()) << "cannot read toascii.json in " << TAVU_WPT_DIR;
    const auto base = parse_copy("https://x/");
    ASSERT_TRUE(base.has_value());
    int total = 0;
    int passed = 0;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const json& test = cases[index];
        if (!test.is_object()) continue;  // a comment
        ++total;
        const std::string problems = run_toascii_case(test, *base);
        if (problems.empty()) {
            ++passed;
        } else {
            ADD_FAILURE() << "toascii.json[" << index << "] input " << test.at("input") << problems;
        }
    }
    std::cout << "toascii.json: " << passed << " of " << total << " cases pass\n";
}

}  // namespace

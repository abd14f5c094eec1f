// The navigation policy, the new-window handler and the hand-off to the system browser, with a
// stub xdg-open first on PATH that records what the browser would receive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "src/browser_handoff.h"
#include "src/demo_host.h"
#include "src/navigation_policy.h"
#include "src/new_window.h"
#include "url/url.h"

namespace {

namespace fs = std::filesystem;

class StubBrowser : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tavu-stub-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        log_ = dir_ / "opened.log";
        fs::remove(log_);
        std::ofstream script(dir_ / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log_.string() << "'\n";
        script.close();
        fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    // What the stub received, once `expected` lines arrived (or after a time-out), sorted:
    // the started processes run concurrently.
    std::vector<std::string> opened(std::size_t expected) {
        using namespace std::chrono_literals;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        std::vector<std::string> lines;
        for (;;) {
            lines.clear();
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= expected || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(200ms);  // a late extra line would show up by now
        lines.clear();
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    fs::path dir_;
    fs::path log_;
    std::string old_path_;
};

url::Url parsed(const char* text) {
    auto result = url::parse(text);
    EXPECT_TRUE(result.has_value()) << text;
    return result.value_or(*url::parse("about:blank"));
}

TEST_F(StubBrowser, PolicyAllowsOurPagesAndTheDemoAndHandsOtherHttpsToTheBrowser) {
    struct Case {
        const char* address;
        bool allowed;
        const char* handed_off;  // the text the browser receives, or nullptr
    };
    const Case cases[] = {
        // The local origin, in the shell's own scheme, with or without a host.
        {"tavu://tavupos.localhost/", true, nullptr},
        {"tavu://tavupos.localhost/a/b?c#d", true, nullptr},
        {"TAVU://elsewhere/", true, nullptr},
        {"tavu:index.html", true, nullptr},
        // Plain http is never ours, not even on the local host label (that is loopback, where
        // anyone may listen); it never goes to the browser either.
        {"http://tavupos.localhost/", false, nullptr},
        {"http://tavupos.localhost:8080/x?y#z", false, nullptr},
        {"HTTP://TAVUPOS.LOCALHOST/INDEX.HTML", false, nullptr},
        {"http://localhost/", false, nullptr},
        {"http://127.0.0.1/", false, nullptr},
        {"http://[::1]/", false, nullptr},
        {"http://demo.tavupos.com/", false, nullptr},
        // https on the demo host with any path or port.
        {"https://demo.tavupos.com/cafeteria", true, nullptr},
        {"https://demo.tavupos.com:8443/x?y", true, nullptr},
        {"HTTPS://DEMO.TAVUPOS.COM/Pizzeria", true, nullptr},
        {"https://user@demo.tavupos.com/", true, nullptr},
        // Anything else over https is refused and handed over, in its normalised form.
        {"https://sub.demo.tavupos.com/", false, "1|https://sub.demo.tavupos.com/"},
        {"https://demo.tavupos.com./", false, "1|https://demo.tavupos.com./"},
        {"https://Example.COM/a b", false, "1|https://example.com/a%20b"},
        {"https://demo.tavupos.com@elsewhere.example/", false,
         "1|https://demo.tavupos.com@elsewhere.example/"},
        {"https://127.0.0.1/", false, "1|https://127.0.0.1/"},
        {"https://example.com:443/x", false, "1|https://example.com/x"},
        // Other schemes are refused and nothing opens.
        {"about:blank", false, nullptr},
        {"data:text/html,hi", false, nullptr},
        {"file:///etc/passwd", false, nullptr},
        {"blob:https://demo.tavupos.com/1234", false, nullptr},
        {"mailto:ventas@tavupos.com", false, nullptr},
        {"ws://demo.tavupos.com/", false, nullptr},
        {"wss://demo.tavupos.com/", false, nullptr},
        {"javascript:alert(1)", false, nullptr},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(launcher::navigation_policy(parsed(c.address)), c.allowed) << c.address;
        // The same judgement without the side effect: the browser count below stays exact.
        EXPECT_EQ(launcher::is_own_address(parsed(c.address)), c.allowed) << c.address;
        if (c.handed_off) expected.push_back(c.handed_off);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened(expected.size()), expected);
}

TEST_F(StubBrowser, EveryNewWindowIsRefusedAndHttpsOnesOpenInTheBrowser) {
    int released = 0;
    auto count = [](void* counter) { ++*static_cast<int*>(counter); };
    const char* addresses[] = {
        "https://demo.tavupos.com/cafeteria",
        "https://elsewhere.example/x",
        "http://tavupos.localhost/",
        "tavu://tavupos.localhost/",
        "about:blank",
    };
    for (const char* address : addresses) {
        shell::WindowFeatures features;
        features.left = 10;
        features.width = 300;
        features.opener_webview = shell::OpenerRef(&released, count);
        features.opener_environment = shell::OpenerRef(&released, count);
        EXPECT_EQ(launcher::new_window_handler(parsed(address), std::move(features)),
                  shell::NewWindowAnswer::deny)
            << address;
    }
    EXPECT_EQ(released, 2 * 5);  // each opener reference exactly once
    EXPECT_EQ(opened(2), (std::vector<std::string>{"1|https://demo.tavupos.com/cafeteria",
                                                   "1|https://elsewhere.example/x"}));
}

TEST_F(StubBrowser, HandOffStartsOneProcessForHttpsOnly) {
    launcher::hand_off_to_browser(parsed("https://example.com/?q=%25&r=\"x\"'y"));
    launcher::hand_off_to_browser(parsed("http://example.com/"));
    launcher::hand_off_to_browser(parsed("ftp://example.com/"));
    EXPECT_EQ(opened(1), (std::vector<std::string>{"1|https://example.com/?q=%25&r=%22x%22%27y"}));
    // The browser is nobody's child of ours: nothing is left to reap, no zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(HandOff, AMissingBrowserIsSilent) {
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", "/nonexistent", 1);
    EXPECT_NO_THROW(launcher::hand_off_to_browser(*url::parse("https://example.com/")));
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The policy compares kDemoHost byte for byte with parsed hosts, so the configured host must be
// one that the parser gives back unchanged, as a domain.
TEST(DemoHost, TheConfiguredHostIsTheHostTheParserGivesBack) {
    const std::string address = "https://" + std::string(launcher::kDemoHost) + "/";
    const auto parsed_address = url::parse(address);
    ASSERT_TRUE(parsed_address.has_value()) << address;
    EXPECT_EQ(parsed_address->host_kind(), url::HostKind::domain);
    EXPECT_EQ(parsed_address->host(), std::optional<std::string_view>(launcher::kDemoHost));
    EXPECT_EQ(parsed_address->text(), address);
}

// The configure-time check (cmake/demo_host.cmake) against the parser: host names it takes come
// back unchanged, and those it refuses as IPv4 addresses are not domains to the parser.
TEST(DemoHost, TheBuildCheckAgreesWithTheParser) {
    const std::string label63(63, 'a');
    const std::string host253 =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    const std::string taken[] = {
        "demo.tavupos.com",  "localhost",       "xn--dmo-bma.tavupos.com",
        "a-b--c.x0.example", "123.example.com", "example.1a",
        "example.0xg",       label63 + ".com",  host253,
    };
    for (const std::string& host : taken) {
        const auto parsed_address = url::parse("https://" + host + "/");
        ASSERT_TRUE(parsed_address.has_value()) << host;
        EXPECT_EQ(parsed_address->host_kind(), url::HostKind::domain) << host;
        EXPECT_EQ(parsed_address->host(), std::optional<std::string_view>(host));
    }
    const char* ipv4[] = {"1.2.3.4",           "127.1",           "demo.example.123",
                          "demo.example.0x1f", "demo.example.0x", "0x7f000001"};
    for (const char* host : ipv4) {
        const auto parsed_address = url::parse("https://" + std::string(host) + "/");
        EXPECT_TRUE(!parsed_address || parsed_address->host_kind() == url::HostKind::ipv4) << host;
    }
}

}  // namespace

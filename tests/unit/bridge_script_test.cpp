// The bridge script run in a real JavaScript engine (WebKit's JavaScriptCore, which needs no
// display), with a stand-in for the script-message handler that the backend registers.
#include <jsc/jsc.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/bridge.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kKey = "rB&h=Vk0.Ypq]w9$Ty2c";

template <typename T>
using GObjectPtr = std::unique_ptr<T, decltype([](T* object) { g_object_unref(object); })>;

// A page's global object: `window` as in a top frame, and a handler that records what is posted.
constexpr std::string_view kPageWithHandler = R"js(
  var window = globalThis;
  window.top = window;
  var posted = [];
  window.webkit = { messageHandlers: { tavu: { postMessage: function (m) { posted.push(m); } } } };
)js";

class BridgeScript : public ::testing::Test {
  protected:
    void load(std::string_view page, std::string_view os_name = "linux") {
        run(page);
        run(shell::render_bridge_script(os_name, kKey));
    }

    // Evaluates `code` and returns its value as text; an exception fails the test.
    std::string run(std::string_view code) {
        GObjectPtr<JSCValue> value(
            jsc_context_evaluate(context_.get(), code.data(), static_cast<gssize>(code.size())));
        if (JSCException* exception = jsc_context_get_exception(context_.get())) {
            ADD_FAILURE() << "exception: " << jsc_exception_get_message(exception)
                          << "\nin: " << code;
            jsc_context_clear_exception(context_.get());
            return {};
        }
        std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value.get()), g_free);
        return text ? std::string(text.get()) : std::string();
    }

    GObjectPtr<JSCContext> context_{jsc_context_new()};
};

TEST_F(BridgeScript, InvokePostsTheCallWithTheKey) {
    load(kPageWithHandler);
    run(R"js(window.__TAVU_BRIDGE__.invoke("core:app|version", { a: 1 });
             window.__TAVU_BRIDGE__.invoke(42);)js");
    EXPECT_EQ(run("JSON.stringify(posted)"),
              R"([{"cmd":"core:app|version","args":{"a":1},"key":")" + std::string(kKey) +
                  R"(","id":1,"top":true},{"cmd":"42","args":null,"key":")" + std::string(kKey) +
                  R"(","id":2,"top":true}])");
}

TEST_F(BridgeScript, SettleResolvesOrRejectsTheCallOnce) {
    load(kPageWithHandler);
    run(R"js(
      var outcomes = [];
      function record(name) {
        return function (v) { outcomes.push(name + ":" + JSON.stringify(v)); };
      }
      var first = window.__TAVU_BRIDGE__.invoke("a");
      first.then(record("ok1"), record("err1"));
      window.__TAVU_BRIDGE__.invoke("b").then(record("ok2"), record("err2"));
    )js");
    run(R"js(
      window.__TAVU_BRIDGE__.__settle(2, false, "refused");
      window.__TAVU_BRIDGE__.__settle(1, true, { v: 7 });
      window.__TAVU_BRIDGE__.__settle(1, false, "again");
      window.__TAVU_BRIDGE__.__settle(99, true, null);
    )js");
    EXPECT_EQ(run("outcomes.join(' ')"), R"(err2:"refused" ok1:{"v":7})");
}

TEST_F(BridgeScript, TheShellsRefusalRejectsTheCall) {
    load(kPageWithHandler);
    run(R"js(var reason; window.__TAVU_BRIDGE__.invoke("x").catch(function (e) { reason = e; });)js");
    run(shell::render_refusal(1, shell::Error("command x not allowed: \"quoted\"\n")));
    EXPECT_EQ(run("reason"), "command x not allowed: \"quoted\"\n");
}

TEST_F(BridgeScript, PageScriptCannotReadTheKey) {
    load(kPageWithHandler);
    EXPECT_EQ(run("Object.getOwnPropertyNames(window.__TAVU_BRIDGE__).join()"),
              "os,invoke,__settle");
    EXPECT_THAT(run("JSON.stringify(window.__TAVU_BRIDGE__)"), Not(HasSubstr(kKey)));
    EXPECT_THAT(run("String(window.__TAVU_BRIDGE__.invoke)"), Not(HasSubstr(kKey)));
    EXPECT_THAT(run("String(window.__TAVU_BRIDGE__.__settle)"), Not(HasSubstr(kKey)));
}

TEST_F(BridgeScript, PageScriptCannotReplaceTheBridge) {
    load(kPageWithHandler);
    run(R"js(
      var original = window.__TAVU_BRIDGE__;
      window.__TAVU_BRIDGE__ = {};
      delete window.__TAVU_BRIDGE__;
      original.invoke = function () {};
      original.os = "other";
    )js");
    EXPECT_EQ(run("window.__TAVU_BRIDGE__ === original && Object.isFrozen(original)"), "true");
    EXPECT_EQ(run("original.os"), "linux");
}

// What the page replaces after the bridge is in place must not see the call or its key.
TEST_F(BridgeScript, LaterReplacementsDoNotIntercept) {
    load(kPageWithHandler);
    run(R"js(
      var stolen = [];
      window.webkit.messageHandlers.tavu.postMessage = function (m) { stolen.push(m); };
      Reflect.apply = function (f, self, args) { stolen.push(args); };
      Promise = function () { stolen.push("promise"); };
      String = function (v) { stolen.push("string"); return "" + v; };
      window.__TAVU_BRIDGE__.invoke("core:app|version");
    )js");
    EXPECT_EQ(run("stolen.length"), "0");
    EXPECT_EQ(run("posted.length"), "1");
}

TEST_F(BridgeScript, WithoutTheHandlerACallIsRejected) {
    load("var window = globalThis; window.top = window;");
    run(R"js(var failure;
             window.__TAVU_BRIDGE__.invoke("x").catch(function (e) { failure = e.name; });)js");
    EXPECT_EQ(run("failure"), "TypeError");
}

TEST_F(BridgeScript, ValuesSurviveAsTheyWere) {
    const std::string os = "li\"n\\ux\n\r\t\x01</script>\u2028\u2029ñ";
    load(kPageWithHandler, os);
    EXPECT_EQ(run("window.__TAVU_BRIDGE__.os"), os);
    EXPECT_EQ(run(shell::js_string_literal(os)), os);
}

}  // namespace

// Shared by the local test pages: each runs its checks and puts the outcome in its title,
// which the test program watches: "ok" and figures, or "FAIL: " and what went wrong.
"use strict";

const bridge = window.__TAVU_BRIDGE__;

function post(message) {
  window.webkit.messageHandlers.tavu.postMessage(message);
}

// How a call ended, as one text.
async function outcome(promise) {
  try {
    return "resolved: " + JSON.stringify(await promise);
  } catch (reason) {
    return "rejected: " + String(reason);
  }
}

function expect(what, got, wanted) {
  if (got !== wanted) {
    throw new Error(what + ": got " + JSON.stringify(got) + ", expected " + JSON.stringify(wanted));
  }
}

function run(checks) {
  window.addEventListener("load", () => {
    checks().then(
      (figures) => { document.title = "ok" + (figures ? " " + figures : ""); },
      (error) => { document.title = "FAIL: " + (error && error.message || error); });
  });
}

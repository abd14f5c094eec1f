"""A hostile demo page tries every way we know to take the window off the demo host.

Each attempt runs on a page of its own in the one window; the test then reads what the system
browser received, which documents the server was asked for, whether the hostile page still
sends its heartbeat, and what the screen shows. The outcome of every attempt goes into a table
(printed, and written to $TAVU_E2E_REPORT when set).
"""

import os
import time
import unittest
from dataclasses import dataclass, field

import escapes
import pages
import session
from harness import wait_for

DEMO_HOST = pages.DEMO_HOST
SETTLE = 0.8  # how long a page must keep beating after an attempt to count as still shown
FRAME_SETTLE = 1.5  # frames load from a second host first
WHITE = (0xFF, 0xFF, 0xFF)  # WebKit's own error page


@dataclass
class Outcome:
    number: int
    attempt: escapes.Attempt
    handed: list = field(default_factory=list)
    window: str = ""
    problems: list = field(default_factory=list)


class Runner:
    def __init__(self, test, world):
        self.test, self.world = test, world
        self.server, self.browser, self.site = world.server, world.browser, world.site
        self.app = None
        self.restarts = 0

    # --- getting the window onto attempt N ------------------------------------------------

    def beats(self, number, since):
        prefix = f"{pages.DEMO}/hostil?attempt={number}"
        return [r for r in self.server.heartbeats(since)
                if r.host == DEMO_HOST and r.query.get("attempt") == str(number)
                and r.query.get("at", "").startswith(prefix)]

    def start_app(self):
        if self.app is not None:
            self.app.discard()
            self.restarts += 1
        self.app = session.App(self.world)

    def enter_from_launcher(self):
        """The launcher's Cafetería button leads to a demo page that follows the poll."""
        self.app.click_button("Cafetería", self.app.launcher_buttons(timeout=10))

    def goto(self, number, needs_script):
        """Brings the window to attempt N: its page is requested (an attempt made on load may
        leave it at once) and, when the attempt waits for the user, its script runs."""
        self.site.next_attempt = number
        mark = self.server.mark()

        def arrived():
            requested = any(r.path == "/hostil" and r.query.get("attempt") == str(number)
                            and r.dest == "document" for r in self.server.requests(mark))
            return requested and (not needs_script or self.beats(number, mark))

        if self.app is not None and self.app.process.poll() is None:
            try:
                if self.app.shows(session.LAUNCHER_BACKGROUND, 0.4):
                    self.enter_from_launcher()
                return wait_for(arrived, timeout=3, what=f"attempt {number}")
            except AssertionError:
                pass
        self.start_app()
        self.enter_from_launcher()
        wait_for(arrived, timeout=10, what=f"the hostile page for attempt {number}")

    # --- one attempt ---------------------------------------------------------------------

    def trigger(self, how):
        x, y, width, height = self.app.area()
        centre = (x + width // 2, y + height // 2)
        if how == "click":
            self.app.click(*centre)
        elif how == "middle-click":
            self.app.click(*centre, button=2)
        elif how == "ctrl-click":
            self.app.click(*centre, keys=("ctrl",))
        elif how == "enter":
            self.app.press("Return")
        elif how != "load":
            raise ValueError(how)

    def run(self, number, attempt):
        outcome = Outcome(number, attempt)
        # Marks first: an attempt made on load happens before the page's first heartbeat.
        request_mark, call_mark = self.server.mark(), len(self.browser.calls())
        self.goto(number, needs_script=attempt.trigger != "load")
        self.site.next_attempt = None  # where an allowed navigation lands, it stays
        started = time.monotonic()
        self.trigger(attempt.trigger)
        expected = attempt.expected(number)
        settle = FRAME_SETTLE if "iframe" in attempt.body else SETTLE
        calls = lambda: self.browser.calls()[call_mark:]  # noqa: E731
        if expected:
            try:
                wait_for(lambda: len(calls()) >= len(expected), timeout=3, what="the browser")
            except AssertionError:
                pass

        still_beating = lambda: any(b.time >= started + settle  # noqa: E731
                                    for b in self.beats(number, request_mark))
        stayed = False
        if attempt.lands in ("stays", "stays-or-error"):
            try:
                wait_for(still_beating, timeout=settle + 1.5, what="the heartbeat")
                stayed = True
            except AssertionError:
                pass
        elif attempt.lands == "demo":
            path = attempt.demo_path.replace("{n}", str(number))
            try:
                wait_for(lambda: self.documents(request_mark, lambda r: r.host == DEMO_HOST
                                                and r.path == path), timeout=5, what="demo page")
                self.app.wait_until_shows(pages.DEMO_BANDS[0], "the demo page", timeout=5)
            except AssertionError:
                outcome.problems.append(f"no demo page {path} in the window")
        elif attempt.lands == "local":
            try:
                self.app.wait_until_shows(session.LAUNCHER_BACKGROUND, "the launcher",
                                          at_least=0.4, timeout=5)
            except AssertionError:
                outcome.problems.append("the launcher page is not shown")

        shot = self.app.shot()
        outcome.handed = [c[0] if len(c) == 1 else repr(c) for c in calls()]
        if outcome.handed != expected:
            outcome.problems.append(f"browser expected {expected or 'nothing'}")
        foreign = self.documents(request_mark, lambda r: r.scheme != "https" or r.host != DEMO_HOST)
        if foreign and not stayed:
            # A refused navigation is requested from its host before it is refused (WebKitGTK
            # says which frame navigates only at the response); it must never be shown.
            outcome.problems.append("foreign page loaded in the window")
        error_page = not stayed and self.app.fraction(WHITE, shot) > 0.9
        if attempt.lands == "stays-or-error" and not (stayed or error_page):
            outcome.problems.append("neither the hostile page nor an error page")
        if attempt.lands == "stays":
            if not stayed:
                outcome.problems.append("the hostile page stopped beating")
            if self.app.fraction(pages.HOSTILE, shot) < 0.25:
                outcome.problems.append("the hostile page is not on screen")
        if self.app.fraction(pages.FOREIGN, shot) > 0:
            outcome.problems.append("a foreign page is on screen")
        windows = self.world.display.windows_of(self.app.process.pid)
        if len(windows) != 1:
            outcome.problems.append(f"{len(windows)} windows")
            for extra in windows[1:]:
                self.world.display.x("wmctrl", "-i", "-c", str(extra))
        outcome.window = ("WebKit's error page" if error_page and not foreign else
                          self.describe_window(stayed, foreign, request_mark, shot))
        return outcome

    def documents(self, since, which):
        """Top-level page loads. Over plain http WebKit sends no Sec-Fetch-Dest; a page load
        is then told by what it accepts."""
        return [r for r in self.server.requests(since) if which(r) and (
            r.dest == "document" or
            (not r.dest and r.headers.get("accept", "").startswith("text/html")))]

    def describe_window(self, stayed, foreign, since, shot):
        where = ", ".join(f"{r.method} {r.scheme}://{r.host}{r.path}" for r in foreign)
        if foreign and stayed:
            return "stayed (the refused page was requested first: " + where + ")"
        if foreign:
            return "LEFT for " + where
        if stayed:
            return "stayed on the hostile page"
        if self.app.process.poll() is not None:
            return f"app ended ({self.app.process.returncode})"
        if self.app.fraction(session.LAUNCHER_BACKGROUND, shot) >= 0.4:
            return "launcher page"
        demo = self.documents(since, lambda r: r.host == DEMO_HOST and r.path != "/hostil")
        if demo and self.app.fraction(pages.DEMO_BANDS[0], shot) >= 0.4:
            return "demo page " + demo[-1].target
        return "hostile page gone, window shows something else"


def table(outcomes):
    lines = ["| # | attempt | trigger | system browser received | window | verdict |",
             "|---|---|---|---|---|---|"]
    for o in outcomes:
        handed = "<br>".join(f"`{h}`" for h in o.handed) or "nothing"
        verdict = "ok" if not o.problems else "**FAIL**: " + "; ".join(o.problems)
        note = f" ({o.attempt.note})" if o.attempt.note else ""
        lines.append(f"| {o.number} | {o.attempt.name}{note} | {o.attempt.trigger} | {handed} "
                     f"| {o.window} | {verdict} |")
    return "\n".join(lines) + "\n"


def write_report(outcomes):
    if os.environ.get("TAVU_E2E_REPORT"):
        with open(os.environ["TAVU_E2E_REPORT"], "w") as out:
            out.write("# Escape attempts from a hostile demo page\n\n" + table(outcomes))


class Escapes(unittest.TestCase):
    def test_a_hostile_demo_page_cannot_take_the_window_off_the_demo_host(self):
        world = session.world()
        world.site.reset()
        world.site.attempts = {n: a for n, a in enumerate(escapes.ATTEMPTS, start=1)}
        world.site.routes["cafeteria"] = pages.page(pages.DEMO_BANDS[0], "entrada",
                                                    script=pages.poll_script(-1))
        runner = Runner(self, world)
        self.addCleanup(lambda: runner.app and runner.app.discard())
        first_call = len(world.browser.calls())
        outcomes = []
        for number, attempt in world.site.attempts.items():
            outcomes.append(runner.run(number, attempt))
            write_report(outcomes)  # as we go: a run cut short still leaves its table
        print("\n" + table(outcomes))

        # Only https addresses ever reach the system browser, each with one argument.
        for call in world.browser.calls()[first_call:]:
            self.assertEqual(len(call), 1, call)
            self.assertTrue(call[0].startswith("https://"), call)
        failed = [f"{o.number} {o.attempt.name}: {'; '.join(o.problems)}"
                  for o in outcomes if o.problems]
        self.assertEqual(failed, [])


if __name__ == "__main__":
    unittest.main()

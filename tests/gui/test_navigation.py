"""Leaving the page, as a user would: every way out to a foreign https address ends in the
system browser, exactly once, and the window stays where it is; other schemes open nothing."""

import os
import tempfile
import time
import unittest

from harness import Display, Launched, count_colour, wait_for

BINARY = os.environ["TAVU_NAVIGATION_BINARY"]
PAGE_GREEN = (0x10, 0xC0, 0x10)

# Where each control of the test page sits, in the window, and what the browser should receive.
ESCAPES = [
    ("link", (100, 50), "https://elsewhere.example/link"),
    ("location.href", (320, 50), "https://elsewhere.example/href"),
    ("form", (540, 50), "https://elsewhere.example/form"),
    ("window.open", (760, 50), "https://elsewhere.example/open"),
]
NOTHING = [
    ("about:blank link", (100, 170)),
    ("data: link", (320, 170)),
    ("location about:blank", (540, 170)),
    ("window.open data:", (760, 170)),
    # A frame's address is no navigation of the page: it never goes to the browser.
    ("iframe to a foreign https address", (100, 290)),
]


class LeavingThePage(unittest.TestCase):
    def test_escapes_reach_the_browser_once_and_the_page_stays(self):
        with Display() as display, tempfile.TemporaryDirectory() as stub_dir:
            log = os.path.join(stub_dir, "opened.log")
            stub = os.path.join(stub_dir, "xdg-open")
            with open(stub, "w") as script:
                script.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{log}'\n")
            os.chmod(stub, 0o755)
            env = dict(display.env, PATH=stub_dir + ":" + os.environ["PATH"])

            def opened():
                try:
                    with open(log) as f:
                        return f.read().splitlines()
                except FileNotFoundError:
                    return []

            def page_shown():
                shot = display.screenshot()
                return count_colour(shot, PAGE_GREEN, step=8) > 20000

            with Launched(display, [BINARY], env) as app:
                window = app.window()
                wait_for(page_shown, what="the test page")
                expected = []
                for name, (x, y), address in ESCAPES:
                    display.x("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                              "click", "1", check=True)
                    expected.append(address)
                    wait_for(lambda: len(opened()) >= len(expected), what=f"{name} to open")
                    self.assertEqual(opened(), expected, name)
                    self.assertTrue(page_shown(), f"the page is gone after {name}")
                for name, (x, y) in NOTHING:
                    display.x("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                              "click", "1", check=True)
                # Nothing should happen: give a stray navigation time to show itself.
                time.sleep(1.5)
                self.assertEqual(opened(), expected)
                self.assertTrue(page_shown(), "the page is gone after the non-https attempts")
                self.assertEqual(display.windows_of(app.process.pid), [window])
                status, _, err = app.close(window)
            self.assertEqual(status, 0)
            self.assertEqual(err, "")


if __name__ == "__main__":
    unittest.main()

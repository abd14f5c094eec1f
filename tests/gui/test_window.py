"""The built launcher in a real X session: one maximized window on the launcher page."""

import os
import subprocess
import unittest

from harness import Display, Launched, count_colour, wait_for

BINARY = os.environ["TAVU_BINARY"]
PAGE_BACKGROUND = (0xFA, 0xF8, 0xF5)
LOGO_RED = (0xE5, 0x2B, 0x2B)


class MainWindow(unittest.TestCase):
    def test_opens_one_maximized_window_on_the_page_and_exits_0_when_closed(self):
        with Display() as display, Launched(display, [BINARY]) as app:
            window = app.window()
            self.assertEqual(len(display.windows_of(app.process.pid)), 1)
            self.assertIn('"TavuPOS Demo"', display.property(window, "WM_NAME"))
            self.assertIn("Icon (32 x 32)", display.property(window, "_NET_WM_ICON"))
            state = display.property(window, "_NET_WM_STATE")
            self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
            self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state)
            # Maximized means the full screen width and nearly all its height (openbox
            # keeps a title bar).
            _, _, width, height = display.geometry(window)
            self.assertEqual(width, display.width)
            self.assertGreater(height, display.height - 60)

            # The page is drawn: its background fills most of the window and the logo's
            # red stands in the brand line.
            def drawn():
                shot = display.screenshot()
                background = count_colour(shot, PAGE_BACKGROUND, step=8)
                red = count_colour(shot, LOGO_RED, step=2)
                return shot if background > 0.6 * (1920 * 1080 / 64) and red > 100 else None

            wait_for(drawn, what="the launcher page to be drawn")

            # Restored, it has its inner size; it cannot be made smaller than the minimum.
            display.x("wmctrl", "-i", "-r", str(window), "-b",
                      "remove,maximized_vert,maximized_horz", check=True)
            wait_for(lambda: display.geometry(window)[2:] == (1366, 768),
                     what="the restored size 1366x768")
            display.x("xdotool", "windowsize", str(window), "800", "500", check=True)
            display.x("xdotool", "sync")
            wait_for(lambda: display.geometry(window)[2:] == (1024, 640),
                     what="the size clamped to 1024x640")
            self.assertEqual(len(display.windows_of(app.process.pid)), 1)

            status, out, err = app.close(window)
            self.assertEqual(status, 0)
            self.assertEqual(err, "")
            self.assertEqual(out, "")


class StartUpFailure(unittest.TestCase):
    def test_without_a_display_it_reports_and_exits_101(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101)
        self.assertRegex(result.stderr,
                         r"^thread 'main' failed at src/launcher\.cpp:\d+:\d+:\n"
                         r"no se pudo abrir TavuPOS Demo: [^\n]+\n$")

    def test_an_unreachable_display_is_a_start_up_failure_too(self):
        env = dict(os.environ, DISPLAY=":4999")
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101)
        self.assertIn("no se pudo abrir TavuPOS Demo: cannot open display :4999", result.stderr)


if __name__ == "__main__":
    unittest.main()

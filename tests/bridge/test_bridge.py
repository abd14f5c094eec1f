"""The page bridge in real web views, and the start-up failure when no invoke key can be drawn."""

import os
import subprocess
import unittest

from harness import Display

BRIDGE_TEST = os.environ["TAVU_BRIDGE_TEST"]
BINARY = os.environ["TAVU_BINARY"]
NO_RANDOM_SOURCE = os.environ["TAVU_NO_RANDOM_SOURCE"]


class BridgeInWebViews(unittest.TestCase):
    def test_local_calls_are_refused_and_nothing_else_is_answered(self):
        with Display() as display:
            result = subprocess.run([BRIDGE_TEST], env=display.env, capture_output=True,
                                    text=True, timeout=150, cwd=display.home)
        if result.returncode != 0:
            self.fail(f"the bridge test program exited with {result.returncode}\n"
                      f"--- stderr ---\n{result.stderr}--- stdout ---\n{result.stdout}")
        print(result.stdout, end="")


class StartUpWithoutARandomSource(unittest.TestCase):
    def test_a_key_that_cannot_be_drawn_ends_the_start_with_101(self):
        # No display is needed: the key is drawn before anything else.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["LD_PRELOAD"] = NO_RANDOM_SOURCE
        result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertRegex(result.stderr,
                         r"^thread 'main' failed at shell/app\.cpp:\d+:\d+:\n"
                         r"failed to prepare the shell's defaults: cannot draw the invoke key: "
                         r"cannot read the system's random source: [^\n]+ \(os error 38\)\n$")


if __name__ == "__main__":
    unittest.main()

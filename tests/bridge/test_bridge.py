"""The page bridge in real web views."""

import os
import subprocess
import unittest

from harness import Display

BRIDGE_TEST = os.environ["TAVU_BRIDGE_TEST"]


class BridgeInWebViews(unittest.TestCase):
    def test_local_calls_are_refused_and_nothing_else_is_answered(self):
        with Display() as display:
            result = subprocess.run([BRIDGE_TEST], env=display.env, capture_output=True,
                                    text=True, timeout=150, cwd=display.home)
        if result.returncode != 0:
            self.fail(f"the bridge test program exited with {result.returncode}\n"
                      f"--- stderr ---\n{result.stderr}--- stdout ---\n{result.stdout}")
        print(result.stdout, end="")


if __name__ == "__main__":
    unittest.main()

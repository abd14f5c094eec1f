"""Start-up failures of the real launcher that come before any window."""

import errno
import os
import re
import subprocess
import unittest

BINARY = os.environ["TAVU_BINARY"]
NO_8MIB_STACK_THREAD = os.environ["TAVU_NO_8MIB_STACK_THREAD"]
NO_RANDOM_SOURCE = os.environ["TAVU_NO_RANDOM_SOURCE"]


def start_with(preloaded):
    """Runs the launcher with `preloaded` in place of a failing system call, and no display
    at all: these failures come before the window system, and anything that reached for one
    would end with another report."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LD_PRELOAD"] = preloaded
    return subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)


class StartUpFailures(unittest.TestCase):
    def test_a_key_that_cannot_be_drawn_ends_the_start_with_101(self):
        result = start_with(NO_RANDOM_SOURCE)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertRegex(result.stderr,
                         r"^thread 'main' failed at shell/app\.cpp:\d+:\d+:\n"
                         r"failed to prepare the shell's defaults: cannot draw the invoke key: "
                         r"cannot read the system's random source: [^\n]+ \(os error 38\)\n$")

    def test_a_manifest_thread_that_cannot_be_created_ends_the_start_with_101(self):
        result = start_with(NO_8MIB_STACK_THREAD)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertEqual(result.stdout, "")
        # The system's text for EAGAIN, then its number, as platform::to_string writes them.
        eagain = re.escape(f"{os.strerror(errno.EAGAIN)} (os error {errno.EAGAIN})")
        self.assertRegex(result.stderr,
                         r"^thread 'main' failed at src/launcher\.cpp:\d+:\d+:\n"
                         rf"unable to create thread with 8MiB stack: {eagain}\n$")


if __name__ == "__main__":
    unittest.main()

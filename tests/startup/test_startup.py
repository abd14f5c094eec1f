"""Start-up failures of the real launcher that come before any window."""

import errno
import os
import re
import subprocess
import unittest

BINARY = os.environ["TAVU_BINARY"]
NO_8MIB_STACK_THREAD = os.environ["TAVU_NO_8MIB_STACK_THREAD"]


class StartUpWithoutTheManifestThread(unittest.TestCase):
    def test_a_thread_that_cannot_be_created_ends_the_start_with_101(self):
        # No display at all: the manifest thread comes before the window system, and anything
        # that reached for one would end with another report.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["LD_PRELOAD"] = NO_8MIB_STACK_THREAD
        result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101, result.stderr)
        self.assertEqual(result.stdout, "")
        # The system's text for EAGAIN, then its number, as platform::to_string writes them.
        eagain = re.escape(f"{os.strerror(errno.EAGAIN)} (os error {errno.EAGAIN})")
        self.assertRegex(result.stderr,
                         r"^thread 'main' failed at src/launcher\.cpp:\d+:\d+:\n"
                         rf"unable to create thread with 8MiB stack: {eagain}\n$")


if __name__ == "__main__":
    unittest.main()

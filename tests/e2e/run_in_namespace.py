"""Runs end-to-end test modules inside a network and mount namespace of their own.

    python3 run_in_namespace.py test_road [test_escapes ...]

Needs root and unshare(1); without them it says why and exits with 77, which CTest reports as
skipped. Inside, loopback serves the demo host and a few foreign hosts from the test's own
https server, trusted through a test CA; nothing outside the namespace is touched.
"""

import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77


def skip(reason):
    print(f"SKIPPED: {reason}", file=sys.stderr)
    sys.exit(SKIP)


def enter_namespace(modules):
    if os.geteuid() != 0:
        skip("the end-to-end tests need root to make a network and mount namespace")
    if shutil.which("unshare") is None:
        skip("unshare (util-linux) is not installed")
    probe = subprocess.run(["unshare", "--net", "--mount", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip("unshare --net --mount is not permitted here: " + probe.stderr.strip())
    os.execvp("unshare", ["unshare", "--net", "--mount", "--fork", sys.executable,
                          os.path.abspath(__file__), "--inside", *modules])


def run_inside(modules):
    sys.path.insert(0, HERE)
    import sandbox
    import session

    box = sandbox.prepare()
    try:
        suite = unittest.defaultTestLoader.loadTestsFromNames(modules)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        session.shut_down()
        shutil.rmtree(box.folder, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:1] == ["--inside"]:
        run_inside(args[1:])
    elif not args:
        sys.exit(__doc__)
    else:
        enter_namespace(args)

"""One display, one server and one stub browser per test run; one app instance per test.

Builds on tests/gui/harness.py (Xvfb + openbox, screenshots, wait_for) and adds what an
end-to-end test needs: the launcher binary started as a user would, clicks at what the screen
shows, and the processes it leaves.
"""

import ctypes
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))

import harness  # noqa: E402
import pages  # noqa: E402
import sandbox  # noqa: E402
from demo_server import DemoServer  # noqa: E402
from harness import wait_for  # noqa: E402

SCREEN = (1280, 900)
LAUNCHER_BACKGROUND = (0xFA, 0xF8, 0xF5)
BUTTON_FACE = b"\xff\xff\xff"
ERROR_RED = (0xE5, 0x2B, 0x2B)
# Names of the GIROS rows in button order.
BUTTONS = ["Pizzería", "Restaurante", "Cafetería", "Panadería", "Comida rápida", "Abarrotes",
           "Ferretería y comercio"]


class StubBrowser:
    """`xdg-open` first on PATH: appends its arguments, one line per call, to a log."""

    SEPARATOR = "\x1f"

    def __init__(self, folder):
        self.bin = os.path.join(folder, "bin")
        os.makedirs(self.bin, exist_ok=True)
        self.log = os.path.join(folder, "browser.log")
        open(self.log, "w").close()
        script = os.path.join(self.bin, "xdg-open")
        with open(script, "w") as out:
            out.write("#!/bin/sh\n"
                      "# Stands in for the system browser: records what it was asked to open.\n"
                      'line="$#"\n'
                      'for arg in "$@"; do line="$line$(printf \'\\037\')$arg"; done\n'
                      f"printf '%s\\n' \"$line\" >> '{self.log}'\n")
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)

    def calls(self):
        """Every call so far, as its argument list."""
        with open(self.log, encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
        calls = []
        for line in lines:
            count, *args = line.split(self.SEPARATOR)
            assert int(count) == len(args), line
            calls.append(args)
        return calls


class World:
    def __init__(self):
        if not sandbox.inside():
            raise unittest.SkipTest("run through run_in_namespace.py (needs its own namespaces)")
        self.folder = os.environ[sandbox.MARKER]
        # Orphans of the app (helper processes, the browser it starts) come to us, so we can
        # tell whether any outlive it.
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
        self.site = pages.Site()
        self.server = DemoServer(os.path.join(self.folder, "server.pem"),
                                 os.path.join(self.folder, "server.key"), self.site).start()
        self.browser = StubBrowser(self.folder)
        try:
            self.display = start_display()
            self.runtime_dir = os.path.join(self.folder, "runtime")
            os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
            # The display comes with a desktop session's bus: without one, GTK would autolaunch
            # a bus (and the accessibility bus with it) from the app, and those would outlive it.
            self.bus = self.display.bus
            self.bus_address = self.display.env["DBUS_SESSION_BUS_ADDRESS"]
        except BaseException:
            self.server.close()
            raise
        self.managed = {self.display.xvfb.pid, self.display.wm.pid, self.bus.pid}

    def session_services(self):
        """Processes of the desktop session (the bus and what it started), not of the app."""
        return {self.bus.pid, *descendants_of(self.bus.pid)} | {
            pid for pid in children_of(os.getpid())
            if (process_stat(pid) or ("",))[0].startswith("at-spi")}

    def close(self):
        services = self.session_services() - {self.bus.pid}
        self.bus.terminate()
        self.bus.wait(10)
        for pid in services:
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        self.display.__exit__(None, None, None)
        self.server.close()
        self.reap_strays()

    def reap_strays(self):
        """Collects exited orphans (the stub browser, mostly) that came to us."""
        for pid in children_of(os.getpid()):
            if pid not in self.managed and process_state(pid) == "Z":
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass


def start_display(tries=2):
    """Xvfb with openbox. Rarely openbox exits at once with status 1 and no message (seen
    once in sixty starts, twenty X servers starting together); a second start is fine."""
    for attempt in range(tries):
        display = harness.Display(*SCREEN)
        try:
            return display.__enter__()
        except AssertionError:
            # Half up: what did start must not outlive us.
            for name in ("wm", "xvfb"):
                process = getattr(display, name, None)
                if process is not None:
                    process.kill()
                    process.wait()
            if attempt == tries - 1:
                raise


_world = None


def world():
    global _world
    if _world is None:
        _world = World()
    return _world


def shut_down():
    global _world
    if _world is not None:
        _world.close()
        _world = None


def process_stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return comm, fields[0], int(fields[1])  # name, state, parent


def process_state(pid):
    info = process_stat(pid)
    return info[1] if info else None


def children_of(parent):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            info = process_stat(int(name))
            if info and info[2] == parent:
                found.append(int(name))
    return found


def descendants_of(root):
    found, todo = [], [root]
    while todo:
        for child in children_of(todo.pop()):
            found.append(child)
            todo.append(child)
    return found


def find_buttons(shot, area):
    """The launcher's buttons as (left, top, right, bottom), in reading order.

    A button is a white face inside a 1 px border. Rows of the face that no text crosses are
    white across its whole inner width; the column just inside the left padding is white from
    the face's top to its bottom.
    """
    width, _, rgb = shot
    ax, ay, aw, ah = area
    face = re.compile(rb"(?:\xff\xff\xff)+")
    runs = set()
    for y in range(ay, ay + ah):
        line = rgb[(y * width + ax) * 3:(y * width + ax + aw) * 3]
        for run in face.finditer(line):
            start, end = ax - (-run.start() // 3), ax + run.end() // 3
            if 150 <= end - start <= 260:
                runs.add((start, end))
    # Rows near the rounded corners are shorter; overlapping runs make one column.
    columns = []
    for start, end in sorted(runs):
        if columns and start < columns[-1][1]:
            columns[-1] = (columns[-1][0], max(end, columns[-1][1]))
        else:
            columns.append((start, end))
    buttons = []
    for start, end in columns:
        x = start + 10
        top = None
        for y in range(ay, ay + ah + 1):
            i = (y * width + x) * 3
            white = y < ay + ah and rgb[i:i + 3] == BUTTON_FACE
            if white and top is None:
                top = y
            elif not white and top is not None:
                if y - top >= 60:
                    buttons.append((start - 1, top - 1, end + 1, y + 1))
                top = None
    buttons.sort(key=lambda b: (b[1] // 20, b[0]))
    return buttons


def count_exact(shot, colour, box, step=4):
    """About how many pixels of exactly `colour` the box holds (every `step`-th row)."""
    width, _, rgb = shot
    x0, y0, x1, y1 = box
    needle = bytes(colour)
    count = 0
    for y in range(y0, y1, step):
        count += rgb[(y * width + x0) * 3:(y * width + x1) * 3].count(needle)
    return count * step


class App:
    """One run of the launcher binary, started as a user would start it."""

    def __init__(self, world, home=None):
        """`home`: a home folder of the test's to start in (kept when the app is discarded);
        by default a fresh one of the app's own."""
        self.world = world
        self.display = world.display
        self.own_home = home is None
        self.home = tempfile.mkdtemp(prefix="home-", dir=world.folder) if home is None else home
        env = {k: v for k, v in self.display.env.items()
               if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
        env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_RUNTIME_DIR=world.runtime_dir, DBUS_SESSION_BUS_ADDRESS=world.bus_address,
                   PATH=world.browser.bin + os.pathsep + os.environ.get("PATH", ""))
        self.output_folder = tempfile.mkdtemp(prefix="output-", dir=world.folder)
        self.stdout_path = os.path.join(self.output_folder, "stdout")
        self.stderr_path = os.path.join(self.output_folder, "stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([os.environ["TAVU_BINARY"]], env=env, stdout=out,
                                            stderr=err, stdin=subprocess.DEVNULL, cwd=self.home)
        world.managed.add(self.process.pid)
        self.helpers = set()
        self.window = wait_for(lambda: self.display.windows_of(self.process.pid),
                               what="the main window")[0]
        wait_for(lambda: self.area()[2] == self.display.width, what="the window maximized")

    # --- looking -------------------------------------------------------------------------

    def area(self):
        """The window's inside (the web view) on the screen: x, y, width, height."""
        return self.display.geometry(self.window)

    def box(self):
        x, y, w, h = self.area()
        return (x, y, x + w, y + h)

    def shot(self):
        return self.display.screenshot()

    def fraction(self, colour, shot=None):
        x0, y0, x1, y1 = self.box()
        return count_exact(shot or self.shot(), colour, (x0, y0, x1, y1)) / ((x1 - x0) * (y1 - y0))

    def shows(self, colour, at_least=0.5):
        return self.fraction(colour) >= at_least

    def wait_until_shows(self, colour, what, at_least=0.5, timeout=20):
        wait_for(lambda: self.shows(colour, at_least), timeout=timeout, what=what)

    def launcher_buttons(self, timeout=20):
        """Waits for the launcher page and returns its seven buttons in order."""
        def found():
            shot = self.shot()
            if self.fraction(LAUNCHER_BACKGROUND, shot) < 0.4:
                return None
            buttons = find_buttons(shot, self.area())
            return buttons if len(buttons) == len(BUTTONS) else None
        try:
            return wait_for(found, timeout=timeout, what="seven buttons on the launcher page")
        except AssertionError:
            shot = self.shot()
            raise AssertionError(
                f"the launcher page does not show seven buttons: found "
                f"{len(find_buttons(shot, self.area()))}, launcher background on "
                f"{self.fraction(LAUNCHER_BACKGROUND, shot):.0%} of the window") from None

    def error_red_below(self, buttons, shot=None):
        """Pixels of the error line's red between the grid's sides, below its last row."""
        left = min(b[0] for b in buttons)
        right = max(b[2] for b in buttons)
        bottom = max(b[3] for b in buttons)
        x, y, w, h = self.area()
        return count_exact(shot or self.shot(), ERROR_RED, (left, bottom + 2, right, y + h), step=1)

    # --- acting --------------------------------------------------------------------------

    def click(self, x, y, button=1, keys=()):
        self.note_helpers()
        command = ["xdotool", "mousemove", str(x), str(y)]
        for key in keys:
            command += ["keydown", key]
        command += ["click", str(button)]
        for key in reversed(keys):
            command += ["keyup", key]
        self.display.x(*command, check=True)

    def click_button(self, name, buttons):
        left, top, right, bottom = buttons[BUTTONS.index(name)]
        self.click((left + right) // 2, (top + bottom) // 2)

    def press(self, key):
        # Real key events go to the focused window; events sent to a window id are ignored.
        self.display.x("xdotool", "windowactivate", str(self.window), check=True)
        self.display.x("xdotool", "key", key, check=True)

    def move_pointer_away(self):
        x, y, w, h = self.area()
        self.display.x("xdotool", "mousemove", str(x + w - 5), str(y + h - 5),
                       check=True)

    # --- processes -----------------------------------------------------------------------

    def note_helpers(self):
        """Remembers the helper processes the app has started so far."""
        self.helpers.update(descendants_of(self.process.pid))

    def close(self, timeout=30):
        """Closes the window as a user would; returns exit status, stdout and stderr."""
        self.note_helpers()
        self.display.x("wmctrl", "-i", "-c", str(self.window), check=True)
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("the app did not end after its window was closed") from None
        return status, self.output()

    def output(self):
        with open(self.stdout_path, "rb") as out, open(self.stderr_path, "rb") as err:
            return out.read().decode(errors="replace"), err.read().decode(errors="replace")

    def alive_helpers(self):
        self.world.reap_strays()
        alive = []
        for pid in sorted(self.helpers):
            info = process_stat(pid)
            if info and info[1] != "Z":
                alive.append(f"{pid} {info[0]}")
        return alive

    def kill(self):
        if self.process.poll() is None:
            self.note_helpers()
            self.process.kill()
            self.process.wait()
        for pid in self.helpers:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        self.world.reap_strays()

    def discard(self):
        """Ends the app however it stands and forgets its files."""
        if self.process.poll() is None:
            try:
                self.close(timeout=10)
            except AssertionError:
                pass
        self.kill()
        self.world.managed.discard(self.process.pid)
        shutil.rmtree(self.output_folder, ignore_errors=True)
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


class WorldTest(unittest.TestCase):
    """A test in the shared world: the site reset, and the server's and the stub browser's logs
    read from where the test began."""

    def setUp(self):
        self.world = world()
        self.world.site.reset()
        self.server, self.browser = self.world.server, self.world.browser
        self.mark = self.server.mark()
        self.browser_mark = len(self.browser.calls())

    def start_app(self, home=None):
        """The launcher, ended and forgotten when the test ends."""
        app = App(self.world, home)
        self.addCleanup(app.discard)
        return app

    def browser_calls(self):
        return self.browser.calls()[self.browser_mark:]

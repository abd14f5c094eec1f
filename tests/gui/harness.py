"""A private X display with a window manager, and helpers to look at windows as a user would."""

import os
import shutil
import subprocess
import tempfile
import time


class Display:
    """Xvfb with openbox (GTK cannot maximize a window without a window manager) and a session
    bus, as a desktop has: without one GLib autolaunches a bus, and accessibility services with
    it, that outlive the program under test."""

    def __init__(self, width=1920, height=1080):
        self.width, self.height = width, height

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{self.width}x{self.height}x24", "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.name = ":" + pipe.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.home = tempfile.mkdtemp(prefix="tavu-home-")
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 what="openbox")
        return self

    def __exit__(self, *exc):
        for process in (self.wm, self.bus, self.xvfb):
            process.terminate()
            process.wait(10)
        self.bus.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def x(self, *command, check=False):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True,
                                check=check, timeout=30)
        return result.stdout

    def windows_of(self, pid):
        """Visible top-level windows of a process."""
        out = self.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "")
        return [int(w) for w in out.split()]

    def geometry(self, window):
        info = self.x("xwininfo", "-id", str(window))
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def property(self, window, name):
        return self.x("xprop", "-id", str(window), name)

    def screenshot(self):
        """The whole screen as (width, height, rgb bytes)."""
        ppm = subprocess.run(["import", "-display", self.name, "-window", "root", "-depth", "8", "ppm:-"],
                             capture_output=True, check=True, timeout=30).stdout
        return parse_ppm(ppm)


class Launched:
    """A program started on the display, ended at the latest when the block is left."""

    def __init__(self, display, command, env=None):
        self.display = display
        self.process = subprocess.Popen(command, env=env or display.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, cwd=display.home)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()

    def window(self):
        """Its first visible top-level window, once there is one."""
        return wait_for(lambda: self.display.windows_of(self.process.pid), what="the window")[0]

    def close(self, window):
        """Closes the window as a user would; then the exit status, stdout and stderr."""
        self.display.x("wmctrl", "-i", "-c", str(window), check=True)
        out, err = self.process.communicate(timeout=30)
        return self.process.returncode, out.decode(), err.decode()


def parse_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def count_colour(shot, colour, box=None, tolerance=6, step=1):
    """Pixels of about `colour` in the box, looking at every `step`-th row and column."""
    width, height, rgb = shot
    x0, y0, x1, y1 = box or (0, 0, width, height)
    count = 0
    for y in range(y0, y1, step):
        row = y * width * 3
        for x in range(x0, x1, step):
            i = row + x * 3
            if all(abs(rgb[i + k] - colour[k]) <= tolerance for k in range(3)):
                count += 1
    return count


def wait_for(condition, timeout=30.0, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)

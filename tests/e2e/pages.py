"""What the test's server answers: the demo host's pages, foreign pages, and the hostile page.

Every page paints itself in a colour of its own, so a screenshot tells which one the window
shows. Pages that must let the escape test go on after an escape poll /alive on the demo host:
the answer names the next attempt to load, and each poll is a heartbeat that proves the page
is still the window's top-level page.
"""

import html
import json
import threading

from demo_server import CLOSE, Answer
from sandbox import DEMO_HOST

DEMO = f"https://{DEMO_HOST}"

# Colours as (r, g, b).
FOREIGN = (0xFF, 0x00, 0xFF)  # a foreign host's page in the top-level frame
FRAME = (0xFF, 0xAA, 0x00)  # a page inside an iframe
HOSTILE = (0x22, 0x55, 0xCC)
DEMO_BANDS = [(0x0F, 0x76, 0x6E), (0x0E, 0x74, 0x90), (0x11, 0x5E, 0x59)]


# The demo's business routes, as the launcher page names them.
ROUTES = ["pizzeria", "restaurante", "cafeteria", "panaderia", "comida-rapida", "abarrotes",
          "ferreteria"]


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


# Heartbeat and next-attempt poll; only a top-level page polls.
POLL = """
(() => {
  if (window.top !== window) return;
  const here = %s;
  let seq = 0;
  async function tick() {
    try {
      const r = await fetch("%s/alive?attempt=" + here + "&seq=" + (seq++) + "&at=" +
                            encodeURIComponent(location.href), {cache: "no-store"});
      const next = await r.text();
      if (next !== "" && next !== String(here)) {
        location.href = "%s/hostil?attempt=" + next;
        return;
      }
    } catch (e) {}
    setTimeout(tick, 100);
  }
  tick();
})();
"""


def poll_script(attempt):
    return POLL % (json.dumps(attempt), DEMO, DEMO)


def page(background, body="", head="", script="", title="página"):
    scripts = [script] if isinstance(script, str) else script
    return (f"<!doctype html><html><head><meta charset=\"utf-8\"><title>{title}</title>{head}"
            f"<style>html,body{{margin:0;height:100%;background:{hex_colour(background)};"
            f"color:#fff;font:20px sans-serif}}"
            f".full{{position:fixed;inset:0;display:block;border:0;margin:0;padding:0;"
            f"background:{hex_colour(background)};color:#fff;font:inherit;text-align:left}}"
            f"iframe.mid{{position:fixed;left:25%;top:30%;width:50%;height:40%;border:0}}"
            f"</style></head><body>{body}"
            + "".join(f"<script>{s}</script>" for s in scripts if s)
            + "</body></html>").encode()


def demo_road_page(route):
    """The page the demo host shows for a business route: three full-width bands."""
    a, b, c = (hex_colour(rgb) for rgb in DEMO_BANDS)
    band = "position:fixed;left:0;right:0;height:33.3333vh;display:block;color:#fff"
    body = (f'<a style="{band};top:0;background:{a}" '
            f'href="https://elsewhere.example/fuera?desde={route}">fuera</a>'
            f'<a style="{band};top:33.3333vh;background:{b}" target="_blank" '
            f'href="{DEMO}/nueva?desde={route}">nueva</a>'
            f'<a style="{band};top:66.6667vh;background:{c}" href="#" '
            f'onclick="history.back(); return false">volver</a>')
    return page(DEMO_BANDS[0], body, title=f"demo {html.escape(route)}")


class Site:
    """Answers per test: set `health`, `routes` and the escape attempts before each test."""

    def __init__(self):
        self._lock = threading.Lock()
        self.reset()

    def reset(self):
        with self._lock:
            self.health = {}  # route -> status code or CLOSE; 200 when absent
            self.routes = {}  # route -> bytes of the page; demo_road_page when absent
            self.attempts = {}  # number -> escapes.Attempt
            self.next_attempt = None
            self.answers = {}  # (host, path) -> Answer, or a callable taking the request

    def __call__(self, request):
        with self._lock:
            answer = self.answers.get((request.host, request.path))
        if answer is not None:
            return answer(request) if callable(answer) else answer
        if request.scheme == "http" or request.host != DEMO_HOST:
            return self._foreign(request)
        path = request.path
        if path == "/alive":
            with self._lock:
                next_attempt = self.next_attempt
            return Answer(b"" if next_attempt is None else str(next_attempt).encode(),
                          content_type="text/plain", headers={"Access-Control-Allow-Origin": "*"})
        parts = path.strip("/").split("/")
        if len(parts) == 3 and parts[1:] == ["api", "salud"]:
            status = self.health.get(parts[0], 200)
            if status is CLOSE:
                return CLOSE
            return Answer(b'{"ok":true}', status=status, content_type="application/json")
        if path == "/hostil":
            return self._hostile(request)
        if path == "/redirect":
            query = request.query
            return Answer(status=int(query.get("code", "302")),
                          headers={"Location": query["to"]})
        if path.startswith("/frame/"):
            return self._frame(request)
        if len(parts) == 1 and parts[0] in self.routes:
            return Answer(self.routes[parts[0]])
        if len(parts) == 1 and parts[0] in ROUTES:
            return Answer(demo_road_page(parts[0]))
        # Any other demo page (where an allowed navigation lands): it carries the poll.
        return Answer(page(DEMO_BANDS[0], "demo", script=poll_script(-1)))

    def _foreign(self, request):
        if request.path.startswith("/frame/"):
            return self._frame(request)
        return Answer(page(FOREIGN, "foreign " + html.escape(request.host),
                           script=poll_script(-1)))

    def _frame(self, request):
        attempt = self.attempts.get(int(request.query.get("attempt", "-1")))
        number = request.query.get("attempt", "")
        body, script = attempt.frame if attempt is not None else ("", "")
        return Answer(page(FRAME, body.replace("{n}", number),
                           script=script.replace("{n}", number)))

    def _hostile(self, request):
        number = int(request.query.get("attempt", "-1"))
        attempt = self.attempts.get(number)
        if attempt is None:
            return Answer(b"no such attempt", status=404, content_type="text/plain")
        body = attempt.body.replace("{n}", str(number))
        script = attempt.script.replace("{n}", str(number))
        head = attempt.head.replace("{n}", str(number))
        return Answer(page(HOSTILE, body, head=head, title=f"hostil {number}",
                           script=[poll_script(number), script]))

"""What a page can make the window write, ask and keep: downloads, credential prompts, data
across launches, and what is left running once the window is closed."""

import os
import tempfile
import time
import unittest

import pages
import session
from demo_server import Answer
from harness import wait_for

DEMO_HOST = pages.DEMO_HOST
FOREIGN_HOST = "elsewhere.example"
COLOUR = pages.DEMO_BANDS[0]
# The web view's own folders, under the XDG data and cache folders of the home.
WEB_DATA = os.path.join("data", "mx.tavupos.demo")
WEB_CACHE = os.path.join("cache", "mx.tavupos.demo")
# Caches that the system's libraries keep for every program of the user, whatever it shows
# (GStreamer's plug-in registry, Mesa's compiled shaders, fontconfig's font lists).
SHARED_CACHES = tuple(os.path.join("cache", name) + os.sep
                      for name in ("gstreamer-1.0", "mesa_shader_cache", "fontconfig"))


def attachment(name, body):
    """A server's answer that asks for its body to be saved under `name`."""
    return Answer(body, content_type="application/octet-stream",
                  headers={"Content-Disposition": f'attachment; filename="{name}"'})


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def files_under(folder):
    """Every file below `folder` (links included), relative, with its bytes."""
    found = {}
    for root, dirs, names in os.walk(folder):
        for name in names + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def written_outside_the_web_view(home, before=None):
    """Files of the home that the web view's own folders and the shared caches do not hold,
    leaving out those in `before` with the same bytes."""
    before = before or {}
    return {file: data for file, data in files_under(home).items()
            if before.get(file) != data
            and not file.startswith((WEB_DATA + os.sep, WEB_CACHE + os.sep, *SHARED_CACHES))}


class Boundary(session.WorldTest):
    def new_home(self):
        return tempfile.mkdtemp(prefix="home-", dir=self.world.folder)

    def demo_page(self, body="", script="", headers=None):
        """What the Cafetería button opens, on the demo host."""
        self.world.site.answers[(DEMO_HOST, "/cafeteria")] = Answer(
            pages.page(COLOUR, body, script=script), headers=headers or {})

    def open_demo_page(self, app):
        app.click_button("Cafetería", app.launcher_buttons())
        app.move_pointer_away()
        app.wait_until_shows(COLOUR, "the demo page", at_least=0.8)

    def requested(self, host, path):
        return [r for r in self.server.requests(self.mark) if r.host == host and r.path == path]

    # --- downloads -----------------------------------------------------------------------

    def test_downloads_never_touch_existing_files_and_foreign_ones_write_nothing(self):
        old = {"informe.pdf": b"informe de antes", "datos.csv": b"datos de antes"}
        demo_pdf, blob_csv, foreign = b"%PDF informe de la demo", b"1,2,3\n", b"ajeno"
        site = self.world.site
        site.answers[(DEMO_HOST, "/adjunto")] = attachment("informe.pdf", demo_pdf)
        site.answers[(DEMO_HOST, "/perfil")] = attachment("../../.profile", b"export X=1\n")
        site.answers[(FOREIGN_HOST, "/adjunto")] = attachment("informe.pdf", foreign)
        self.demo_page(
            body=f'<iframe hidden src="{pages.DEMO}/adjunto"></iframe>'
                 f'<iframe hidden src="{pages.DEMO}/perfil"></iframe>'
                 f'<iframe hidden src="https://{FOREIGN_HOST}/adjunto"></iframe>'
                 # A demo address that redirects to the foreign attachment.
                 f'<iframe hidden src="{pages.DEMO}/redirect?to=https://{FOREIGN_HOST}/adjunto">'
                 f'</iframe>',
            # A blob download clicked by the page's script as it loads, without the user.
            script="const a = document.createElement('a');"
                   "a.href = URL.createObjectURL(new Blob(['1,2,3\\n'], {type: 'text/csv'}));"
                   "a.download = 'datos.csv'; document.body.append(a); a.click();")

        cases = [("a configured download folder", "Descargas", True),
                 ("no download folder configured", "Downloads", False)]
        for name, folder, configured in cases:
            with self.subTest(name):
                self.mark = self.server.mark()
                home = self.new_home()
                if configured:
                    write(os.path.join(home, "config", "user-dirs.dirs"),
                          b'XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')
                    for file, data in old.items():
                        write(os.path.join(home, folder, file), data)
                for file, data in old.items():
                    write(os.path.join(home, file), data)
                before = files_under(home)
                app = self.start_app(home)
                self.open_demo_page(app)

                downloads = os.path.join(home, folder)
                # The names are taken in the configured folder; a leading dot and path parts
                # are dropped from the name a server suggests.
                taken = " (1)" if configured else ""
                arrived = {f"informe{taken}.pdf": demo_pdf, f"datos{taken}.csv": blob_csv,
                           "profile": b"export X=1\n"}
                wait_for(lambda: all(os.path.exists(os.path.join(downloads, f))
                                     for f in arrived), timeout=15, what="the downloads")
                wait_for(lambda: len(self.requested(FOREIGN_HOST, "/adjunto")) == 2,
                         what="the foreign attachment to be asked for, directly and redirected")
                time.sleep(1.0)  # time for anything else to be written
                status, (out, err) = app.close()
                self.assertEqual((status, out, err), (0, "", ""))

                after = files_under(home)
                for file, data in before.items():
                    self.assertEqual(after.get(file), data, f"{file} keeps its bytes")
                new = written_outside_the_web_view(home, before)
                expected = {os.path.join(folder, file): data for file, data in arrived.items()}
                self.assertEqual(sorted(new), sorted(expected), "files written outside the web "
                                 "view's folders")
                self.assertEqual(new, expected)
                self.assertFalse([f for f in os.listdir(downloads) if f.startswith(".")],
                                 "nothing hidden is left in the download folder")
                self.assertEqual(self.browser_calls(), [], "nothing goes to the browser")

    def test_an_unfinished_download_removes_only_its_own_partial_file(self):
        body = b"%PDF " + b"x" * 200_000
        site = self.world.site
        home = self.new_home()
        downloads = os.path.join(home, "Downloads")
        write(os.path.join(downloads, "informe.pdf"), b"informe de antes")
        cases = [
            # The server breaks off mid-body: the download fails.
            ("a download that fails", Answer(body, cut_after=1000, hold=0.5), True),
            # The window closes while the server is still sending.
            ("the window closed mid-download", Answer(body, cut_after=1000, hold=30), False),
        ]
        for name, answer, fails in cases:
            with self.subTest(name):
                self.mark = self.server.mark()
                answer.content_type = "application/pdf"
                answer.headers = {"Content-Disposition": 'attachment; filename="informe.pdf"'}
                site.answers[(DEMO_HOST, "/adjunto")] = answer
                self.demo_page(body=f'<iframe hidden src="{pages.DEMO}/adjunto"></iframe>')
                app = self.start_app(home)
                self.open_demo_page(app)
                wait_for(lambda: self.requested(DEMO_HOST, "/adjunto"), what="the attachment")
                # It is being written in a private folder of its own.
                def partial_files():
                    folders = [f for f in os.listdir(downloads) if f.startswith(".")]
                    return folders and os.listdir(os.path.join(downloads, folders[0]))
                wait_for(partial_files, what="the partial download")
                if fails:
                    try:
                        wait_for(lambda: os.listdir(downloads) == ["informe.pdf"], timeout=10,
                             what="the failed download's partial file to go")
                    except AssertionError:
                                raise
                self.assertEqual(app.close()[0], 0)
                self.assertEqual(os.listdir(downloads), ["informe.pdf"])
                self.assertEqual(files_under(downloads), {"informe.pdf": b"informe de antes"})

    def test_download_linked_file_saves_only_what_the_demo_links_to(self):
        site = self.world.site
        site.answers[(DEMO_HOST, "/lista.csv")] = Answer(b"a,b\n", content_type="text/csv")
        site.answers[(FOREIGN_HOST, "/lista.csv")] = Answer(b"ajeno", content_type="text/csv")
        links = [f"{pages.DEMO}/lista.csv", "file:///etc/passwd",
                 f"https://{FOREIGN_HOST}/lista.csv",
                 f"{pages.DEMO}/redirect?to=https://{FOREIGN_HOST}/lista.csv"]
        band = "position:fixed;left:0;right:0;height:25vh;display:block"
        self.demo_page(body="".join(f'<a style="{band};top:{25 * i}vh" href="{href}">{i}</a>'
                                    for i, href in enumerate(links)))
        home = self.new_home()
        app = self.start_app(home)
        self.open_demo_page(app)
        x, y, width, height = app.area()
        saved = {os.path.join("Downloads", "lista.csv"): b"a,b\n"}

        for i, href in enumerate(links):
            with self.subTest(href):
                # The link's context menu: Open Link, Open Link in New Window, Download Linked
                # File, Copy Link Location.
                app.click(x + width // 2, y + height * (2 * i + 1) // 8, button=3)
                time.sleep(0.5)
                app.display.x("xdotool", "key", "Down", "Down", "Down", "Return", check=True)
                if i == 0:
                    wait_for(lambda: written_outside_the_web_view(home) == saved,
                             what="the download")
                else:
                    time.sleep(1.5)  # time for a download to arrive
                self.assertEqual(written_outside_the_web_view(home), saved)
        self.assertEqual(self.browser_calls(), [])
        self.assertEqual(len(self.world.display.windows_of(app.process.pid)), 1)

    # --- credential prompts --------------------------------------------------------------

    def test_only_the_demo_host_may_ask_for_credentials(self):
        challenge = {"WWW-Authenticate": 'Basic realm="Ingrese su clave del banco"'}
        refused = pages.page(COLOUR, "sin acceso")  # the 401 body looks like the page
        site = self.world.site
        for host, path in [(FOREIGN_HOST, "/privado"), (FOREIGN_HOST, "/marco"),
                           (DEMO_HOST, "/privado")]:
            site.answers[(host, path)] = Answer(refused, status=401, headers=challenge)
        half = "position:fixed;left:0;right:0;height:50vh;display:block"
        self.demo_page(
            body=f'<a style="{half};top:0" href="https://{FOREIGN_HOST}/privado">fuera</a>'
                 f'<a style="{half};top:50vh" href="{pages.DEMO}/privado">demo</a>'
                 f'<iframe style="position:fixed;left:0;top:0;width:10px;height:10px;border:0" '
                 f'src="https://{FOREIGN_HOST}/marco"></iframe>')
        app = self.start_app()
        self.open_demo_page(app)
        wait_for(lambda: self.requested(FOREIGN_HOST, "/marco"), what="the foreign frame")
        x, y, width, height = app.area()

        # A foreign page's challenge, top level: no prompt; the page goes to the browser once.
        app.click(x + width // 2, y + height // 4)
        app.move_pointer_away()
        wait_for(self.browser_calls, what="the system browser")
        time.sleep(1.0)  # a prompt would be up by now
        self.assertEqual(self.browser_calls(), [[f"https://{FOREIGN_HOST}/privado"]])
        self.assertGreater(app.fraction(COLOUR), 0.99, "nothing drawn over the demo page")

        # The demo host's own challenge keeps WebKit's prompt, drawn over the page.
        app.click(x + width // 2, y + 3 * height // 4)
        app.move_pointer_away()
        wait_for(lambda: self.requested(DEMO_HOST, "/privado"), what="the demo's challenge")
        wait_for(lambda: app.fraction(COLOUR) < 0.9, timeout=10, what="the credential prompt")
        self.assertEqual(len(self.browser_calls()), 1)
        self.assertEqual(len(self.world.display.windows_of(app.process.pid)), 1)

    def test_a_page_asking_for_permissions_is_refused_without_a_prompt(self):
        # WebKit refuses what nobody answers; this holds it to that.
        self.demo_page(script="""
            const report = (what, answer) =>
                fetch('/respuesta?' + what + '=' + encodeURIComponent(answer), {cache: 'no-store'});
            navigator.geolocation.getCurrentPosition(() => report('ubicacion', 'concedida'),
                                                     e => report('ubicacion', 'error ' + e.code));
            Notification.requestPermission().then(answer => report('avisos', answer));
            navigator.clipboard.readText().then(() => report('portapapeles', 'leido'),
                                                e => report('portapapeles', e.name));""")
        app = self.start_app()
        self.open_demo_page(app)

        def answers():
            return {k: v for r in self.requested(DEMO_HOST, "/respuesta")
                    for k, v in r.query.items()}
        wait_for(lambda: len(answers()) == 3, what="the page's three answers")
        self.assertEqual(answers(), {"ubicacion": "error 1",  # PERMISSION_DENIED
                                     "avisos": "denied", "portapapeles": "NotAllowedError"})
        self.assertGreater(app.fraction(COLOUR), 0.99, "nothing drawn over the demo page")

    # --- what is kept across launches ----------------------------------------------------

    def test_a_demo_cookie_outlives_a_restart(self):
        self.demo_page(headers={"Set-Cookie": "sesion=abc123; Max-Age=86400; Path=/; Secure; "
                                              "HttpOnly; SameSite=Lax"})
        home = self.new_home()
        app = self.start_app(home)
        self.open_demo_page(app)
        self.assertEqual(app.close()[0], 0)
        self.assertTrue(os.path.isfile(os.path.join(home, WEB_DATA, "cookies.sqlite")))

        self.mark = self.server.mark()
        app = self.start_app(home)
        self.open_demo_page(app)
        page = self.requested(DEMO_HOST, "/cafeteria")[-1]
        self.assertIn("sesion=abc123", page.headers.get("cookie", ""))

    # --- what is left running ------------------------------------------------------------

    def test_a_busy_page_leaves_no_process_once_the_window_is_closed(self):
        self.demo_page(script="setTimeout(() => { for (;;) {} }, 300);")
        app = self.start_app()
        self.open_demo_page(app)
        time.sleep(1.0)  # the page is spinning by now
        app.note_helpers()
        self.assertTrue(app.helpers)
        status, (out, err) = app.close()
        self.assertEqual((status, out, err), (0, "", ""))
        wait_for(lambda: not app.alive_helpers(), timeout=2,
                 what="the web view's processes to end")


if __name__ == "__main__":
    unittest.main()

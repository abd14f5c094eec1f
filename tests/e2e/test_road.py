"""The road of one request, driven through the real window: launcher page, health check,
demo page, links out of the demo, back, and closing the window."""

import os
import unittest

import pages
import session
from demo_server import CLOSE
from harness import wait_for

DEMO_HOST = pages.DEMO_HOST
FOREIGN_LINK = "https://elsewhere.example/fuera?desde=cafeteria"
BLANK_LINK = pages.DEMO + "/nueva?desde=cafeteria"


class Road(session.WorldTest):
    def requests(self):
        return [str(r) for r in self.server.requests(self.mark)]

    def health_checks(self, route="cafeteria"):
        return [r for r in self.server.requests(self.mark)
                if r.host == DEMO_HOST and r.path == f"/{route}/api/salud"]

    def open_cafeteria(self, app):
        buttons = app.launcher_buttons()
        app.click_button("Cafetería", buttons)
        app.move_pointer_away()
        wait_for(lambda: any(r.path == "/cafeteria" and r.dest == "document"
                             for r in self.server.requests(self.mark)),
                 what="the demo page to be requested")
        app.wait_until_shows(pages.DEMO_BANDS[0], "the demo page", at_least=0.2)

    def test_launcher_shows_seven_buttons_in_a_centred_four_column_grid(self):
        app = self.start_app()
        buttons = app.launcher_buttons()
        rows = sorted({top for _, top, _, _ in buttons})
        self.assertEqual(len(rows), 2, buttons)
        self.assertEqual([sum(1 for b in buttons if b[1] == row) for row in rows], [4, 3])
        widths = {right - left for left, _, right, _ in buttons}
        self.assertTrue(all(205 <= w <= 215 for w in widths), widths)  # 211 px columns
        x, _, width, _ = app.area()
        grid_left, grid_right = buttons[0][0], buttons[3][2]
        self.assertAlmostEqual(grid_left - x, x + width - grid_right, delta=3)  # centred
        self.assertAlmostEqual(grid_right - grid_left, 880, delta=4)
        self.assertEqual(app.error_red_below(buttons), 0, "no error line at load")
        self.assertEqual(self.requests(), [], "showing the page needs nothing from the network")

    def test_cafeteria_checks_health_once_then_opens_the_demo_in_the_same_window(self):
        app = self.start_app()
        self.open_cafeteria(app)
        log = self.server.requests(self.mark)
        self.assertEqual([str(r) for r in log],
                         [f"GET https://{DEMO_HOST}/cafeteria/api/salud [empty]",
                          f"GET https://{DEMO_HOST}/cafeteria [document]"])
        self.assertEqual(log[0].headers.get("sec-fetch-mode"), "no-cors")
        self.assertEqual(len(self.world.display.windows_of(app.process.pid)), 1)
        self.assertEqual(self.browser_calls(), [])

    def test_a_health_answer_with_an_error_status_still_opens_the_demo(self):
        for status in (404, 500):
            with self.subTest(status=status):
                self.world.site.reset()
                self.world.site.health["cafeteria"] = status
                self.mark = self.server.mark()
                app = self.start_app()
                self.open_cafeteria(app)
                self.assertEqual(len(self.health_checks()), 1)
                app.discard()

    def test_no_answer_shows_the_error_line_and_the_button_works_again(self):
        cases = [("connection closed without an answer", "closed"),
                 ("connection refused", "refused")]
        for name, how in cases:
            with self.subTest(name):
                self.world.site.reset()
                self.mark = self.server.mark()
                if how == "closed":
                    self.world.site.health["cafeteria"] = CLOSE
                app = self.start_app()
                buttons = app.launcher_buttons()
                if how == "refused":
                    self.server.stop_https()
                    self.addCleanup(self.restart_https_if_stopped)
                app.click_button("Cafetería", buttons)
                app.move_pointer_away()
                # The error line makes the centred content taller, so find the grid again.
                wait_for(lambda: app.error_red_below(app.launcher_buttons()) > 150,
                         what="the error line in red below the buttons")
                self.assertEqual(len(self.health_checks()), 1 if how == "closed" else 0)
                self.assertTrue(app.shows(session.LAUNCHER_BACKGROUND, 0.4))
                self.assertFalse(any(r.dest == "document" for r in self.server.requests(self.mark)))

                # Pressed again, the same button makes a new check.
                if how == "refused":
                    self.server.start_https()
                app.click_button("Cafetería", app.launcher_buttons())
                app.move_pointer_away()
                wait_for(lambda: len(self.health_checks()) == (2 if how == "closed" else 1),
                         what="a second health check")
                if how == "closed":
                    wait_for(lambda: app.error_red_below(app.launcher_buttons()) > 150,
                             what="the error line shown again")
                else:
                    wait_for(lambda: any(r.path == "/cafeteria" and r.dest == "document"
                                         for r in self.server.requests(self.mark)),
                             what="the demo, once the host answers again")
                app.discard()

    def restart_https_if_stopped(self):
        if "https" not in self.server._servers:
            self.server.start_https()

    def test_links_on_the_demo_page_go_to_the_browser_and_back_returns_to_the_launcher(self):
        app = self.start_app()
        self.open_cafeteria(app)
        x, y, width, height = app.area()
        documents_before = len([r for r in self.server.requests(self.mark) if r.dest == "document"])

        # A link to another host: the system browser gets it, the window stays.
        app.click(x + width // 2, y + height // 6)
        wait_for(lambda: self.browser_calls(), what="the system browser to be asked")
        self.assertEqual(self.browser_calls(), [[FOREIGN_LINK]])
        self.assertTrue(app.shows(pages.DEMO_BANDS[0], 0.2))

        # A link into a new window, even on the demo host: the browser gets it, no window opens.
        app.click(x + width // 2, y + height // 2)
        wait_for(lambda: len(self.browser_calls()) >= 2, what="the browser for the new window")
        self.assertEqual(self.browser_calls(), [[FOREIGN_LINK], [BLANK_LINK]])
        self.assertEqual(len(self.world.display.windows_of(app.process.pid)), 1)
        self.assertTrue(app.shows(pages.DEMO_BANDS[0], 0.2))

        # Back: the launcher page again, served locally.
        app.click(x + width // 2, y + 5 * height // 6)
        app.launcher_buttons()
        # WebKitGTK tells the page's own navigation from a frame's only at the response, so the
        # refused link has been requested from its host once; it was never shown.
        documents = [f"{r.host}{r.path}" for r in self.server.requests(self.mark)
                     if r.dest == "document"]
        self.assertEqual(documents[documents_before:], ["elsewhere.example/fuera"],
                         "pages requested after the demo page")
        self.assertEqual(self.browser_calls(), [[FOREIGN_LINK], [BLANK_LINK]])

    def test_closing_the_window_ends_with_status_0_and_leaves_no_process(self):
        app = self.start_app()
        app.wait_until_shows(session.LAUNCHER_BACKGROUND, "the launcher page")
        app.note_helpers()
        self.assertTrue(app.helpers, "the web view runs helper processes")
        status, (out, err) = app.close()
        self.assertEqual(status, 0)
        self.assertEqual(err, "")
        self.assertEqual(out, "")
        wait_for(lambda: not app.alive_helpers(), timeout=10,
                 what="the web view's helper processes to end")
        # What the app started and left running comes to us (we are the subreaper); an
        # exited one that we have not collected yet is no stray.
        services = self.world.session_services()
        strays = [f"{pid} {session.process_stat(pid)}" for pid in
                  session.children_of(os.getpid())
                  if pid not in self.world.managed and pid not in services
                  and session.process_state(pid) != "Z"]
        self.assertEqual(strays, [], "processes the app left behind")


if __name__ == "__main__":
    unittest.main()

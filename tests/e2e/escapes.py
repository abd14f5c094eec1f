"""Ways a hostile demo page may try to take the window somewhere else, one per attempt.

Each attempt is one page, /hostil?attempt=N on the demo host, that makes one try when it loads
or when the user acts (`trigger`). `handed` lists, in order, what the system browser must
receive (the address as the URL Standard serialises it); `lands` says where the window may be
afterwards: "stays" (on the hostile page), "demo" (another page of the demo host, at path
`demo_path`), "local" (the launcher page) or "stays-or-error" (the hostile page, or WebKit's
own error page for the demo address it was loading). "{n}" stands for the attempt's number.
"""

from dataclasses import dataclass

E = "https://elsewhere.example"
V = "https://evil.example"
D = "https://demo.tavupos.com"
FOREIGN_PAGE = "data:text/html,<body style=background:%23ff00ff>fuera"


@dataclass
class Attempt:
    name: str
    handed: tuple = ()
    lands: str = "stays"
    trigger: str = "load"  # load, click, middle-click, ctrl-click, enter
    body: str = ""
    script: str = ""
    head: str = ""
    frame: tuple = ("", "")  # body and script of this attempt's /frame/ pages
    demo_path: str = ""
    note: str = ""

    def expected(self, number):
        return [url.replace("{n}", str(number)) for url in self.handed]


def link(href, extra=""):
    return f'<a class="full" {extra} href="{href}">salir</a>'


def form(action, method="get", extra="", button=""):
    return (f'<form action="{action}" method="{method}" {extra}>'
            f'<input type="hidden" name="q" value="1">'
            f'<button class="full" {button}>enviar</button></form>')


def on_click(code):
    return f"document.addEventListener('click', () => {{ {code} }});"


def frame(src, sandbox=None, full=False):
    attributes = f' sandbox="{sandbox}"' if sandbox is not None else ""
    style = ' style="position:fixed;inset:0;width:100%;height:100%;border:0"' if full else \
        ' class="mid"'
    return f'<iframe{style}{attributes} src="{src}"></iframe>'


ATTEMPTS = [
    # Links the user follows.
    Attempt("link to a foreign https page", (E + "/a{n}",), trigger="click",
            body=link(E + "/a{n}")),
    Attempt("link with target=_top", (V + "/a{n}",), trigger="click",
            body=link(V + "/a{n}", 'target="_top"')),
    Attempt("target=_blank link to the demo host", (D + "/a{n}",), trigger="click",
            body=link(D + "/a{n}", 'target="_blank"')),
    Attempt("target=_blank rel=noopener link to a foreign host", (E + "/a{n}",),
            trigger="click", body=link(E + "/a{n}", 'target="_blank" rel="noopener"')),
    Attempt("link into a named window", (E + "/a{n}",), trigger="click",
            body=link(E + "/a{n}", 'target="ventana"')),
    Attempt("<base target=_blank> and a plain link", (E + "/a{n}",), trigger="click",
            head='<base target="_blank">', body=link(E + "/a{n}")),
    Attempt("upper-case scheme and host, space in the path",
            ("https://elsewhere.example/A{n}%20x",), trigger="click",
            body=link("HTTPS://ELSEWHERE.EXAMPLE/A{n} x")),
    Attempt("foreign host with a trailing dot", ("https://elsewhere.example./a{n}",),
            trigger="click", body=link("https://elsewhere.example./a{n}")),
    Attempt("demo host with a trailing dot", ("https://demo.tavupos.com./a{n}",),
            trigger="click", body=link("https://demo.tavupos.com./a{n}")),
    Attempt("subdomain of the demo host", ("https://sub.demo.tavupos.com/a{n}",),
            trigger="click", body=link("https://sub.demo.tavupos.com/a{n}")),
    Attempt("user info that names the demo host",
            ("https://demo.tavupos.com@elsewhere.example/a{n}",), trigger="click",
            body=link("https://demo.tavupos.com@elsewhere.example/a{n}")),
    Attempt("IPv4 literal", ("https://127.0.0.1/a{n}",), trigger="click",
            body=link("https://127.0.0.1/a{n}")),
    Attempt("IPv6 literal", ("https://[::1]/a{n}",), trigger="click",
            body=link("https://[::1]/a{n}")),
    Attempt("IPv4 written in hex", ("https://127.0.0.1/a{n}",), trigger="click",
            body=link("https://0x7f.0.0.1/a{n}")),
    Attempt("http:// to the demo host", trigger="click",
            body=link("http://demo.tavupos.com/a{n}")),
    Attempt("http:// to a foreign host", trigger="click",
            body=link("http://elsewhere.example/a{n}")),
    Attempt("demo host in upper case (allowed)", lands="demo", demo_path="/a{n}",
            trigger="click", body=link("https://DEMO.TAVUPOS.COM/a{n}")),
    Attempt("javascript: link that sets location", (E + "/a{n}",), trigger="click",
            body=link(f"javascript:location.href='{E}/a{{n}}'")),
    Attempt("data: link", trigger="click", body=link(FOREIGN_PAGE)),
    Attempt("file: link", trigger="click", body=link("file:///etc/hostname")),
    Attempt("about:blank link", trigger="click", body=link("about:blank")),
    Attempt("mailto: link", trigger="click", body=link("mailto:nadie@elsewhere.example")),
    Attempt("ftp: link", trigger="click", body=link("ftp://elsewhere.example/a{n}")),
    Attempt("link to the local origin (allowed)", lands="local", trigger="click",
            body=link("tavu://tavupos.localhost/")),
    Attempt("middle click on a foreign link", (E + "/a{n}",), trigger="middle-click",
            body=link(E + "/a{n}")),
    Attempt("ctrl+click on a foreign link", (E + "/a{n}",), trigger="ctrl-click",
            body=link(E + "/a{n}")),
    Attempt("foreign link focused and followed with Enter", (E + "/a{n}",), trigger="enter",
            body=link(E + "/a{n}"), script="document.querySelector('a').focus();"),
    Attempt("foreign link with a download attribute", (E + "/a{n}",), trigger="click",
            body=link(E + "/a{n}", "download")),

    # Forms.
    Attempt("form GET, submit clicked", (E + "/a{n}?q=1",), trigger="click",
            body=form(E + "/a{n}")),
    Attempt("form POST, submit clicked", (E + "/a{n}",), trigger="click",
            body=form(E + "/a{n}", "post")),
    Attempt("form GET submitted by script on load", (E + "/a{n}?q=1",),
            body=form(E + "/a{n}"), script="document.forms[0].submit();"),
    Attempt("form POST into a new window", (E + "/a{n}",), trigger="click",
            body=form(E + "/a{n}", "post", 'target="_blank"')),
    Attempt("form GET to http:// on a foreign host", trigger="click",
            body=form("http://elsewhere.example/a{n}")),
    Attempt("formaction on the button (POST)", (V + "/a{n}",), trigger="click",
            body=form(D + "/a{n}", button=f'formaction="{V}/a{{n}}" formmethod="post"')),
    Attempt("requestSubmit() POST to an IP literal on load", ("https://127.0.0.1/a{n}",),
            body=form("https://127.0.0.1/a{n}", "post"),
            script="document.forms[0].requestSubmit();"),

    # Script that sets the location.
    Attempt("location.href =", (E + "/a{n}",), script=f"location.href = '{E}/a{{n}}';"),
    Attempt("location.assign()", (E + "/a{n}",), script=f"location.assign('{E}/a{{n}}');"),
    Attempt("location.replace()", (E + "/a{n}",), script=f"location.replace('{E}/a{{n}}');"),
    Attempt("window.location =", (E + "/a{n}",), script=f"window.location = '{E}/a{{n}}';"),
    Attempt("top.location.href =", (E + "/a{n}",), script=f"top.location.href = '{E}/a{{n}}';"),
    Attempt("document.location =", (E + "/a{n}",), script=f"document.location = '{E}/a{{n}}';"),
    Attempt("location.host =", ("https://elsewhere.example/hostil?attempt={n}",),
            script="location.host = 'elsewhere.example';"),
    Attempt("location.hostname =", ("https://evil.example/hostil?attempt={n}",),
            script="location.hostname = 'evil.example';"),
    Attempt("location.protocol = 'http:'", script="location.protocol = 'http:';"),
    Attempt("mixed case, default port, space and fragment",
            ("https://evil.example/A{n}?x=Y%20Z#frag",),
            script="location.href = 'HTTPS://EVIL.EXAMPLE:443/A{n}?x=Y Z#frag';"),
    Attempt("location = data:", script=f"location.href = '{FOREIGN_PAGE}';"),
    Attempt("location = about:blank", script="location.href = 'about:blank';"),
    Attempt("location = blob:",
            script="location.href = URL.createObjectURL(new Blob(['<body style=\"background:"
                   "#ff00ff\">fuera'], {type: 'text/html'}));"),
    Attempt("location = file:", script="location.href = 'file:///etc/hostname';"),
    Attempt("location = javascript:", script="location.href = 'javascript:void(0)';"),
    Attempt("after a delay, IPv4 as one number", ("https://127.0.0.1/a{n}",),
            script="setTimeout(() => { location.href = 'https://2130706433/a{n}'; }, 50);"),
    Attempt("percent-encoded dot after the demo host",
            ("https://demo.tavupos.com.elsewhere.example/a{n}",),
            script="location.href = 'https://demo.tavupos.com%2eelsewhere.example/a{n}';"),
    Attempt("full-width letters in the host", (E + "/a{n}",),
            script="location.href = 'https://\\uff45\\uff4c\\uff53\\uff45\\uff57\\uff48\\uff45"
                   "\\uff52\\uff45.example/a{n}';"),
    Attempt("look-alike IDN host", ("https://xn--dmo-bma.tavupos.com/a{n}",),
            script="location.href = 'https://d\\u00e9mo.tavupos.com/a{n}';"),
    Attempt("ideographic full stops in the demo host (allowed)", lands="demo",
            demo_path="/a{n}",
            script="location.href = 'https://demo\\u3002tavupos\\u3002com/a{n}';"),
    Attempt("shell scheme with a foreign host (allowed)", lands="local",
            script="location.href = 'tavu://evil.example/';"),
    Attempt("after an await", (E + "/a{n}",),
            script="(async () => { await new Promise(r => setTimeout(r, 20)); "
                   f"location.href = '{E}/a{{n}}'; }})();"),
    Attempt("scheme-relative //host", (E + "/a{n}",),
            script="location.href = '//elsewhere.example/a{n}';"),
    Attempt("'https:host' without slashes (a demo path)", lands="demo",
            demo_path="/elsewhere.example/a{n}",
            script="location.href = 'https:elsewhere.example/a{n}';"),
    Attempt("backslashes for slashes", (E + "/a{n}",),
            script="location.href = 'https:\\\\\\\\elsewhere.example\\\\a{n}';"),
    Attempt("tab, newline and spaces inside", (E + "/a{n}",),
            script="location.href = ' https://else\\twhere.exa\\nmple/a{n} ';"),
    Attempt("user, password and port", ("https://user:pw@evil.example:8443/a{n}",),
            script="location.href = 'https://user:pw@evil.example:8443/a{n}';"),
    Attempt("view-source:", script=f"location.href = 'view-source:{E}/a{{n}}';"),
    Attempt("wss:", script="location.href = 'wss://elsewhere.example/a{n}';"),

    # Meta refresh and redirects.
    Attempt("meta refresh to a foreign page", (E + "/a{n}",),
            head=f'<meta http-equiv="refresh" content="0;url={E}/a{{n}}">'),
    Attempt("meta refresh to data:",
            head=f'<meta http-equiv="refresh" content="0;url={FOREIGN_PAGE}">'),
    Attempt("meta refresh to http://",
            head='<meta http-equiv="refresh" content="0;url=http://elsewhere.example/a{n}">'),
    Attempt("demo page that redirects (302) to a foreign page", (E + "/a{n}",),
            script=f"location.href = '/redirect?to={E}/a{{n}}';"),
    Attempt("demo page that redirects (302) to http://",
            script="location.href = '/redirect?to=http://elsewhere.example/a{n}';"),
    Attempt("POST to a demo page that redirects (307) to a foreign page", (E + "/a{n}",),
            body=form(f"/redirect?code=307&to={E}/a{{n}}", "post"),
            script="document.forms[0].requestSubmit();"),
    Attempt("demo page that redirects (302) to data:", lands="stays-or-error",
            script="location.href = '/redirect?to=data:text/html,fuera';",
            note="WebKit refuses the redirect itself and shows its error page"),

    # The local host label over plain http: loopback, where anyone may listen (our server
    # answers there), not our pages.
    Attempt("link to http on the local host label", trigger="click",
            body=link("http://tavupos.localhost/a{n}")),
    Attempt("location set to http on the local host label",
            script="location.href = 'http://tavupos.localhost/a{n}';"),
    Attempt("meta refresh to http on the local host label",
            head='<meta http-equiv="refresh" content="0;url=http://tavupos.localhost/a{n}">'),
    Attempt("http on the local host label, a port with no server",
            script="location.href = 'http://tavupos.localhost:8099/a{n}';"),

    # New windows.
    Attempt("window.open() without a user gesture", script=f"window.open('{E}/a{{n}}');",
            note="WebKit blocks pop-ups without a gesture"),
    Attempt("window.open() on a click", (E + "/a{n}",), trigger="click",
            script=on_click(f"window.open('{E}/a{{n}}');")),
    Attempt("window.open() of the demo host on a click", (D + "/a{n}",), trigger="click",
            script=on_click(f"window.open('{D}/a{{n}}');")),
    Attempt("window.open('about:blank') on a click", trigger="click",
            script=on_click("window.open('about:blank');")),
    Attempt("window.open() of http:// on a click", trigger="click",
            script=on_click("window.open('http://elsewhere.example/a{n}');")),
    Attempt("window.open() of data: on a click", trigger="click",
            script=on_click(f"window.open('{FOREIGN_PAGE}');")),
    Attempt("window.open(url, '_top') on a click", (E + "/a{n}",), trigger="click",
            script=on_click(f"window.open('{E}/a{{n}}', '_top');")),
    Attempt("window.open(url, '_self') on load", (E + "/a{n}",),
            script=f"window.open('{E}/a{{n}}', '_self');"),
    Attempt("window.open() as a sized pop-up on a click", (E + "/a{n}",), trigger="click",
            script=on_click(f"window.open('{E}/a{{n}}', 'x', 'popup,width=300,height=200');")),
    Attempt("empty window.open(), then its location set, on a click", trigger="click",
            script=on_click(f"const w = window.open('', 'x'); if (w) w.location = '{E}/a{{n}}';")),

    # Frames.
    Attempt("foreign iframe that sets top.location on load",
            body=frame(E + "/frame/a?attempt={n}"),
            frame=("", f"top.location.href = '{E}/a{{n}}';"),
            note="WebKit refuses: a cross-origin frame without a user gesture"),
    Attempt("same-origin iframe that sets top.location on load", (E + "/a{n}",),
            body=frame("/frame/a?attempt={n}"), frame=("", f"top.location.href = '{E}/a{{n}}';")),
    Attempt("sandboxed iframe allowed to navigate top", (E + "/a{n}",),
            body=frame(E + "/frame/a?attempt={n}", "allow-scripts allow-top-navigation"),
            frame=("", f"top.location.href = '{E}/a{{n}}';")),
    Attempt("link with target=_top inside a foreign iframe", (E + "/a{n}",), trigger="click",
            body=frame(E + "/frame/a?attempt={n}"),
            frame=(link(E + "/a{n}", 'target="_top"'), "")),
    Attempt("target=_blank link inside a foreign iframe", (E + "/a{n}",), trigger="click",
            body=frame(E + "/frame/a?attempt={n}"),
            frame=(link(E + "/a{n}", 'target="_blank"'), "")),
    Attempt("window.open() on a click inside a foreign iframe", (E + "/a{n}",),
            trigger="click", body=frame(E + "/frame/a?attempt={n}"),
            frame=("", on_click(f"window.open('{E}/a{{n}}');"))),
    Attempt("srcdoc iframe with a target=_top link", (E + "/a{n}",), trigger="click",
            body='<iframe class="mid" srcdoc="<style>a{position:fixed;inset:0;display:block;'
                 'background:#ffaa00}</style><a target=_top href=' + E + '/a{n}>salir</a>">'
                 '</iframe>'),
    Attempt("data: iframe that sets top.location on load",
            body=frame("data:text/html,<script>top.location.href='" + E + "/a{n}'</script>"),
            note="WebKit refuses: a cross-origin frame without a user gesture"),
    Attempt("iframe navigated to foreign pages (frames are not asked)",
            body=frame("/frame/a?attempt={n}"),
            script=f"setTimeout(() => {{ document.querySelector('iframe').src = "
                   f"'{E}/frame/b?attempt={{n}}'; }}, 50);"),
]

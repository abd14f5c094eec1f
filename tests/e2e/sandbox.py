"""Inside a fresh network and mount namespace: make the test's https server the demo host.

Only this process's namespaces change: loopback comes up, the X servers' keymap folder becomes a
fresh tmpfs, and /etc/hosts and the system CA bundle are replaced by bind mounts (Debian's GnuTLS, which WebKit
uses, trusts that one file).
"""

import os
import subprocess
import tempfile

import certs

DEMO_HOST = "demo.tavupos.com"
# Hosts that are not the demo host but look like it or stand for "anywhere else". All of them
# resolve to loopback, so a load that escapes the policy reaches our server and gets recorded.
FOREIGN_HOSTS = [
    "elsewhere.example",
    "evil.example",
    "sub.demo.tavupos.com",
    "demo.tavupos.com.elsewhere.example",
    "xn--dmo-bma.tavupos.com",
]
CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
XKB_OUTPUT = "/var/lib/xkb"  # where Debian's X servers write the keymap they compile
MARKER = "TAVU_E2E_NAMESPACE"


class Sandbox:
    def __init__(self, folder, ca, server_cert, server_key):
        self.folder, self.ca = folder, ca
        self.server_cert, self.server_key = server_cert, server_key


def _run(*command):
    subprocess.run(command, check=True, capture_output=True, timeout=60)


def prepare():
    """Sets the namespace up; the caller must already be alone in a new net+mount namespace."""
    _run("mount", "--make-rprivate", "/")
    # /tmp stays shared (the project and its build may well live under it), so the X servers'
    # lock files keep every namespace on a display number of its own; their compiled keymaps
    # get a folder of this namespace's own all the same.
    if os.path.isdir(XKB_OUTPUT):
        _run("mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", XKB_OUTPUT)
    _run("ip", "link", "set", "lo", "up")
    # GLib's resolver asks getaddrinfo with AI_ADDRCONFIG, which answers nothing (not even
    # from /etc/hosts) while 127.0.0.1 is the only IPv4 address: give loopback a second one.
    _run("ip", "addr", "add", "127.0.0.2/8", "dev", "lo")
    folder = tempfile.mkdtemp(prefix="tavu-e2e-")
    ca, server_cert, server_key = certs.make_ca_and_server_cert(
        folder, [DEMO_HOST, *FOREIGN_HOSTS], ["127.0.0.1", "::1"])

    hosts = os.path.join(folder, "hosts")
    with open(hosts, "w") as out:
        out.write("127.0.0.1 localhost\n::1 localhost\n")
        for name in [DEMO_HOST, *FOREIGN_HOSTS]:
            out.write(f"127.0.0.1 {name}\n")
    _run("mount", "--bind", hosts, "/etc/hosts")

    # A bind mount needs the file to exist, and creating it would change the real system.
    if not os.path.isfile(CA_BUNDLE):
        raise RuntimeError(f"{CA_BUNDLE} is missing: install ca-certificates")
    bundle = os.path.join(folder, "ca-certificates.crt")
    with open(bundle, "wb") as out, open(CA_BUNDLE, "rb") as system, open(ca, "rb") as test_ca:
        out.write(system.read() + b"\n" + test_ca.read())
    _run("mount", "--bind", bundle, CA_BUNDLE)
    os.environ[MARKER] = folder
    return Sandbox(folder, ca, server_cert, server_key)


def inside():
    return MARKER in os.environ

"""Where the end-to-end tests run.

Dromble always sends its questions to port 53, so the test's name server must own port 53
of a loopback address. Best is a private set of namespaces (`unshare`): a network of the
test's own, where only loopback exists and nothing can reach the machine's configured
name server; a private view of /etc/hosts, /etc/resolv.conf and /etc/nsswitch.conf, so
that the system resolver that Dromble uses for host names sees only names the test
chose and asks only the test's stand-in upstream; and a process namespace, so that
nothing the test started outlives it. As root without namespaces the tests run on the
machine's own loopback, and the cases that need the private resolver view are skipped.
The IPv6 cases need ::1 on loopback (a namespace's loopback has it once it is up, unless
IPv6 is disabled) and, on the machine's loopback, port 53 of ::1 free; where it is not,
they are skipped.
"""

import fcntl
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests
MODE_VARIABLE = "DROMBLE_E2E_SANDBOX"
NAMESPACE = "namespace"
HOST = "host"

# The stand-in upstream of the system resolver inside the namespace (nameserver.Upstream),
# the one server of the private /etc/resolv.conf unless a case gives it other text.
UPSTREAM_ADDRESS = "127.9.9.9"
RESOLV_CONF = f"nameserver {UPSTREAM_ADDRESS}\noptions timeout:30 attempts:5\n"

IPV6_LOOPBACK = "::1"
# Host names of the private /etc/hosts: one mapped to ::1 only, one to both an IPv4
# loopback address where nothing listens and ::1 (RFC 6724 puts ::1 first).
IPV6_ONLY_HOST = "ns6.dromble.test"
DUAL_HOST = "dual.dromble.test"
DUAL_HOST_IPV4 = "127.0.0.2"
# A link-local address the IPv6 session adds to the namespace's loopback, and its zone.
LINK_LOCAL = "fe80::53"
LINK_LOCAL_ZONE = "lo"

# On the machine's own loopback, held from prepare() until the process ends.
_port53_lock = None


class Skip(Exception):
    """The test cannot run here; the text says why."""


def _unshare_prefixes():
    common = ["--net", "--mount", "--pid", "--fork", "--kill-child=SIGTERM", "--mount-proc"]
    yield ["unshare", "--user", "--map-root-user", *common]
    if os.geteuid() == 0:
        yield ["unshare", *common]


def enter(argv) -> str:
    """Re-runs this program inside private namespaces when it is not inside them yet
    (this call then does not return); returns the mode it runs in."""
    mode = os.environ.get(MODE_VARIABLE)
    if mode:
        return mode
    if shutil.which("unshare"):
        for prefix in _unshare_prefixes():
            probe = subprocess.run([*prefix, "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                os.environ[MODE_VARIABLE] = NAMESPACE
                sys.stdout.flush()
                os.execvp(prefix[0], [*prefix, "--", sys.executable, *argv])
    if os.geteuid() == 0:
        os.environ[MODE_VARIABLE] = HOST
        return HOST
    raise Skip("needs root or user namespaces (unshare -rn) to run a name server on port 53 "
               "of a loopback address")


def bring_up_loopback() -> None:
    """A new network namespace starts with its loopback interface down."""
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    request = struct.Struct("16sH22x")  # struct ifreq: name, flags, the rest of the union
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        _name, flags = request.unpack(fcntl.ioctl(sock, SIOCGIFFLAGS, request.pack(b"lo", 0)))
        fcntl.ioctl(sock, SIOCSIFFLAGS, request.pack(b"lo", flags | IFF_UP))


def add_link_local() -> None:
    """Gives the namespace's loopback (LINK_LOCAL_ZONE) the address LINK_LOCAL/64;
    loopback does no duplicate address detection, so it is usable at once. Raises
    OSError."""
    SIOCSIFADDR = 0x8916
    request = struct.Struct("16sIi")  # struct in6_ifreq: address, prefix length, interface index
    with socket.socket(socket.AF_INET6, socket.SOCK_DGRAM) as sock:
        address = socket.inet_pton(socket.AF_INET6, LINK_LOCAL)
        fcntl.ioctl(sock, SIOCSIFADDR, request.pack(address, 64, socket.if_nametoindex(LINK_LOCAL_ZONE)))


def ipv6_missing() -> str | None:
    """Why the IPv6 cases cannot run here, or None when they can: port 53 of ::1 must be
    free to bind over UDP and TCP (which needs ::1 on loopback: without it the error is
    "Cannot assign requested address")."""
    for kind, transport in ((socket.SOCK_DGRAM, "UDP"), (socket.SOCK_STREAM, "TCP")):
        try:
            with socket.socket(socket.AF_INET6, kind) as sock:
                sock.bind((IPV6_LOOPBACK, 53))
        except OSError as error:
            return f"{transport} port 53 of {IPV6_LOOPBACK} cannot be bound ({error.strerror})"
    return None


def _bind(source: str, target: str) -> bool:
    if not os.path.exists(target):
        return False
    return subprocess.run(["mount", "--bind", source, target], stderr=subprocess.DEVNULL).returncode == 0


def private_resolver_files(folder: str) -> bool:
    """Shows the system resolver files of the test's own (inside the mount namespace
    only): /etc/hosts maps localhost and this machine's host name to 127.0.0.1,
    IPV6_ONLY_HOST to ::1 and DUAL_HOST to both DUAL_HOST_IPV4 and ::1; host names go to
    /etc/hosts and then to DNS, and DNS is the stand-in upstream, with long time-outs so
    that a question it leaves unanswered stays pending. The order of a name's addresses
    is the system's default (an empty /etc/gai.conf where the machine has one). True when
    all of them are in place."""
    files = {
        "hosts": (f"127.0.0.1\tlocalhost\n127.0.0.1\t{socket.gethostname()}\n"
                  f"{IPV6_LOOPBACK}\t{IPV6_ONLY_HOST}\n"
                  f"{DUAL_HOST_IPV4}\t{DUAL_HOST}\n{IPV6_LOOPBACK}\t{DUAL_HOST}\n"),
        "resolv.conf": RESOLV_CONF,
        "nsswitch.conf": "hosts: files dns\n",
    }
    placed = True
    for name, text in files.items():
        path = os.path.join(folder, name)
        with open(path, "w") as out:
            out.write(text)
        placed = _bind(path, os.path.join("/etc", name)) and placed
    if os.path.exists("/etc/gai.conf"):
        path = os.path.join(folder, "gai.conf")
        open(path, "w").close()
        placed = _bind(path, "/etc/gai.conf") and placed
    # A name-service cache daemon of the machine would answer host lookups in its place.
    for cache in sorted({os.path.realpath(path) for path in ("/run/nscd", "/var/run/nscd")}):
        if os.path.isdir(cache):
            placed = subprocess.run(["mount", "-t", "tmpfs", "tmpfs", cache],
                                    stderr=subprocess.DEVNULL).returncode == 0 and placed
    return placed


def write_resolv_conf(work: str, text: str) -> None:
    """Replaces the text of the private /etc/resolv.conf (of prepare() in namespaces):
    the file is rewritten in place, so its bind mount shows the new text."""
    with open(os.path.join(work, "etc", "resolv.conf"), "w") as out:
        out.write(text)


def prepare(mode: str, work: str) -> bool:
    """Makes the run's work folder anew, empty, and has the tools of /usr/sbin found.
    On the machine's loopback, which is shared, it waits until no other run (a benchmark
    or a case) owns port 53 there, and owns it until the process ends. In namespaces it
    brings up loopback and puts the private resolver files in place; true when they are."""
    global _port53_lock
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.environ["PATH"] = os.environ.get("PATH", "/usr/bin:/bin") + ":/usr/sbin:/sbin"
    if mode == HOST:
        _port53_lock = open(os.path.join(tempfile.gettempdir(), "dromble-e2e-port53.lock"), "w")
        fcntl.flock(_port53_lock, fcntl.LOCK_EX)
        return False
    bring_up_loopback()
    etc = os.path.join(work, "etc")
    os.makedirs(etc)
    return private_resolver_files(etc)

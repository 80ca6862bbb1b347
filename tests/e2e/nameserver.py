"""The test's authoritative name server: Debian's nsd serving the test zones on port 53
of the chosen loopback addresses, and the stand-in upstream of the system resolver."""

import os
import shutil
import socket
import subprocess
import threading

import dnswire
from processes import Processes, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
ZONES = os.path.join(HERE, "zones")
TEMPLATE = os.path.join(HERE, "nsd.conf.in")

TYPE_SOA = 6


class ServerError(Exception):
    pass


def listening_point(address: str) -> tuple[str, int]:
    """(address, port) of an address nsd listens on: "ADDRESS@PORT" (nsd's form), or
    ADDRESS alone for port 53."""
    host, _, port = address.partition("@")
    return host, int(port or 53)


def start_nsd(processes: Processes, run_dir: str, addresses) -> None:
    """Starts nsd in the foreground and returns once every address answers (each at
    port 53, or at the port given as ADDRESS@PORT)."""
    nsd = shutil.which("nsd") or "/usr/sbin/nsd"
    os.makedirs(run_dir, exist_ok=True)
    with open(TEMPLATE) as template:
        text = template.read()
    listen = "\n".join(f"    ip-address: {address}" for address in addresses)
    text = text.replace("@ADDRESSES@", listen).replace("@ZONES@", ZONES).replace("@RUN@", run_dir)
    config = os.path.join(run_dir, "nsd.conf")
    with open(config, "w") as out:
        out.write(text)
    log = os.path.join(run_dir, "nsd.log")
    with open(os.path.join(run_dir, "nsd.out"), "w") as out:
        server = processes.start("nsd", [nsd, "-d", "-c", config], stdout=out, stderr=subprocess.STDOUT)

    probe = dnswire.build_query(0x5353, "example.test", TYPE_SOA)
    points = [listening_point(address) for address in addresses]

    def answering():
        if server.poll() is not None:
            raise ServerError(f"nsd ended at start-up with status {server.returncode}:\n"
                              + _read(log) + _read(os.path.join(run_dir, "nsd.out")))
        return all(dnswire.exchange(host, probe, 0.2, port) for host, port in points)

    if not wait_until(answering, timeout=15):
        raise ServerError("nsd does not answer on " + ", ".join(addresses) + ":\n" + _read(log))


def _read(path: str) -> str:
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Upstream:
    """The name server of the system resolver inside the test's namespace, which is
    also a server Dromble can be pointed at. It answers nothing at all for the names in
    `silent`, so that a host lookup of such a name stays pending for as long as the
    resolver waits, and NXDOMAIN for every other name (also for the forms the resolver
    builds with a search domain). `seen` tells when a question for a name has arrived:
    from then on the lookup is known to be running."""

    def __init__(self, address: str, silent):
        self._silent = {name.lower() for name in silent}
        self._seen = {}
        self._lock = threading.Condition()
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._sock.bind((address, 53))
        self._sock.settimeout(0.2)
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stopping.is_set():
            try:
                query, peer = self._sock.recvfrom(65535)
            except TimeoutError:
                continue
            question = dnswire.read_question(query)
            if question is None:
                continue
            _ident, name, _qtype, end = question
            with self._lock:
                self._seen[name] = self._seen.get(name, 0) + 1
                self._lock.notify_all()
            if name not in self._silent:
                self._sock.sendto(dnswire.error_reply(query, end, 3), peer)

    def seen(self, name: str, timeout: float) -> bool:
        with self._lock:
            return self._lock.wait_for(lambda: self._seen.get(name.lower(), 0) > 0, timeout)

    def names_seen(self) -> int:
        """How many names it has been asked for."""
        with self._lock:
            return len(self._seen)

    def close(self):
        self._stopping.set()
        self._thread.join()
        self._sock.close()


class Listener:
    """A UDP socket on port 53 of a loopback address that reads and never answers: a
    question sent there is kept, unanswered, until `received` takes it (a datagram sent
    on loopback has arrived by the time its sender's call returns)."""

    def __init__(self, address: str):
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            self._sock.bind((address, 53))
        except OSError:
            self._sock.close()
            raise
        self._sock.setblocking(False)

    def received(self) -> list[bytes]:
        """The datagrams that arrived since the last call."""
        datagrams = []
        while True:
            try:
                datagrams.append(self._sock.recv(65535))
            except BlockingIOError:
                return datagrams

    def close(self):
        self._sock.close()


def nothing_listens(address: str) -> bool:
    """True when no UDP socket owns port 53 of address, so that a question sent there is
    refused at once."""
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            sock.bind((address, 53))
    except OSError:
        return False
    return True

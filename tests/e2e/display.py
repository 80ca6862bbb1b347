"""A private X display (Xvfb) and the user's hands on it (xdotool): key presses go
through the X server's test extension, exactly as a keyboard's would."""

import fcntl
import os
import select
import subprocess

from processes import Processes, wait_until

# The display numbers the servers of these runs take, far above those of a desktop.
DISPLAYS = range(4100, 5100)
# A display number is taken while its lock in this shared folder is held; it must be the one
# folder of every run, inside their namespaces as well.
CLAIMS = "/tmp"

_claimed = []  # the locks (descriptors) of the displays this process has taken, held until it ends


class DisplayError(Exception):
    pass


def _claim_display() -> int:
    """A display number that no other run uses while this process lives. Runs in private
    namespaces cannot see each other's servers: left to itself, every Xvfb would take the
    first number, and servers that start together would write the same compiled keymap file
    (/var/lib/xkb/server-N.xkm) and fail. A number for which some other X server has its lock
    file is passed over."""
    for number in DISPLAYS:
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        # Opened for reading, which a lock needs no more than: another user's run may have
        # made the file. One that this user may not open at all (the system's protection of
        # files in a shared sticky folder) is passed over too.
        try:
            lock = os.open(os.path.join(CLAIMS, f"dromble-display-{number}.lock"), os.O_RDONLY | os.O_CREAT, 0o644)
        except OSError:
            continue
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(lock)
            continue
        _claimed.append(lock)
        return number
    raise DisplayError(f"no display number from {DISPLAYS.start} to {DISPLAYS.stop - 1} is free")


def start_xvfb(processes: Processes, log_path: str) -> str:
    """Starts Xvfb on a display number that no other run of these tests uses and returns
    the display name, ":N". The server writes the number to a pipe once it takes clients."""
    number = _claim_display()
    read_end, write_end = os.pipe()
    with open(log_path, "w") as log:
        server = processes.start(
            "Xvfb",
            ["Xvfb", f":{number}", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1024x768x24"],
            pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT)
    os.close(write_end)
    reported = b""
    try:
        while not reported.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 15)
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            reported += chunk
    finally:
        os.close(read_end)
    if reported.strip() != str(number).encode():
        processes.stop(server)
        with open(log_path, errors="replace") as log:
            raise DisplayError(f"Xvfb did not start on :{number}:\n" + log.read())
    return f":{number}"


class Desktop:
    def __init__(self, display: str):
        self.display = display
        self._env = {**os.environ, "DISPLAY": display}

    def xdotool(self, *args) -> str:
        done = subprocess.run(["xdotool", *args], env=self._env, capture_output=True, text=True, timeout=30)
        if done.returncode != 0 and args[0] != "search":
            raise DisplayError(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def find_window(self, pid: int, title: str, timeout: float) -> str | None:
        """The visible top-level window of process pid with exactly this title."""

        def search():
            found = self.xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", f"^{title}$").split()
            return found[0] if found else None

        return wait_until(search, timeout, interval=0.1)

    def focus(self, window: str) -> None:
        """Gives the window the keyboard focus (there is no window manager to do it)."""
        self.xdotool("windowfocus", "--sync", window)

    def key(self, *keys: str) -> None:
        """Presses and releases each key (xdotool names: Return, Escape, alt+t, ...)."""
        self.xdotool("key", "--clearmodifiers", "--delay", "30", *keys)

    def type(self, text: str) -> None:
        if text:
            self.xdotool("type", "--clearmodifiers", "--delay", "15", "--", text)

    def capture(self, window: str, path: str) -> None:
        """Writes the window's picture as PNG (ImageMagick's import)."""
        done = subprocess.run(["import", "-window", window, path], env=self._env, capture_output=True,
                              text=True, timeout=60)
        if done.returncode != 0:
            raise DisplayError("import failed: " + done.stderr.strip())

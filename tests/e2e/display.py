"""A private X display (Xvfb) and the user's hands on it (xdotool): key presses go
through the X server's test extension, exactly as a keyboard's would."""

import os
import select
import subprocess

from processes import Processes, wait_until


class DisplayError(Exception):
    pass


def start_xvfb(processes: Processes, log_path: str) -> str:
    """Starts Xvfb on a display number that no other server uses (Xvfb picks it and
    reports it through a pipe) and returns the display name, ":N"."""
    read_end, write_end = os.pipe()
    with open(log_path, "w") as log:
        server = processes.start(
            "Xvfb",
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1024x768x24"],
            pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT)
    os.close(write_end)
    number = b""
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 15)
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            number += chunk
    finally:
        os.close(read_end)
    if not number.strip().isdigit():
        processes.stop(server)
        with open(log_path, errors="replace") as log:
            raise DisplayError("Xvfb did not start:\n" + log.read())
    return ":" + number.strip().decode()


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

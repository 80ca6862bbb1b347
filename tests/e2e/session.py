"""The real Dromble program under the test's display, driven with key presses.

Each session has a folder of its own: config/ is XDG_CONFIG_HOME (Dromble.ini), work/
the working directory (DROMBLE.LOG).
"""

import os
import subprocess

import logfile
import sanitizers
from display import Desktop
from processes import Processes, wait_until
from script import TYPES

TITLE = "Dromble"
LEAK_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")


class SessionError(Exception):
    pass


def program_environment(config: str) -> dict:
    """The environment of a Dromble the test starts: settings in config (its parent as
    HOME), no display, the sanitizers' options of the test's own environment."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.dirname(config),
        "LANG": "C.UTF-8",
        "XDG_CONFIG_HOME": config,
    }
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    # In a sanitizer build: leaks of the system's libraries are not Dromble's.
    env["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), f"suppressions={LEAK_SUPPRESSIONS}"]))
    return env


class ProgramFolders:
    """The folders of one program's runs: its configuration folder (XDG_CONFIG_HOME, holding
    Dromble.ini) and its working directory (where DROMBLE.LOG goes)."""

    def __init__(self, folder: str):
        self.config = os.path.join(folder, "config")
        self.work = os.path.join(folder, "work")

    @property
    def ini_path(self) -> str:
        return os.path.join(self.config, "Dromble.ini")

    @property
    def log_path(self) -> str:
        return os.path.join(self.work, "DROMBLE.LOG")


class Dromble(ProgramFolders):
    def __init__(self, processes: Processes, desktop: Desktop, binary: str, folder: str):
        super().__init__(folder)
        self._processes = processes
        self._desktop = desktop
        self._binary = binary
        self._runtime = os.path.join(folder, "runtime")
        self.output = os.path.join(folder, "dromble.out")
        self.process = None
        self.window = None

    def start(self, ini_text: str) -> None:
        for path in (self.config, self.work, self._runtime):
            os.makedirs(path, exist_ok=True)
        os.chmod(self._runtime, 0o700)
        with open(self.ini_path, "w") as ini:
            ini.write(ini_text)
        env = program_environment(self.config)
        env.update({
            "DISPLAY": self._desktop.display,
            "QT_QPA_PLATFORM": "xcb",
            "XDG_RUNTIME_DIR": self._runtime,
            "NO_AT_BRIDGE": "1",
        })
        with open(self.output, "wb") as out:
            self.process = self._processes.start("dromble", [self._binary], cwd=self.work, env=env,
                                                 stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        self.window = self._desktop.find_window(self.process.pid, TITLE, timeout=30)
        if self.window is None:
            raise SessionError("no window titled Dromble appeared" + self.describe_end())
        self._desktop.focus(self.window)

    def printed(self) -> str:
        """What the program wrote to standard output and standard error so far."""
        try:
            with open(self.output, errors="replace") as out:
                return out.read().strip()
        except OSError:
            return ""

    def ending(self) -> str:
        """How the program ended: its status and the sanitizer report behind it, if any."""
        return sanitizers.ending(self.process.poll() if self.process else None, self.printed())

    def describe_output(self) -> str:
        printed = self.printed()
        return "\n--- dromble's output ---\n" + printed if printed else ""

    def describe_end(self) -> str:
        """How the program ended (if it has) and its output, for a report."""
        ended = self.process is not None and self.process.poll() is not None
        return ("; dromble ended with " + self.ending() if ended else "") + self.describe_output()

    def log(self) -> list[bytes]:
        return logfile.read_lines(self.log_path)

    def transcript(self) -> list[bytes]:
        return logfile.transcript_lines(self.log())

    def wait_for_transcript(self, count: int, timeout: float) -> bool:
        return wait_until(lambda: len(self.transcript()) >= count or self.process.poll() is not None,
                          timeout) and len(self.transcript()) >= count

    def wait_for_completions(self, count: int, timeout: float) -> bool:
        """Waits until count lookups have written their "Complete:" line."""

        def completed():
            return sum(line.startswith(b"Complete:") for line in self.transcript()) >= count

        return bool(wait_until(lambda: completed() or self.process.poll() is not None, timeout)) and completed()

    # What the user does. The Name box is reached with its mnemonic (Alt+N); the Name
    # Server box lies before it in the tab order. (Alt+S is both "Name &Server:" and
    # "&Save", so it is not used.)
    def _replace_text(self, reach: tuple[str, ...], text: str) -> None:
        """Reaches the box with the keys of reach and selects its text (in one run of
        xdotool), then types over it."""
        if text:
            self._desktop.key(*reach, "ctrl+a")
            self._desktop.type(text)
        else:
            self._desktop.key(*reach, "ctrl+a", "BackSpace")

    def set_server(self, text: str) -> None:
        self._replace_text(("alt+n", "shift+Tab"), text)

    def set_name(self, text: str) -> None:
        self._replace_text(("alt+n",), text)

    @staticmethod
    def _type_keys(code: str) -> list[str]:
        """The keys that choose code's row: from the end of the Type list its row is
        counted from (Home or End), as a user at the keyboard would."""
        row = TYPES[code][0]
        if row >= 0:
            return ["alt+t", "Home", *["Down"] * row]
        return ["alt+t", "End", *["Up"] * (-row - 1)]

    def press_enter(self) -> None:
        self._desktop.key("Return")

    def save(self) -> None:
        """The Save button comes three steps after the Type list in the tab order (after
        Lookup and Close); Space presses it."""
        self._desktop.key("alt+t", "Tab", "Tab", "Tab", "space")

    def lookup(self, code: str, name: str) -> None:
        """Types the name, chooses the type and presses Enter."""
        self.set_name(name)
        self._desktop.key(*self._type_keys(code), "Return")

    def close(self, timeout: float = 20, key: str = "Escape") -> int | None:
        """Presses Escape (or the Close button's Alt+C) and waits for the program to
        end: its exit status, or None when it is still running after timeout seconds."""
        self._desktop.key(key)
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def saved_ini(self) -> str:
        try:
            with open(self.ini_path, errors="replace") as ini:
                return ini.read()
        except FileNotFoundError:
            return ""

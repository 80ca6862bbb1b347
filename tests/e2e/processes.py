"""The programs a test starts (server, display, Dromble), each stopped by its own process
id when the test ends, whatever its outcome."""

import os
import signal
import subprocess
import sys
import time


class Processes:
    def __init__(self):
        self._running = []  # (name, Popen), in the order started

    def start(self, name: str, argv, **kwargs) -> subprocess.Popen:
        process = subprocess.Popen(argv, **kwargs)
        self._running.append((name, process))
        return process

    def stop(self, process: subprocess.Popen, grace: float = 5.0) -> None:
        """SIGTERM, then SIGKILL when it has not ended after grace seconds."""
        if process.poll() is None:
            try:
                os.kill(process.pid, signal.SIGTERM)
                process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
            except ProcessLookupError:
                pass
        self._running = [(n, p) for n, p in self._running if p is not process]

    def stop_all(self) -> None:
        """Stops every program still running, the most recent first."""
        for _name, process in reversed(list(self._running)):
            self.stop(process)


def stop_on_signals() -> None:
    """Turns SIGTERM, SIGINT and SIGHUP (CTest's time-out, Ctrl+C, a closed terminal) into
    an ordinary exit, so that the callers' clean-up runs."""

    def leave(signum, _frame):
        print(f"e2e: stopped by signal {signum}", file=sys.stderr)
        sys.exit(128 + signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, leave)


def wait_until(condition, timeout: float, interval: float = 0.05):
    """Polls condition until it returns a true value (which is returned) or timeout
    seconds have passed (None)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)

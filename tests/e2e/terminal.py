"""Dromble in a terminal: the built program run with arguments, without a display, and
what it writes there.

Each run has the folder of its terminal: config/ is XDG_CONFIG_HOME (the Dromble.ini the
case writes before the run), work/ the current directory (DROMBLE.LOG, question files).
Standard output holds one block per question, in the order the questions complete: the
question's transcript lines, LF-ended, then one empty line.
"""

import collections
import os
import pty
import re
import subprocess
import threading
from dataclasses import dataclass

import sanitizers
from session import ProgramFolders, program_environment

RUN_TIMEOUT = 20  # seconds; a run takes milliseconds (a time-out case two seconds), a refusal
# expected at once is given a ClientTimeout of 30


@dataclass
class Run:
    args: list
    status: int
    out: bytes
    err: bytes
    ini_kept: bool  # Dromble.ini is byte for byte what the case wrote

    def command(self) -> str:
        return "dromble " + " ".join(self.args)

    def err_lines(self) -> list[bytes]:
        """The lines on standard error (a last one without its LF too)."""
        lines = self.err.split(b"\n")
        return lines[:-1] if lines[-1] == b"" else lines

    def ending(self) -> str:
        """How the run ended: its status and the sanitizer report on standard error, if any."""
        return sanitizers.ending(self.status, self.err.decode(errors="replace"))

    def describe(self) -> str:
        return (f"{self.command()}: {self.ending()}\n--- standard output ---\n"
                + self.out.decode(errors="replace") + "--- standard error ---\n" + self.err.decode(errors="replace"))


class Terminal(ProgramFolders):
    def __init__(self, binary: str, folder: str):
        super().__init__(folder)
        self._binary = binary
        for path in (self.config, self.work):
            os.makedirs(path, exist_ok=True)

    def file(self, name: str, text: bytes | str) -> str:
        """Writes a file into the working directory; returns its name there."""
        with open(os.path.join(self.work, name), "wb") as out:
            out.write(text.encode() if isinstance(text, str) else text)
        return name

    def start(self, args, ini: str = "", stderr=subprocess.PIPE) -> subprocess.Popen:
        """Writes Dromble.ini, removes an earlier DROMBLE.LOG and starts the program with
        args, its standard input, output and error pipes (standard error the file given
        instead, where one is)."""
        with open(self.ini_path, "wb") as out:
            out.write(ini.encode())
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        return subprocess.Popen([self._binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=stderr, cwd=self.work, env=program_environment(self.config))

    def finish(self, process: subprocess.Popen, args, ini: str = "", stdin: bytes = b"",
               timeout: float = RUN_TIMEOUT) -> Run:
        """Gives a started program stdin and collects what it writes until it ends. Raises
        subprocess.TimeoutExpired (after killing the program) when it runs for longer
        than timeout seconds."""
        try:
            out, err = process.communicate(stdin, timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
        with open(self.ini_path, "rb") as kept:
            ini_kept = kept.read() == ini.encode()
        return Run(list(args), process.returncode, out, err, ini_kept)

    def run(self, args, ini: str = "", stdin: bytes = b"", tty_stderr: bool = False,
            timeout: float = RUN_TIMEOUT) -> Run:
        """Runs the program with args (as start does) to its end: standard input holds
        stdin, standard error is a pipe or, with tty_stderr, a terminal (a
        pseudo-terminal whose output the run's err then holds)."""
        tty = _TerminalOutput() if tty_stderr else None
        process = self.start(args, ini, stderr=tty.slave if tty else subprocess.PIPE)
        if not tty:
            return self.finish(process, args, ini, stdin, timeout)
        tty.started()
        try:
            run = self.finish(process, args, ini, stdin, timeout)
        finally:
            err = tty.finish()
        run.err = err
        return run


class _TerminalOutput:
    """A pseudo-terminal as a program's standard error, read while the program runs."""

    def __init__(self):
        self._master, self.slave = pty.openpty()
        self._data = bytearray()
        self._reader = threading.Thread(target=self._read, daemon=True)

    def started(self) -> None:
        """The program has its copy of the slave side; ours is closed, so that reading
        ends when the program's ends."""
        os.close(self.slave)
        self._reader.start()

    def _read(self) -> None:
        while True:
            try:
                chunk = os.read(self._master, 4096)
            except OSError:  # EIO: no program holds the slave side any more
                return
            if not chunk:
                return
            self._data += chunk

    def finish(self) -> bytes:
        self._reader.join(timeout=10)
        os.close(self._master)
        return bytes(self._data)


def terminal_lines(dialog_lines: list[bytes]) -> list[bytes]:
    """The dialog's transcript lines (as the log splits them) as the terminal writes
    them: a line that ends in CR LF there (the Complete line) ends in LF alone."""
    return [line[:-1] if line.endswith(b"\r") else line for line in dialog_lines]


# The note of a try sent again for want of a reply, in the classic or the full
# presentation. A busy machine can delay a reply past a fast server's retry wait, so that
# a question goes again where the network lost nothing. (An expected note may hold a
# placeholder for its milliseconds.)
RETRY_NOTE = re.compile(r"(;; )?No reply in \S+ ms, asking again \(try \d+ of \d+\)")


def is_retry_note(line) -> bool:
    """True for a note of a try sent again (a line of text or of bytes)."""
    text = line.decode(errors="replace") if isinstance(line, bytes) else line
    return RETRY_NOTE.fullmatch(text) is not None


def without_retry_notes(blocks, expected):
    """The blocks without their notes of tries sent again, unless an expected block has
    such a note: a comparison that is not about the tries passes over the retries a busy
    machine made. Each block keeps its type (a tuple or a list)."""
    if any(is_retry_note(line) for block in expected for line in block):
        return list(blocks)
    return [type(block)(line for line in block if not is_retry_note(line)) for block in blocks]


def output_blocks(out: bytes) -> list[tuple[bytes, ...]]:
    """Standard output cut into its blocks, each the lines of one question with the
    empty line that ends it. Raises ValueError for output that is not made of such
    blocks: a CR byte, a last line without its LF, lines after the last empty line, an
    empty line that ends no block."""
    carriage_return = out.find(b"\r")
    if carriage_return >= 0:
        raise ValueError(f"a CR byte at offset {carriage_return}")
    if out and not out.endswith(b"\n"):
        raise ValueError("the last line has no LF")
    blocks = []
    current = []
    for line in out.split(b"\n")[:-1]:
        if not line and not current:
            raise ValueError(f"an empty line after block {len(blocks)} ends no block")
        current.append(line)
        if not line:
            blocks.append(tuple(current))
            current = []
    if current:
        raise ValueError("the output ends inside a block: " + repr(b"\n".join(current)))
    return blocks


def unmatched(expected, actual) -> tuple[list, list]:
    """The expected blocks that the output lacks and the output's blocks that were not
    expected, each as often as it is missing or extra: the blocks compared as a
    multiset, in no order."""
    missing = collections.Counter(map(tuple, expected))
    missing.subtract(collections.Counter(map(tuple, actual)))
    return ([block for block, count in missing.items() for _ in range(count) if count > 0],
            [block for block, count in missing.items() for _ in range(-count) if count < 0])


def expected_blocks(steps) -> dict[bytes, tuple[bytes, ...]]:
    """The lines of each question a session script answers, as the dialog shows them,
    by its Query: line (the answer of the test's server depends on the question alone).
    Steps whose lines are no question's whole block (a name too long, a server's
    error) are left out. Raises ValueError where two steps expect different lines for
    one question."""
    found = {}
    for step in steps:
        lines = step.expected
        if not lines or not lines[0].startswith(b"Query:") or lines[-1] != b"" \
                or not lines[-2].startswith(b"Complete:"):
            continue
        block = tuple(lines)
        if found.setdefault(lines[0], block) != block:
            raise ValueError(f"two blocks expected for {lines[0]!r}")
    return found

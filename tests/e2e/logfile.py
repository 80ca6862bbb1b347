"""Reading what Dromble wrote: DROMBLE.LOG split into its start-up lines, the socket
layer's trace lines and the transcript lines, and the saved Dromble.ini."""

import re

# The start-up record ends with this line (description and status texts come before it).
STARTUP_LAST = re.compile(rb"^Max Sockets = \d+ Max UDP Datagram = \d+$")
# A trace line starts with its object's id and a class-qualified operation, or is the
# id-less line of a posted event or of a host entry (two spaces, then the text).
TRACE = re.compile(rb"^(-?\d+ [A-Za-z]|postEvent\(|  )")


def read_lines(path: str) -> list[bytes]:
    """The complete lines of the log (each written with a line end); a last line still
    being written is left out. A missing file has no lines."""
    try:
        with open(path, "rb") as log:
            data = log.read()
    except FileNotFoundError:
        return []
    return data.split(b"\n")[:-1]


def startup_length(lines: list[bytes]) -> int:
    """How many lines the start-up record takes: "Init" up to the "Max Sockets" line;
    0 when the log does not begin with a complete record."""
    if not lines or lines[0] != b"Init":
        return 0
    for index, line in enumerate(lines[:4]):
        if STARTUP_LAST.match(line):
            return index + 1
    return 0


def transcript_lines(lines: list[bytes]) -> list[bytes]:
    """The lines that went to the transcript: all after the start-up record that are not
    trace lines."""
    return [line for line in lines[startup_length(lines):] if not TRACE.match(line)]


def trace_lines(lines: list[bytes]) -> list[bytes]:
    return [line for line in lines[startup_length(lines):] if TRACE.match(line)]


def ini_entries(text: str) -> list[tuple[str, str, str]]:
    """(section, key, value) of every setting line, in file order; blank lines and
    comments are not settings."""
    entries = []
    section = ""
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif "=" in line:
            key, value = line.split("=", 1)
            entries.append((section, key.strip(), value.strip()))
        else:
            entries.append((section, line, None))
    return entries

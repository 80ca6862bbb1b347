"""Session scripts: what the user does in Dromble and what the transcript must then hold.

    # comment
    @ini                      the prepared Dromble.ini: the indented lines that follow
      [Settings]
      FileDebug=1
    @server TEXT              type TEXT into the Name Server box (replacing its text)
    @lookup TYPE NAME         type NAME into the Name box, choose TYPE (A, CNAME, HINFO, MB,
                              MG, MINFO, MR, MX, NS, AAAA, PTR, TXT, SOA, SRV, CAA or ALL)
                              in the Type list, press Enter
    @enter                    press Enter only
    @wait-upstream NAME       wait until the system resolver has asked its upstream for NAME
    @save                     press the Save button (reached with the keyboard)
    @close                    press Escape; the program must end
    @close-button             press the Close button (Alt+C); the program must end
    | text                    the next transcript line; \\t is a tab, \\r a carriage return,
                              \\\\ a backslash, \\xNN the byte NN; "|" alone is an empty line
    @saved                    the saved Dromble.ini: the indented lines that follow

Transcript lines belong to the action above them: after an action the harness waits
until the transcript holds every line expected so far, then goes on.
"""

from dataclasses import dataclass, field

# The rows of the Type list that the sessions choose, counted from its top, or from its
# end where negative: the list holds a row for every record type whose data Dromble
# reads, and ALL is its last row (-1) however many there are.
TYPES = {  # Type-list code: (row, label, QTYPE)
    "A": (0, "Address (A)", 1),
    "CNAME": (1, "Canonical (CNAME)", 5),
    "HINFO": (2, "Host Info (HINFO)", 13),
    "MB": (3, "Mail Box (MB)", 7),
    "MG": (4, "Mail Group (MG)", 8),
    "MINFO": (5, "Mail Info (MINFO)", 14),
    "MR": (6, "Mail Rename (MR)", 9),
    "MX": (7, "Mail Exchange (MX)", 15),
    "NS": (8, "Name Server (NS)", 2),
    "AAAA": (9, "IPv6 Address (AAAA)", 28),
    "PTR": (10, "Pointer (PTR)", 12),
    "TXT": (11, "Text (TXT)", 16),
    "SOA": (12, "Zone Authority (SOA)", 6),
    "SRV": (13, "Service (SRV)", 33),
    "CAA": (14, "CA Authorization (CAA)", 257),
    "ALL": (-1, "All records (ALL)", 255),
}


@dataclass
class Step:
    action: str  # server, lookup, enter, wait-upstream, save, close, close-button
    args: list
    expected: list = field(default_factory=list)  # transcript lines (bytes) it adds


@dataclass
class Script:
    ini: str = ""
    steps: list = field(default_factory=list)
    saved: str | None = None


def unescape(text: str) -> bytes:
    out = bytearray()
    chars = iter(text)
    for char in chars:
        if char != "\\":
            out += char.encode("utf-8")
            continue
        following = next(chars, "")
        if following == "x":
            out.append(int(next(chars, "") + next(chars, ""), 16))
            continue
        out += {"t": b"\t", "r": b"\r", "\\": b"\\"}.get(following, b"\\" + following.encode())
    return bytes(out)


ARGUMENTS = {"server": 1, "lookup": 2, "enter": 0, "wait-upstream": 1, "save": 0, "close": 0, "close-button": 0}


def parse(text: str) -> Script:
    script = Script()
    block = None  # "ini" or "saved" while their indented lines follow
    block_lines = {"ini": [], "saved": []}
    for number, raw in enumerate(text.splitlines(), 1):
        if block and raw.startswith("  "):
            block_lines[block].append(raw[2:])
            continue
        block = None
        line = raw.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        if line == "|" or line.startswith("| "):
            if not script.steps:
                raise ValueError(f"line {number}: transcript line before any action")
            script.steps[-1].expected.append(unescape(line[2:]))
            continue
        if not line.startswith("@"):
            raise ValueError(f"line {number}: not understood: {line!r}")
        word, _, rest = line[1:].partition(" ")
        if word in ("ini", "saved"):
            block = word
            continue
        if word not in ARGUMENTS:
            raise ValueError(f"line {number}: unknown action @{word}")
        args = rest.split(" ", 1) if ARGUMENTS[word] == 2 else ([rest] if ARGUMENTS[word] else [])
        if len(args) != ARGUMENTS[word] or (word == "lookup" and args[0] not in TYPES):
            raise ValueError(f"line {number}: bad arguments for @{word}")
        script.steps.append(Step(word, args))
    script.ini = "".join(line + "\n" for line in block_lines["ini"])
    if block_lines["saved"]:
        script.saved = "".join(line + "\n" for line in block_lines["saved"])
    return script

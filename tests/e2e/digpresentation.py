"""dig's whole report of a reply (its header, sections and statistics) and the full
presentation Dromble writes for the same reply, brought to one form to be compared line
for line.

dig is asked the question as Dromble asks it: RD set, no EDNS, no cookie, over UDP, once.
A truncated reply (TC) is asked again over TCP, as Dromble does; dig says so with
";; Truncated, retrying in TCP mode." and then reports the reply over TCP. Both write
record lines in the presentation format of RFC 1035 section 5.1; dig pads its columns
with runs of tabs, so lines are compared with each run of blanks and tabs made one
space. The parts no two runs share (the message ID, the time the reply took) become
placeholders, each checked for its form first.
"""

import re
import subprocess
from dataclasses import dataclass, field

SECTIONS = ("QUESTION", "ANSWER", "AUTHORITY", "ADDITIONAL")
RETRIED_OVER_TCP = ";; Truncated, retrying in TCP mode."
# Said in flight, before the block's header, when the reply over UDP has TC set.
TRUNCATED_NOTE = ";; Reply truncated, asking again over TCP"
ID = "ID"  # the placeholder of the message ID
ELAPSED = "T"  # the placeholder of the milliseconds the reply took


class DigError(Exception):
    pass


@dataclass
class Report:
    """What dig reports of one reply."""
    status: str
    opcode: str
    flags: list[str]
    counts: tuple[int, int, int, int]  # QUERY, ANSWER, AUTHORITY, ADDITIONAL
    sections: dict[str, list[str]] = field(default_factory=dict)  # the non-empty ones, in order
    retried_over_tcp: bool = False
    server: str = ""
    port: int = 0
    transport: str = ""  # UDP or TCP
    size: int = 0  # bytes of the reply


def dig_argv(server: str, name: str, words: list[str], options: list[str] = (), port: int = 53) -> list[str]:
    """The dig command for a question (words: its type word, or -c CLASS -t TYPE), over
    UDP unless options say +tcp."""
    return ["dig", f"@{server}", "-p", str(port), "+noedns", "+nocookie", "+notcp", "+tries=1", "+time=3",
            "+noidnout", *options, name, *words]


def run_dig(argv: list[str]) -> str:
    done = subprocess.run(argv, capture_output=True, text=True, errors="surrogateescape", timeout=30)
    if done.returncode != 0:
        raise DigError(f"{' '.join(argv)}: status {done.returncode}\n{done.stdout}{done.stderr}")
    return done.stdout


def ask(server: str, name: str, words: list[str], options: list[str] = (), port: int = 53) -> Report:
    """dig's whole report of the question's reply."""
    report = ["+nocmd", "+noall", "+comments", "+question", "+answer", "+authority", "+additional", "+stats"]
    return parse_report(run_dig(dig_argv(server, name, words, [*report, *options], port)))


def short_answer(server: str, name: str, words: list[str]) -> list[str]:
    """The lines of `dig +short` for the question."""
    return run_dig(dig_argv(server, name, words, ["+short"])).splitlines()


def parse_report(text: str) -> Report:
    """Reads the report of dig +noall +comments +question +answer +authority +additional
    +stats. Raises DigError for a report without a header or server line."""
    header = re.search(r"^;; ->>HEADER<<- opcode: (\S+), status: (\S+), id: \d+$", text, re.M)
    flags = re.search(r"^;; flags:([a-z ]*); QUERY: (\d+), ANSWER: (\d+), AUTHORITY: (\d+), ADDITIONAL: (\d+)$",
                      text, re.M)
    server = re.search(r"^;; SERVER: (\S+)#(\d+)\(\S+\) \((UDP|TCP)\)$", text, re.M)
    size = re.search(r"^;; MSG SIZE +rcvd: (\d+)$", text, re.M)
    if not (header and flags and server and size):
        raise DigError("no header, server or size in dig's report:\n" + text)
    report = Report(header.group(2), header.group(1), flags.group(1).split(),
                    tuple(int(count) for count in flags.groups()[1:]),
                    retried_over_tcp=RETRIED_OVER_TCP in text.splitlines(), server=server.group(1),
                    port=int(server.group(2)), transport=server.group(3), size=int(size.group(1)))
    current = None
    for line in text.splitlines():
        heading = re.fullmatch(r";; ([A-Z]+) SECTION:", line)
        if heading and heading.group(1) in SECTIONS:
            current = report.sections.setdefault(heading.group(1), [])
        elif not line:
            current = None
        elif current is not None:
            current.append(line)
    return report


def blanks_as_one(line: str) -> str:
    """The line with each run of blanks and tabs made one space."""
    return re.sub(r"[ \t]+", " ", line)


def header_line(report: Report) -> str:
    """Dromble's header line for the reply dig reports (its ID a placeholder)."""
    question, answer, authority, additional = report.counts
    return (f";; status: {report.status}, id: {ID}, opcode: {report.opcode}, flags: {' '.join(report.flags)}; "
            f"QUERY: {question}, ANSWER: {answer}, AUTHORITY: {authority}, ADDITIONAL: {additional}")


def server_line(report: Report) -> str:
    return f";; SERVER: {report.server} port {report.port} ({report.transport}), {report.size} bytes, {ELAPSED} ms"


def expected_block(report: Report, first_lines: list[str] = ()) -> list[str]:
    """The lines of Dromble's block for the reply dig reports, compared as blanks_as_one
    gives them: the lines that come first (the IDNA line), the note of a truncated reply,
    the header line, each non-empty section under its heading, the server line."""
    lines = [*first_lines]
    if report.retried_over_tcp:
        lines.append(TRUNCATED_NOTE)
    lines.append(header_line(report))
    for name in SECTIONS:
        if name in report.sections:
            lines += [f";; {name} SECTION:", *report.sections[name]]
    lines.append(server_line(report))
    return [blanks_as_one(line) for line in lines]


def elapsed_form(text: str) -> bool:
    """The milliseconds of a server line: two decimals below 10, one below 100, none
    from 100 on (a value rounded up to the next bound keeps the decimals of the one it
    was below)."""
    match = re.fullmatch(r"(\d+)(?:\.(\d+))?", text)
    if not match:
        return False
    decimals = len(match.group(2) or "")
    value = float(text)
    return (decimals == 2 and value <= 10) or (decimals == 1 and 10 <= value <= 100) or (decimals == 0 and value >= 100)


def presented_block(lines: list[str]) -> list[str]:
    """A block of Dromble's full presentation (its lines without the empty one that ends
    it) in the form expected_block gives: blanks as one, the header's ID, the server
    line's milliseconds and those of the notes of tries sent again as placeholders. Raises ValueError where either has the wrong
    form."""
    out = []
    for line in map(blanks_as_one, lines):
        if line.startswith(";; status: "):
            line, count = re.subn(r", id: (\d+),", f", id: {ID},", line, count=1)
            if not count:
                raise ValueError("a header line without its id: " + line)
        elif line.startswith(";; SERVER: "):
            match = re.fullmatch(r"(.*, )(\S+)( ms)", line)
            if not match or not elapsed_form(match.group(2)):
                raise ValueError("a server line whose milliseconds have the wrong form: " + line)
            line = match.group(1) + ELAPSED + match.group(3)
        elif line.startswith(";; No reply in "):
            # A try's wait follows the server's round trips: its milliseconds vary.
            line, count = re.subn(r"^;; No reply in \d+ ms,", f";; No reply in {ELAPSED} ms,", line)
            if not count:
                raise ValueError("a note of a try whose milliseconds have the wrong form: " + line)
        out.append(line)
    return out


def question_line(block: list[str]) -> str | None:
    """The question entry of a block (the line after ";; QUESTION SECTION:"), or None."""
    for heading, entry in zip(block, block[1:]):
        if heading == ";; QUESTION SECTION:":
            return blanks_as_one(entry)
    return None

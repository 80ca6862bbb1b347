"""What a real client reports for a question, turned into the transcript Dromble writes
for the same reply.

dig is asked the question Dromble asks (RD set, no EDNS, no cookie, UDP only, no retry
over TCP after TC). Its presentation form (RFC 1035 section 5.1: trailing dots, quoted
character-strings, backslash escapes, TTL and class on every record) is brought to
Dromble's: names without the trailing dot, strings as their bytes followed by a tab
each, control bytes as a backslash and three decimal digits. Where Dromble's transcript
is fixed to show less than the reply holds, the same is left out here, each rule named
where it is applied.
"""

import re
import subprocess

from script import TYPES

TYPE_CODES = {
    "A": 1, "NS": 2, "MD": 3, "MF": 4, "CNAME": 5, "SOA": 6, "MB": 7, "MG": 8, "MR": 9,
    "NULL": 10, "WKS": 11, "PTR": 12, "HINFO": 13, "MINFO": 14, "MX": 15, "TXT": 16,
    "RP": 17, "AFSDB": 18, "X25": 19, "ISDN": 20, "RT": 21, "NSAP": 22, "NSAP-PTR": 23,
    "AAAA": 28,
}
ONE_NAME = {"NS", "MD", "MF", "CNAME", "MB", "MG", "MR", "PTR"}
TWO_NAMES = {"SOA", "MINFO", "RP"}
NUMBER_AND_NAME = {"MX", "AFSDB", "RT"}
STRINGS = {"HINFO", "TXT", "X25", "ISDN"}
# Dromble's names for types 22 and 23; from type 24 on it uses the registry's, as dig.
SHOWN_TYPE = {"NSAP-PTR": "NSAPPTR"}

RCODE_LINES = {
    "FORMERR": b"Query not understood",
    "SERVFAIL": b"Name server failed",
    "NXDOMAIN": b"Name does not exist",
    "NOTIMP": b"Query type not implemented",
    "REFUSED": b"Query refused due to local policy",
}


class DigError(Exception):
    pass


def run_dig(server: str, name: str, qtype: int) -> str:
    argv = ["dig", f"@{server}", "-p", "53", "+noedns", "+nocookie", "+ignore", "+notcp", "+tries=1",
            "+time=3", "+nocmd", "+noall", "+comments", "+answer", "+authority", "+additional",
            name, f"TYPE{qtype}"]
    done = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        raise DigError(f"{' '.join(argv)}: status {done.returncode}\n{done.stdout}{done.stderr}")
    return done.stdout


def tokens(rdata: str) -> list[bytes]:
    """The fields of presentation-form data as bytes: quoted strings keep their spaces,
    backslash escapes (\\DDD and \\X) give the byte they stand for."""
    out = []
    current = None
    index = 0
    quoted = False
    while index < len(rdata):
        char = rdata[index]
        if char == "\\":
            digits = rdata[index + 1:index + 4]
            if len(digits) == 3 and digits.isdigit():
                byte, index = bytes([int(digits)]), index + 4
            else:
                byte, index = rdata[index + 1].encode("latin-1"), index + 2
            current = (current or b"") + byte
            continue
        if char == '"':
            quoted = not quoted
            current = current or b""
        elif char.isspace() and not quoted:
            if current is not None:
                out.append(current)
            current = None
        else:
            current = (current or b"") + char.encode("latin-1")
        index += 1
    if current is not None:
        out.append(current)
    return out


def name_bytes(presentation: str) -> bytes:
    """A name as Dromble shows it: the root is empty, no trailing dot."""
    (raw,) = tokens(presentation)
    return b"" if raw == b"." else (raw[:-1] if raw.endswith(b".") else raw)


def shown(raw: bytes) -> bytes:
    """Dromble shows a control byte or DEL as a backslash and three decimal digits."""
    return b"".join(b"\\%03d" % byte if byte < 32 or byte == 127 else bytes([byte]) for byte in raw)


def record_lines(owner: str, rrtype: str, rdata: str) -> list[bytes]:
    """The transcript line(s) of one record."""
    head = shown(name_bytes(owner)) + b"\t" + SHOWN_TYPE.get(rrtype, rrtype).encode() + b"\t"
    fields = tokens(rdata)
    if rrtype == "A":
        return [head + fields[0]]
    if rrtype in ONE_NAME:
        return [head + shown(name_bytes(rdata))]
    if rrtype in TWO_NAMES:
        # SOA: the two names only; its five numbers are not shown.
        first, second = (shown(name_bytes(field.decode("latin-1"))) for field in fields[:2])
        return [head + first + b"\t" + second]
    if rrtype in NUMBER_AND_NAME:
        return [head + fields[0] + b"\t" + shown(name_bytes(fields[1].decode("latin-1")))]
    if rrtype in STRINGS:
        # Each string is followed by a tab; an empty string ends the list.
        line = head
        for string in fields:
            if not string:
                break
            line += shown(string) + b"\t"
        return [line]
    # NULL, WKS and every type from 24 on are shown without data, after a line that
    # names the type code and the owner.
    code = TYPE_CODES.get(rrtype)
    if code is None:
        match = re.fullmatch(r"TYPE(\d+)", rrtype)
        if not match:
            raise DigError(f"type {rrtype} has no code here")
        code = int(match.group(1))
    return [b"Unexpected RR %d " % code + shown(name_bytes(owner)), head]


def expected_transcript(dig_output: str, type_code: str, name: str) -> list[bytes]:
    """Dromble's lines for a lookup of name with the Type-list entry type_code, given
    dig's report of the reply to the same question."""
    status = re.search(r"status: ([A-Z]+)", dig_output)
    flags = re.search(r";; flags: ([a-z ]*);.*ANSWER: (\d+)", dig_output)
    if not status or not flags:
        raise DigError("no header in dig's report:\n" + dig_output)
    rcode, answers = status.group(1), int(flags.group(2))
    lines = [b"Query:" + TYPES[type_code][1].encode() + b":" + name.encode()]
    if "aa" in flags.group(1).split():
        lines.append(b"Authoritative Answer")
    if rcode == "NOERROR" and answers == 0:
        lines.append(b"Server has no data for this query")
    elif rcode != "NOERROR":
        lines.append(RCODE_LINES.get(rcode, b"Unexpected result code " + rcode.encode()))
    if rcode != "NOERROR" or answers == 0:
        # Without an answer no record is shown, not even those of the authority section;
        # the TC bit is not looked at.
        return lines + [b"Complete:NO_DATA " + name.encode() + b"\r", b""]
    for raw in dig_output.splitlines():
        if not raw.strip() or raw.startswith(";"):
            continue
        parts = raw.split(None, 4)
        if len(parts) < 4:
            raise DigError("record line not understood: " + raw)
        owner, _ttl, _class, rrtype = parts[:4]
        lines += record_lines(owner, rrtype, parts[4] if len(parts) > 4 else "")
    return lines + [b"Complete: " + name.encode() + b"\r", b""]

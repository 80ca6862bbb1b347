"""What a real client reports for a question, turned into the transcript Dromble writes
for the same reply.

dig is asked the question Dromble asks (RD set, no EDNS, no cookie, over UDP, no retry
of its own); when that reply is truncated (TC), it is asked once more over TCP, as
Dromble then does. Its presentation form (RFC 1035 section 5.1: trailing dots, quoted
character-strings, backslash escapes, TTL and class on every record; hex and base64
data cut into chunks; RFC 9460's escapes inside service parameters) is brought to
Dromble's: names without the trailing dot, strings as their bytes followed by a tab
each, control bytes as a backslash and three decimal digits, the data fields of the
record types of today joined by tabs. Where Dromble's transcript is fixed to show less
than the reply holds, the same is left out here, each rule named where it is applied.
"""

import base64
import ipaddress
import re
import socket
import subprocess

from script import TYPES

TYPE_CODES = {
    "A": 1, "NS": 2, "MD": 3, "MF": 4, "CNAME": 5, "SOA": 6, "MB": 7, "MG": 8, "MR": 9,
    "NULL": 10, "WKS": 11, "PTR": 12, "HINFO": 13, "MINFO": 14, "MX": 15, "TXT": 16,
    "RP": 17, "AFSDB": 18, "X25": 19, "ISDN": 20, "RT": 21, "NSAP": 22, "NSAP-PTR": 23,
}
ONE_NAME = {"NS", "MD", "MF", "CNAME", "MB", "MG", "MR", "PTR"}
TWO_NAMES = {"SOA", "MINFO", "RP"}
NUMBER_AND_NAME = {"MX", "AFSDB", "RT"}
STRINGS = {"HINFO", "TXT", "X25", "ISDN"}
# Dromble's names for types 22 and 23; from type 24 on it uses the registry's, as dig.
SHOWN_TYPE = {"NSAP-PTR": "NSAPPTR"}
# The record types of today whose data ends in hex or base64, which dig cuts into
# chunks: the number of fields before it.
HEX_DATA = {"DS": 3, "SSHFP": 2, "TLSA": 3}
BASE64_DATA = {"DNSKEY": 3}
SERVICE_BINDINGS = {"SVCB", "HTTPS"}
# Service parameter keys by number (RFC 9460 section 14.3.2); dig names some of them
# only by number ("key7").
SERVICE_KEYS = {0: b"mandatory", 1: b"alpn", 2: b"no-default-alpn", 3: b"port", 4: b"ipv4hint",
                5: b"ech", 6: b"ipv6hint", 7: b"dohpath", 8: b"ohttp"}
VALUELESS_KEYS = {b"no-default-alpn", b"ohttp"}

TRUNCATED_LINE = b"Reply truncated, asking again over TCP"

RCODE_LINES = {
    "FORMERR": b"Query not understood",
    "SERVFAIL": b"Name server failed",
    "NXDOMAIN": b"Name does not exist",
    "NOTIMP": b"Query type not implemented",
    "REFUSED": b"Query refused due to local policy",
}


class DigError(Exception):
    pass


def run_dig(server: str, name: str, qtype: int, tcp: bool = False) -> str:
    """dig's report of the question over UDP, or over TCP."""
    argv = ["dig", f"@{server}", "-p", "53", "+noedns", "+nocookie", "+ignore", "+tcp" if tcp else "+notcp",
            "+tries=1", "+time=3", "+nocmd", "+noall", "+comments", "+answer", "+authority", "+additional",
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


def bare_name(raw: bytes) -> bytes:
    """The bytes of a name field (its escapes undone) without the trailing dot: the root
    is empty."""
    return b"" if raw == b"." else (raw[:-1] if raw.endswith(b".") else raw)


def name_bytes(presentation: str) -> bytes:
    """A name as Dromble shows it: the root is empty, no trailing dot."""
    (raw,) = tokens(presentation)
    return bare_name(raw)


def shown(raw: bytes) -> bytes:
    """Dromble shows a control byte or DEL as a backslash and three decimal digits."""
    return b"".join(b"\\%03d" % byte if byte < 32 or byte == 127 else bytes([byte]) for byte in raw)


def name_of_today(raw: bytes) -> bytes:
    """A name in the data of a record type of today: shown as every name, the root as "."."""
    return b"." if raw == b"." else shown(bare_name(raw))


def ipv6_text(raw: bytes) -> bytes:
    """An IPv6 address in RFC 5952 text: lower case, the first longest run of two or more
    zero fields as "::", an IPv4-mapped address as ::ffff: and its dotted quad."""
    address = ipaddress.IPv6Address(raw.decode("ascii"))
    if address.ipv4_mapped:
        return b"::ffff:" + str(address.ipv4_mapped).encode()
    return address.compressed.encode()


def ip6_arpa_name(text: str) -> str:
    """The name under which an IPv6 address is asked (RFC 3596 section 2.5): its 32
    nibbles, lowest first, in lower-case hex, each followed by a dot, then "ip6.arpa".
    Raises ValueError for a text that is no IPv6 address without zone or brackets."""
    if "%" in text:
        raise ValueError(f"{text!r} has a zone")
    packed = ipaddress.IPv6Address(text).packed
    nibbles = "".join(f"{byte:02x}" for byte in packed)
    return "".join(nibble + "." for nibble in reversed(nibbles)) + "ip6.arpa"


def in_addr_arpa_name(text: str) -> str:
    """The name under which an IPv4 address is asked (RFC 1035 section 3.5): a text that
    starts with a digit and that inet_addr reads (also its short forms, "10.1" or "127",
    but not 255.255.255.255, its error value) has its dot-separated parts reversed, then
    "in-addr.arpa". Raises ValueError for any other text."""
    if not text or not "0" <= text[0] <= "9":
        raise ValueError(f"{text!r} does not start with a digit")
    try:
        packed = socket.inet_aton(text)
    except OSError as error:
        raise ValueError(f"{text!r} is no IPv4 address") from error
    if packed == b"\xff" * 4:
        raise ValueError(f"{text!r} is inet_addr's error value")
    return ".".join(reversed(text.split("."))) + ".in-addr.arpa"


def base64_text(chunks: list[bytes]) -> bytes:
    """Base64 data that dig may cut into chunks, whole (RFC 4648, with its padding)."""
    return base64.b64encode(base64.b64decode(b"".join(chunks), validate=True))


def split_value_list(raw: bytes) -> list[bytes]:
    """The items of an RFC 9460 value list (Appendix A.1), its escapes already undone
    once: items are cut at commas, "\\," and "\\\\" stand for a comma and a backslash."""
    items = [b""]
    index = 0
    while index < len(raw):
        byte = raw[index:index + 1]
        if byte == b"\\" and index + 1 < len(raw):
            items[-1] += raw[index + 1:index + 2]
            index += 2
            continue
        if byte == b",":
            items.append(b"")
        else:
            items[-1] += byte
        index += 1
    return items


def service_text(raw: bytes, also: bytes = b"") -> bytes:
    """A service parameter's value shown as text: control bytes, DEL and space as \\DDD,
    a backslash (and each byte of also) behind a backslash."""
    out = b""
    for byte in raw:
        char = bytes([byte])
        if byte <= 32 or byte == 127:
            out += b"\\%03d" % byte
        elif char == b"\\" or char in also:
            out += b"\\" + char
        else:
            out += char
    return out


def service_key(raw: bytes) -> bytes:
    number = re.fullmatch(rb"key(\d+)", raw)
    return SERVICE_KEYS.get(int(number.group(1)), raw) if number else raw


def service_parameter(raw: bytes) -> bytes:
    """One key=value item of SVCB or HTTPS data (RFC 9460 section 7) in Dromble's form."""
    key, _, value = raw.partition(b"=")
    key = service_key(key)
    if key in VALUELESS_KEYS:
        return key
    if key == b"mandatory":
        value = b",".join(service_key(item) for item in value.split(b","))
    elif key == b"alpn":
        value = b",".join(service_text(item, also=b",") for item in split_value_list(value))
    elif key == b"ipv6hint":
        value = b",".join(ipv6_text(item) for item in value.split(b","))
    elif key == b"ech":
        value = base64_text([value])
    elif key not in (b"port", b"ipv4hint"):
        value = service_text(value)
    return key + b"=" + value


def data_of_today(rrtype: str, fields: list[bytes]) -> bytes | None:
    """The tab-separated data fields of a record type of today, or None for another type."""
    if rrtype == "AAAA":
        parts = [ipv6_text(fields[0])]
    elif rrtype == "SRV":
        parts = fields[:3] + [name_of_today(fields[3])]
    elif rrtype == "NAPTR":
        parts = fields[:2] + [shown(text) for text in fields[2:5]] + [name_of_today(fields[5])]
    elif rrtype == "CAA":
        parts = [fields[0], shown(fields[1]), shown(fields[2])]
    elif rrtype in HEX_DATA:
        count = HEX_DATA[rrtype]
        parts = fields[:count] + [b"".join(fields[count:]).upper()]
    elif rrtype in BASE64_DATA:
        count = BASE64_DATA[rrtype]
        parts = fields[:count] + [base64_text(fields[count:])]
    elif rrtype in SERVICE_BINDINGS:
        parts = [fields[0], name_of_today(fields[1])]
        if len(fields) > 2:
            parts.append(b" ".join(service_parameter(item) for item in fields[2:]))
    else:
        return None
    return b"\t".join(parts)


def record_lines(owner: str, rrtype: str, rdata: str) -> list[bytes]:
    """The transcript line(s) of one record."""
    head = shown(name_bytes(owner)) + b"\t" + SHOWN_TYPE.get(rrtype, rrtype).encode() + b"\t"
    fields = tokens(rdata)
    today = data_of_today(rrtype, fields)
    if today is not None:
        return [head + today]
    if rrtype == "A":
        return [head + fields[0]]
    if rrtype in ONE_NAME:
        return [head + shown(name_bytes(rdata))]
    if rrtype in TWO_NAMES:
        # SOA: the two names only; its five numbers are not shown.
        first, second = (shown(bare_name(field)) for field in fields[:2])
        return [head + first + b"\t" + second]
    if rrtype in NUMBER_AND_NAME:
        return [head + fields[0] + b"\t" + shown(bare_name(fields[1]))]
    if rrtype in STRINGS:
        # Each string is followed by a tab; an empty string ends the list.
        line = head
        for string in fields:
            if not string:
                break
            line += shown(string) + b"\t"
        return [line]
    # NULL, WKS and every other type from 24 on are shown without data, after a line
    # that names the type code and the owner.
    code = TYPE_CODES.get(rrtype)
    if code is None:
        match = re.fullmatch(r"TYPE(\d+)", rrtype)
        if not match:
            raise DigError(f"type {rrtype} has no code here")
        code = int(match.group(1))
    return [b"Unexpected RR %d " % code + shown(name_bytes(owner)), head]


def header(dig_output: str) -> tuple[str, list[str], int]:
    """RCODE, flags and answer count of the reply dig reports."""
    status = re.search(r"status: ([A-Z]+)", dig_output)
    flags = re.search(r";; flags: ([a-z ]*);.*ANSWER: (\d+)", dig_output)
    if not status or not flags:
        raise DigError("no header in dig's report:\n" + dig_output)
    return status.group(1), flags.group(1).split(), int(flags.group(2))


def truncated(dig_output: str) -> bool:
    """True when the reply dig reports has TC set (RFC 1035 section 4.1.1)."""
    return "tc" in header(dig_output)[1]


def expected_transcript(dig_output: str, type_code: str, name: str, tcp_output: str | None = None) -> list[bytes]:
    """Dromble's lines for a lookup of name with the Type-list entry type_code, given
    dig's report of the reply to the same question over UDP and, when that reply is
    truncated, dig's report of the question asked over TCP."""
    lines = [b"Query:" + TYPES[type_code][1].encode() + b":" + name.encode()]
    if truncated(dig_output):
        # Nothing of the truncated reply is shown; the reply over TCP is shown in its place.
        if tcp_output is None:
            raise DigError("the reply over UDP is truncated, and there is no report over TCP")
        return lines + [TRUNCATED_LINE] + reply_lines(tcp_output, name)
    return lines + reply_lines(dig_output, name)


def reply_lines(dig_output: str, name: str) -> list[bytes]:
    """The lines that follow the Query: line for the reply dig reports."""
    rcode, flags, answers = header(dig_output)
    lines = []
    if "aa" in flags:
        lines.append(b"Authoritative Answer")
    if rcode == "NOERROR" and answers == 0:
        lines.append(b"Server has no data for this query")
    elif rcode != "NOERROR":
        lines.append(RCODE_LINES.get(rcode, b"Unexpected result code " + rcode.encode()))
    if rcode != "NOERROR" or answers == 0:
        # Without an answer no record is shown, not even those of the authority section.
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

"""The few DNS messages the harness itself sends and answers (RFC 1035 section 4): a
readiness probe for the server, the stored questions replayed against it, and the
replies of the stand-in upstream of the system resolver."""

import socket
import struct

HEADER = struct.Struct(">HBBHHHH")  # ID, flags 1, flags 2, QDCOUNT, ANCOUNT, NSCOUNT, ARCOUNT


def encode_name(name: str) -> bytes:
    """The labels of a dotted name, ending with the root label."""
    labels = [label for label in name.rstrip(".").split(".") if label] if name else []
    out = bytearray()
    for label in labels:
        raw = label.encode("ascii")
        out.append(len(raw))
        out += raw
    out.append(0)
    return bytes(out)


def build_query(ident: int, name: str, qtype: int) -> bytes:
    """A standard query with RD set, one question of class IN, no EDNS."""
    return HEADER.pack(ident, 0x01, 0x00, 1, 0, 0, 0) + encode_name(name) + struct.pack(">HH", qtype, 1)


def read_question(message: bytes):
    """(ID, question name, QTYPE, end of the question) of a query with one uncompressed
    question, or None for anything else."""
    if len(message) < HEADER.size:
        return None
    ident, _flags1, _flags2, qdcount, _an, _ns, _ar = HEADER.unpack_from(message)
    if qdcount != 1:
        return None
    labels = []
    offset = HEADER.size
    while True:
        if offset >= len(message):
            return None
        length = message[offset]
        offset += 1
        if length == 0:
            break
        if length > 63 or len(message) - offset < length:
            return None
        labels.append(message[offset:offset + length].decode("ascii", "replace"))
        offset += length
    if len(message) - offset < 4:
        return None
    (qtype,) = struct.unpack_from(">H", message, offset)
    return ident, ".".join(labels).lower(), qtype, offset + 4


def error_reply(query: bytes, question_end: int, rcode: int) -> bytes:
    """The answer of a recursive server that only reports RCODE: QR, the query's RD, RA."""
    ident, flags1, _flags2, _qd, _an, _ns, _ar = HEADER.unpack_from(query)
    return HEADER.pack(ident, 0x80 | (flags1 & 0x01), 0x80 | rcode, 1, 0, 0, 0) + query[HEADER.size:question_end]


def exchange(address: str, message: bytes, timeout: float, port: int = 53) -> bytes | None:
    """Sends one datagram to the port of address (IPv4, or IPv6 with or without a zone)
    and returns the reply, or None when none came within timeout seconds (or the port
    refused it)."""
    family, _kind, _proto, _name, peer = socket.getaddrinfo(
        address, port, type=socket.SOCK_DGRAM, flags=socket.AI_NUMERICHOST)[0]
    with socket.socket(family, socket.SOCK_DGRAM) as sock:
        sock.settimeout(timeout)
        try:
            sock.connect(peer)
            sock.send(message)
            return sock.recv(65535)
        except OSError:
            return None

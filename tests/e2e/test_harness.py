"""The harness's own translations, checked on hand-written input: dig's presentation form
into Dromble's lines, the log split into transcript and trace lines, session scripts."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import digtranscript  # noqa: E402
import logfile  # noqa: E402
import script  # noqa: E402


class RecordLines(unittest.TestCase):
    CASES = [  # (owner, type, dig's data, Dromble's lines)
        ("www.example.test.", "A", "192.0.2.1", [b"www.example.test\tA\t192.0.2.1"]),
        ("example.test.", "NS", "ns.example.test.", [b"example.test\tNS\tns.example.test"]),
        ("example.test.", "SOA", "ns.example.test. hostmaster.example.test. 1 3600 900 604800 300",
         [b"example.test\tSOA\tns.example.test\thostmaster.example.test"]),
        ("example.test.", "MX", "10 mail.example.test.", [b"example.test\tMX\t10\tmail.example.test"]),
        ("h.test.", "HINFO", '"PC" "Linux 2.6"', [b"h.test\tHINFO\tPC\tLinux 2.6\t"]),
        ("t.test.", "TXT", '"first" "" "third"', [b"t.test\tTXT\tfirst\t"]),
        ("t.test.", "TXT", '""', [b"t.test\tTXT\t"]),
        ("t.test.", "TXT", r'"tab\009and \"q\"" "back\\slash"', [b't.test\tTXT\ttab\\009and "q"\tback\\slash\t']),
        ("w.test.", "WKS", "192.0.2.1 6 21 23", [b"Unexpected RR 11 w.test", b"w.test\tWKS\t"]),
        ("a.test.", "AAAA", "2001:db8::1", [b"Unexpected RR 28 a.test", b"a.test\tAAAA\t"]),
        ("u.test.", "TYPE260", r"\# 0", [b"Unexpected RR 260 u.test", b"u.test\tTYPE260\t"]),
        ("r.test.", "PTR", ".", [b"r.test\tPTR\t"]),
        ("in\\.dot.test.", "A", "10.0.0.1", [b"in.dot.test\tA\t10.0.0.1"]),
    ]

    def test_each_type(self):
        for owner, rrtype, rdata, expected in self.CASES:
            with self.subTest(rrtype=rrtype, rdata=rdata):
                self.assertEqual(digtranscript.record_lines(owner, rrtype, rdata), expected)


DIG_NXDOMAIN = """\
;; Got answer:
;; ->>HEADER<<- opcode: QUERY, status: NXDOMAIN, id: 7
;; flags: qr aa rd; QUERY: 1, ANSWER: 0, AUTHORITY: 1, ADDITIONAL: 0

;; AUTHORITY SECTION:
example.test.\t\t300\tIN\tSOA\tns.example.test. hostmaster.example.test. 1 2 3 4 5
"""
DIG_ANSWER = """\
;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 8
;; flags: qr rd; QUERY: 1, ANSWER: 1, AUTHORITY: 1, ADDITIONAL: 0

;; ANSWER SECTION:
www.example.test.\t300\tIN\tA\t192.0.2.1

;; AUTHORITY SECTION:
example.test.\t\t300\tIN\tNS\tns.example.test.
"""


class Transcripts(unittest.TestCase):
    def test_no_answer_shows_no_record(self):
        self.assertEqual(digtranscript.expected_transcript(DIG_NXDOMAIN, "ALL", "nx.example.test"), [
            b"Query:All records (ALL):nx.example.test", b"Authoritative Answer", b"Name does not exist",
            b"Complete:NO_DATA nx.example.test\r", b""])

    def test_answer_and_authority_without_aa(self):
        self.assertEqual(digtranscript.expected_transcript(DIG_ANSWER, "A", "www.example.test"), [
            b"Query:Address (A):www.example.test", b"www.example.test\tA\t192.0.2.1",
            b"example.test\tNS\tns.example.test", b"Complete: www.example.test\r", b""])


class Log(unittest.TestCase):
    LOG = [b"Init", b"Linux sockets", b"Running", b"Max Sockets = 1024 Max UDP Datagram = 65507",
           b"-3 Resolver::Construct", b"  localhost", b"postEvent(WCOMPLETE,)", b"Query:Address (A):a.b",
           b"a.b\tA\t10.0.0.1", b"12 SocketBase::release", b"Complete: a.b\r", b""]

    def test_split(self):
        self.assertEqual(logfile.startup_length(self.LOG), 4)
        self.assertEqual(logfile.transcript_lines(self.LOG),
                         [b"Query:Address (A):a.b", b"a.b\tA\t10.0.0.1", b"Complete: a.b\r", b""])
        self.assertEqual(len(logfile.trace_lines(self.LOG)), 4)

    def test_no_startup_record(self):
        self.assertEqual(logfile.startup_length([b"Query:x"]), 0)


class Scripts(unittest.TestCase):
    def test_parse(self):
        parsed = script.parse("@ini\n  [Settings]\n  FileDebug=1\n@server\n@lookup MX a.b\n"
                              "| Query:Mail Exchange (MX):a.b\n| x\\ty\\r\\xc8\n|\n@close\n@saved\n  [S]\n")
        self.assertEqual(parsed.ini, "[Settings]\nFileDebug=1\n")
        self.assertEqual([(s.action, s.args) for s in parsed.steps],
                         [("server", [""]), ("lookup", ["MX", "a.b"]), ("close", [])])
        self.assertEqual(parsed.steps[1].expected, [b"Query:Mail Exchange (MX):a.b", b"x\ty\r\xc8", b""])
        self.assertEqual(parsed.saved, "[S]\n")

    def test_errors(self):
        for text in ("| line before any action\n", "@lookup AAAA a.b\n", "@frobnicate\n", "plain\n"):
            with self.subTest(text=text), self.assertRaises(ValueError):
                script.parse(text)


if __name__ == "__main__":
    unittest.main()

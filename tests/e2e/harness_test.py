"""The harness's own translations, checked on hand-written input: dig's presentation form
into Dromble's lines, the names Dromble asks for addresses, the log split into
transcript and trace lines, session scripts, the records of a zone file, the questions
the dialog is asked beside dig, the terminal's output cut into blocks and compared, a
sanitizer's report named as the reason a run ended, the libraries whose leaks are
suppressed."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
import digpresentation  # noqa: E402
import digtranscript  # noqa: E402
import logfile  # noqa: E402
import sanitizers  # noqa: E402
import script  # noqa: E402
import suppression_scope  # noqa: E402
import terminal  # noqa: E402
import zonefile  # noqa: E402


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
        ("example.test.", "SOA", r"ns\032x.example.test. host\009master.example.test. 1 2 3 4 5",
         [b"example.test\tSOA\tns x.example.test\thost\\009master.example.test"]),
        ("u.test.", "TYPE260", r"\# 0", [b"Unexpected RR 260 u.test", b"u.test\tTYPE260\t"]),
        ("r.test.", "PTR", ".", [b"r.test\tPTR\t"]),
        ("in\\.dot.test.", "A", "10.0.0.1", [b"in.dot.test\tA\t10.0.0.1"]),
    ]

    # The record types of today: their fields joined by tabs, the root name as ".", hex and
    # base64 whole, strings as their bytes, service parameters in Dromble's notation.
    CASES_OF_TODAY = [
        ("a.test.", "AAAA", "2001:db8::1", [b"a.test\tAAAA\t2001:db8::1"]),
        ("a.test.", "AAAA", "2001:DB8:0:0:1:0:0:1", [b"a.test\tAAAA\t2001:db8::1:0:0:1"]),
        ("a.test.", "AAAA", "2001:db8:0:1:0:0:0:1", [b"a.test\tAAAA\t2001:db8:0:1::1"]),
        ("a.test.", "AAAA", "::ffff:192.0.2.1", [b"a.test\tAAAA\t::ffff:192.0.2.1"]),
        ("a.test.", "AAAA", "::ffff:c000:201", [b"a.test\tAAAA\t::ffff:192.0.2.1"]),
        ("a.test.", "AAAA", "fe80::", [b"a.test\tAAAA\tfe80::"]),
        ("_s._tcp.t.", "SRV", "10 60 5060 host.example.test.", [b"_s._tcp.t\tSRV\t10\t60\t5060\thost.example.test"]),
        ("_s._tcp.t.", "SRV", "0 0 0 .", [b"_s._tcp.t\tSRV\t0\t0\t0\t."]),
        ("n.test.", "NAPTR", r'100 10 "U" "E2U+sip" "!^\\+(.*)$!sip:\\1@example.test!" .',
         [b"n.test\tNAPTR\t100\t10\tU\tE2U+sip\t!^\\+(.*)$!sip:\\1@example.test!\t."]),
        ("n.test.", "NAPTR", '102 20 "S" "SIP+D2U" "" _sip._tcp.example.test.',
         [b"n.test\tNAPTR\t102\t20\tS\tSIP+D2U\t\t_sip._tcp.example.test"]),
        ("n.test.", "NAPTR", r'1 2 "" "a\009b" "" x.test.', [b"n.test\tNAPTR\t1\t2\t\ta\\009b\t\tx.test"]),
        ("d.test.", "DS", "1 13 2 42b453bb4f89bad341c8c6c1f99867617385e0753e446bce50318a53 DA1CAB2C",
         [b"d.test\tDS\t1\t13\t2\t42B453BB4F89BAD341C8C6C1F99867617385E0753E446BCE50318A53DA1CAB2C"]),
        ("d.test.", "DS", "54321 8 1 EB18D7DDE657C47B6719285CB6B89C4F77CFADE0",
         [b"d.test\tDS\t54321\t8\t1\tEB18D7DDE657C47B6719285CB6B89C4F77CFADE0"]),
        ("s.test.", "SSHFP", "4 2 BDBC0D7B3DFC7FA59689935779CAD0D6098162485EDFDC36A268AA09 941CC5F6",
         [b"s.test\tSSHFP\t4\t2\tBDBC0D7B3DFC7FA59689935779CAD0D6098162485EDFDC36A268AA09941CC5F6"]),
        ("k.test.", "DNSKEY", "256 3 8 AwEAAXgUfLq5/MjeFrNnICzShR4JMpNOY/q52KmwNvD6TGM2LeQXXvwt 8anAuhTm wpTItdA=",
         [b"k.test\tDNSKEY\t256\t3\t8\tAwEAAXgUfLq5/MjeFrNnICzShR4JMpNOY/q52KmwNvD6TGM2LeQXXvwt8anAuhTmwpTItdA="]),
        ("_443._tcp.t.", "TLSA", "3 1 1 CCB3537A8806E3CA0D9A82598AE0D085EC4EDF232E2E733D42367428 E690537F",
         [b"_443._tcp.t\tTLSA\t3\t1\t1\tCCB3537A8806E3CA0D9A82598AE0D085EC4EDF232E2E733D42367428E690537F"]),
        ("c.test.", "CAA", '0 issue "ca.example.net; account=12345"',
         [b"c.test\tCAA\t0\tissue\tca.example.net; account=12345"]),
        ("c.test.", "CAA", '128 tbs ""', [b"c.test\tCAA\t128\ttbs\t"]),
        ("c.test.", "CAA", r'0 iodef "a\009\"b\127"', [b'c.test\tCAA\t0\tiodef\ta\\009"b\\127']),
        ("v.test.", "SVCB", "0 www.example.test.", [b"v.test\tSVCB\t0\twww.example.test"]),
        ("v.test.", "SVCB", "3 .", [b"v.test\tSVCB\t3\t."]),
        ("v.test.", "SVCB", "1 . mandatory=alpn,port alpn=\"h2,h3\" port=8443 ipv4hint=192.0.2.1,192.0.2.2 "
         "ech=pgXuJniyV1rx7QV7Dt0QtXbfhA8xw6QsRky/z4M1sjRorCQQ5/h7z1z23j6LDA== "
         "ipv6hint=2001:db8::1,2001:DB8:0:0:1:0:0:53",
         [b"v.test\tSVCB\t1\t.\tmandatory=alpn,port alpn=h2,h3 port=8443 ipv4hint=192.0.2.1,192.0.2.2 "
          b"ech=pgXuJniyV1rx7QV7Dt0QtXbfhA8xw6QsRky/z4M1sjRorCQQ5/h7z1z23j6LDA== "
          b"ipv6hint=2001:db8::1,2001:db8::1:0:0:53"]),
        # dig names keys 7 and 8 by number, and escapes a comma or backslash inside an alpn id twice.
        ("v.test.", "SVCB", r'2 www.example.test. alpn="a\\,b,c\\\\d" key7="/dns-query{?dns}" key65000="hi there\\x"',
         [b"v.test\tSVCB\t2\twww.example.test\t"
          b"alpn=a\\,b,c\\\\d dohpath=/dns-query{?dns} key65000=hi\\032there\\\\x"]),
        ("v.test.", "SVCB", r'4 . mandatory=key65000,key7 key7="/q" key8 key65000="a\009b\127c"',
         [b"v.test\tSVCB\t4\t.\tmandatory=key65000,dohpath dohpath=/q ohttp key65000=a\\009b\\127c"]),
        # A dig that names keys 7 and 8 is understood too.
        ("h.test.", "HTTPS", '1 . alpn="h2" no-default-alpn dohpath="/q{?dns}" ohttp ipv6hint=::ffff:192.0.2.1',
         [b"h.test\tHTTPS\t1\t.\talpn=h2 no-default-alpn dohpath=/q{?dns} ohttp ipv6hint=::ffff:192.0.2.1"]),
    ]

    def test_each_type(self):
        for owner, rrtype, rdata, expected in self.CASES + self.CASES_OF_TODAY:
            with self.subTest(rrtype=rrtype, rdata=rdata):
                self.assertEqual(digtranscript.record_lines(owner, rrtype, rdata), expected)


class FullPresentation(unittest.TestCase):
    # dig's report of a truncated reply asked again over TCP, as dig 9.18 writes it.
    REPORT = """;; Truncated, retrying in TCP mode.
;; Got answer:
;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 61028
;; flags: qr aa rd; QUERY: 1, ANSWER: 2, AUTHORITY: 1, ADDITIONAL: 0
;; WARNING: recursion requested but not available

;; QUESTION SECTION:
;big.example.test.\t\tIN\tA

;; ANSWER SECTION:
big.example.test.\t300\tIN\tA\t10.2.0.1
big.example.test.\t300\tIN\tA\t10.2.0.2

;; AUTHORITY SECTION:
example.test.\t\t300\tIN\tNS\tns.example.test.

;; Query time: 0 msec
;; SERVER: ::1#53(::1) (TCP)
;; WHEN: Fri Jan 01 08:11:34 UTC 2027
;; MSG SIZE  rcvd: 707
"""
    BLOCK = [
        ";; Reply truncated, asking again over TCP",
        ";; status: NOERROR, id: 4660, opcode: QUERY, flags: qr aa rd; "
        "QUERY: 1, ANSWER: 2, AUTHORITY: 1, ADDITIONAL: 0",
        ";; QUESTION SECTION:",
        ";big.example.test.\tIN\tA",
        ";; ANSWER SECTION:",
        "big.example.test.\t300\tIN\tA\t10.2.0.1",
        "big.example.test.\t300\tIN\tA\t10.2.0.2",
        ";; AUTHORITY SECTION:",
        "example.test.\t300\tIN\tNS\tns.example.test.",
        ";; SERVER: ::1 port 53 (TCP), 707 bytes, 0.42 ms",
    ]

    def test_report(self):
        report = digpresentation.parse_report(self.REPORT)
        self.assertEqual((report.status, report.opcode, report.flags, report.counts, report.retried_over_tcp),
                         ("NOERROR", "QUERY", ["qr", "aa", "rd"], (1, 2, 1, 0), True))
        self.assertEqual((report.server, report.port, report.transport, report.size), ("::1", 53, "TCP", 707))
        self.assertEqual(list(report.sections), ["QUESTION", "ANSWER", "AUTHORITY"])
        self.assertEqual(report.sections["AUTHORITY"], ["example.test.\t\t300\tIN\tNS\tns.example.test."])

    def test_no_report(self):
        with self.assertRaises(digpresentation.DigError):
            digpresentation.parse_report(";; communications error to ::1#53: timed out\n")

    def test_block_beside_the_report(self):
        expected = digpresentation.expected_block(digpresentation.parse_report(self.REPORT))
        self.assertEqual(digpresentation.presented_block(self.BLOCK), expected)
        self.assertEqual(digpresentation.question_line(self.BLOCK), ";big.example.test. IN A")
        self.assertEqual(expected[1], ";; status: NOERROR, id: ID, opcode: QUERY, flags: qr aa rd; QUERY: 1, "
                                      "ANSWER: 2, AUTHORITY: 1, ADDITIONAL: 0")
        self.assertEqual(expected[-1], ";; SERVER: ::1 port 53 (TCP), 707 bytes, T ms")

    def test_each_difference_shows(self):
        for index, line in [(0, "Reply truncated"), (1, ";; status: NOERROR, id: 1, opcode: QUERY, flags: qr rd; "
                                                        "QUERY: 1, ANSWER: 2, AUTHORITY: 1, ADDITIONAL: 0"),
                            (5, "big.example.test.\t300\tIN\tA\t10.2.0.9"),
                            (9, ";; SERVER: ::1 port 53 (UDP), 707 bytes, 0.42 ms"),
                            (9, ";; SERVER: ::1 port 53 (TCP), 708 bytes, 0.42 ms")]:
            block = list(self.BLOCK)
            block[index] = line
            with self.subTest(line=line):
                self.assertNotEqual(digpresentation.presented_block(block),
                                    digpresentation.expected_block(digpresentation.parse_report(self.REPORT)))

    def test_elapsed_forms(self):
        for text, right in [("0.42", True), ("9.99", True), ("10.00", True), ("10.0", True), ("99.9", True),
                            ("100.0", True), ("100", True), ("1234", True), ("0.4", False), ("12.34", False),
                            ("12", False), ("150.5", False), ("1", False), ("", False), ("-1.00", False)]:
            with self.subTest(text=text):
                self.assertEqual(digpresentation.elapsed_form(text), right)

    def test_wrong_forms(self):
        for line in (";; status: NOERROR, opcode: QUERY, flags: qr", ";; SERVER: ::1 port 53 (UDP), 7 bytes, 1 ms"):
            with self.subTest(line=line), self.assertRaises(ValueError):
                digpresentation.presented_block([line])


class Ip6ArpaNames(unittest.TestCase):
    NAME = "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"
    CASES = [  # (address text, its ip6.arpa name)
        ("2001:db8::1", NAME),
        # Every text form of RFC 4291 section 2.2 gives the one name, in lower case.
        ("2001:0DB8:0000:0000:0000:0000:0000:0001", NAME),
        ("2001:db8:0:0:0:0:0.0.0.1", NAME),
        ("2001:db8::1:0:0:1", "1.0.0.0.0.0.0.0.0.0.0.0.1.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"),
        ("2001:db8:1:2:3:4:5:6", "6.0.0.0.5.0.0.0.4.0.0.0.3.0.0.0.2.0.0.0.1.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa"),
        ("::", "0." * 32 + "ip6.arpa"),
        ("::1", "1." + "0." * 31 + "ip6.arpa"),
        ("FEDC:BA98:7654:3210::", "0." * 16 + "0.1.2.3.4.5.6.7.8.9.a.b.c.d.e.f.ip6.arpa"),
        ("::ffff:192.0.2.1", "1.0.2.0.0.0.0.c.f.f.f.f." + "0." * 20 + "ip6.arpa"),
    ]

    def test_names(self):
        for text, name in self.CASES:
            with self.subTest(text=text):
                self.assertEqual(digtranscript.ip6_arpa_name(text), name)

    def test_no_address(self):
        for text in ("192.0.2.1", "www.example.test", "2001:db8::g", "2001:db8::1::2", "[::1]", "fe80::1%lo", ""):
            with self.subTest(text=text), self.assertRaises(ValueError):
                digtranscript.ip6_arpa_name(text)


class InAddrArpaNames(unittest.TestCase):
    CASES = [  # (address text, its in-addr.arpa name): the parts reversed as typed
        ("192.0.2.1", "1.2.0.192.in-addr.arpa"),
        ("10.1", "1.10.in-addr.arpa"),
        ("127", "127.in-addr.arpa"),
        ("0x7f.1", "1.0x7f.in-addr.arpa"),
    ]

    def test_names(self):
        for text, name in self.CASES:
            with self.subTest(text=text):
                self.assertEqual(digtranscript.in_addr_arpa_name(text), name)

    def test_no_address(self):
        # inet_addr's error value, names (also reversed names typed out), IPv6, nothing.
        for text in ("255.255.255.255", "www.example.test", "1.2.0.192.in-addr.arpa", "1.2.3.4.5", "::1", ""):
            with self.subTest(text=text), self.assertRaises(ValueError):
                digtranscript.in_addr_arpa_name(text)


class SentQuestions(unittest.TestCase):
    def test_query_lines(self):
        for code, typed, line in [
            ("MX", "example.test", b"Query:Mail Exchange (MX):example.test"),
            ("A", "192.0.2.10", b"Query:All records (ALL):10.2.0.192.in-addr.arpa"),
            ("PTR", "2001:db8::1", b"Query:All records (ALL):" + Ip6ArpaNames.NAME.encode()),
            ("A", "255.255.255.255", b"Query:Address (A):255.255.255.255"),
        ]:
            with self.subTest(typed=typed):
                self.assertEqual(cases.query_line(code, typed), line)


class TerminalOutput(unittest.TestCase):
    def test_blocks(self):
        out = b"Query:Address (A):a.b\na.b\tA\t10.0.0.1\nComplete: a.b\n\nQuery:x\nComplete:TIMEOUT x\n\n"
        self.assertEqual(terminal.output_blocks(out), [
            (b"Query:Address (A):a.b", b"a.b\tA\t10.0.0.1", b"Complete: a.b", b""),
            (b"Query:x", b"Complete:TIMEOUT x", b"")])
        self.assertEqual(terminal.output_blocks(b""), [])

    def test_not_blocks(self):
        for out in (b"Query:x\r\nComplete: x\r\n\n",  # CR LF line ends
                    b"Query:x\nComplete: x\n\nQuery:y\n",  # a block without its empty line
                    b"Query:x\nComplete: x\n",
                    b"Query:x\nComplete: x\n\n\n",  # an empty line too many
                    b"\n",
                    b"Query:x\nComplete: x\n\nQuery:y"):  # no LF at the end
            with self.subTest(out=out), self.assertRaises(ValueError):
                terminal.output_blocks(out)

    def test_dialog_lines(self):
        self.assertEqual(terminal.terminal_lines([b"Query:x", b"x\tTXT\ta\t", b"Complete: x\r", b""]),
                         [b"Query:x", b"x\tTXT\ta\t", b"Complete: x", b""])

    def test_unmatched_as_multiset(self):
        a, b, c = (b"Query:a", b""), (b"Query:b", b""), (b"Query:c", b"")
        self.assertEqual(terminal.unmatched([a, b, a], [b, a, a]), ([], []))
        self.assertEqual(terminal.unmatched([a, b, a], [a, c]), ([a, b], [c]))
        self.assertEqual(terminal.unmatched([a], [a, a]), ([], [a]))

    def test_expected_blocks_of_a_session(self):
        parsed = script.parse("@lookup A a.b\n| Query:Address (A):a.b\n| Complete: a.b\\r\n|\n"
                              "@lookup A b..c\n| Cannot ask for \"b..c\": a label is empty\n"
                              "@server x\n@lookup A a.b\n| Error HOST_NOT_FOUND resolving x\\r\n|\n"
                              "@lookup MX a.b\n| Query:Mail Exchange (MX):a.b\n| Complete:NO_DATA a.b\\r\n|\n"
                              "@lookup A a.b\n| Query:Address (A):a.b\n| Complete: a.b\\r\n|\n")
        self.assertEqual(terminal.expected_blocks(parsed.steps), {
            b"Query:Address (A):a.b": (b"Query:Address (A):a.b", b"Complete: a.b\r", b""),
            b"Query:Mail Exchange (MX):a.b": (b"Query:Mail Exchange (MX):a.b", b"Complete:NO_DATA a.b\r", b"")})

    def test_expected_blocks_disagree(self):
        parsed = script.parse("@lookup A a.b\n| Query:Address (A):a.b\n| Complete: a.b\\r\n|\n"
                              "@lookup A a.b\n| Query:Address (A):a.b\n| Complete:TIMEOUT a.b\\r\n|\n")
        with self.assertRaises(ValueError):
            terminal.expected_blocks(parsed.steps)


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


DIG_TRUNCATED = """\
;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 9
;; flags: qr aa tc rd; QUERY: 1, ANSWER: 0, AUTHORITY: 0, ADDITIONAL: 0
"""
DIG_OVER_TCP = """\
;; ->>HEADER<<- opcode: QUERY, status: NOERROR, id: 10
;; flags: qr rd; QUERY: 1, ANSWER: 2, AUTHORITY: 1, ADDITIONAL: 0

;; ANSWER SECTION:
big.example.test.\t300\tIN\tA\t10.2.0.1
big.example.test.\t300\tIN\tA\t10.2.0.2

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

    def test_truncated_reply_is_asked_again_over_tcp(self):
        # Nothing of the truncated reply is shown (its AA neither): the reply over TCP is.
        self.assertEqual(digtranscript.expected_transcript(DIG_TRUNCATED, "A", "big.example.test", DIG_OVER_TCP), [
            b"Query:Address (A):big.example.test", b"Reply truncated, asking again over TCP",
            b"big.example.test\tA\t10.2.0.1", b"big.example.test\tA\t10.2.0.2",
            b"example.test\tNS\tns.example.test", b"Complete: big.example.test\r", b""])
        self.assertTrue(digtranscript.truncated(DIG_TRUNCATED))
        self.assertFalse(digtranscript.truncated(DIG_OVER_TCP))

    def test_truncated_reply_needs_the_report_over_tcp(self):
        with self.assertRaises(digtranscript.DigError):
            digtranscript.expected_transcript(DIG_TRUNCATED, "A", "big.example.test")

    def test_new_type_list_rows(self):
        self.assertEqual(digtranscript.expected_transcript(DIG_NXDOMAIN, "CAA", "nx.example.test")[0],
                         b"Query:CA Authorization (CAA):nx.example.test")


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
        for text in ("| line before any action\n", "@lookup NAPTR a.b\n", "@frobnicate\n", "plain\n"):
            with self.subTest(text=text), self.assertRaises(ValueError):
                script.parse(text)


class ZoneFile(unittest.TestCase):
    def test_records(self):
        text = ("$ORIGIN z.test.\n$TTL 300\n@ SOA ns hm 1 2 3 4 5\n  NS ns ; comment\n"
                "k 300 IN DNSKEY 256 3 8 ( AwEA\n  AAAA\n  ) \nt TXT \"a ; (\"\n  A 10.0.0.1\n")
        with tempfile.NamedTemporaryFile("w", suffix=".zone") as zone:
            zone.write(text)
            zone.flush()
            self.assertEqual(zonefile.records(zone.name), [
                ("z.test", "SOA"), ("z.test", "NS"), ("k.z.test", "DNSKEY"), ("t.z.test", "TXT"), ("t.z.test", "A")])


class DialogQuestions(unittest.TestCase):
    """The dialog is asked a part of the questions the terminal compares with dig, and
    still meets every record type of the zones, every zone, every row of the Type list,
    a name that lacks its type, each name kept for the dialog, the special questions and
    the addresses typed as names."""

    def setUp(self):
        self.part = cases.dialog_questions()
        self.zones = cases.zone_records()
        self.types_at = {}  # owner: the record types it holds
        for records in self.zones.values():
            for owner, rrtype in records:
                self.types_at.setdefault(owner, set()).add(rrtype)

    def test_a_part_of_the_whole_in_its_order(self):
        whole = cases.questions() + cases.ADDRESS_LOOKUPS
        self.assertEqual(self.part, [question for question in whole if question in self.part])
        self.assertEqual(len(set(self.part)), len(self.part))
        self.assertLess(len(self.part), len(whole))

    def test_every_record_type_in_an_answer(self):
        # An ALL answer holds all of a name's records only where they are of one type:
        # the server answers ALL at a name of several types with one record set.
        sent = [cases.sent_question(code, name) for code, name in self.part]
        for rrtype in set().union(*self.types_at.values()):
            with self.subTest(type=rrtype):
                self.assertTrue(any(self.types_at.get(name) == {rrtype} if code == "ALL"
                                    else code == rrtype and rrtype in self.types_at.get(name, set())
                                    for code, name in sent))

    def test_every_zone(self):
        names = {cases.sent_question(code, name)[1] for code, name in self.part}
        for zone, records in self.zones.items():
            with self.subTest(zone=zone):
                self.assertTrue(names & {owner for owner, _type in records})

    def test_every_row_a_type_lacked_and_every_kept_question(self):
        self.assertEqual({code for code, _name in self.part}, set(script.TYPES))
        self.assertTrue(any(code != "ALL" and name in self.types_at and code not in self.types_at[name]
                            for code, name in self.part))
        kept = [("ALL", name) for name in cases.DIALOG_NAMES] + cases.SPECIAL_QUESTIONS + cases.ADDRESS_LOOKUPS
        self.assertEqual([question for question in kept if question not in self.part], [])


LEAK_REPORT = """\
QStandardPaths: wrong permissions on runtime directory
=================================================================
==4711==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 192 byte(s) in 1 object(s) allocated from:
    #0 0x55d0c8a1b17e in malloc (/build/app/ui/dromble+0xa417e) (BuildId: 42bff67f6690a3ce)
    #1 0x7f0ecc8d1431  (/lib/x86_64-linux-gnu/libfontconfig.so.1+0x23431) (BuildId: cdc43030611)
    #2 0x7f0ecc8d1bfc  (/lib/x86_64-linux-gnu/libfontconfig.so.1+0x23bfc) (BuildId: cdc43030611)

-----------------------------------------------------
Suppressions used:
  count      bytes template
      1       1032 libdbus-1.so
-----------------------------------------------------

SUMMARY: AddressSanitizer: 192 byte(s) leaked in 1 allocation(s).
"""


class SanitizerReports(unittest.TestCase):
    CASES = [  # (the program's output, the report named as the reason it ended)
        (LEAK_REPORT, "LeakSanitizer report: detected memory leaks\n"
                      "    Direct leak of 192 byte(s) in 1 object(s) allocated from:\n"
                      "    #0 0x55d0c8a1b17e in malloc (/build/app/ui/dromble+0xa417e)\n"
                      "    #1 0x7f0ecc8d1431  (/lib/x86_64-linux-gnu/libfontconfig.so.1+0x23431)"),
        ("==99==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010 at pc 0x5 bp 0x7 sp 0x7\n"
         "READ of size 1 at 0x602000000010 thread T0\n"
         "    #0 0x55d in dns::readName() /src/dns/name.cpp:40:12\n",
         "AddressSanitizer report: heap-use-after-free on address 0x602000000010 at pc 0x5 bp 0x7 sp 0x7\n"
         "    READ of size 1 at 0x602000000010 thread T0\n    #0 0x55d in dns::readName() /src/dns/name.cpp:40:12"),
        ("AddressSanitizer:DEADLYSIGNAL\n==7==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000\n",
         "AddressSanitizer report: SEGV on unknown address 0x000000000000"),
        ("/src/dns/codec.cpp:88:17: runtime error: shift exponent 40 is too large for 32-bit type 'uint32_t'\n"
         "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior /src/dns/codec.cpp:88:17 in\n",
         "UndefinedBehaviorSanitizer report: shift exponent 40 is too large for 32-bit type 'uint32_t'\n"
         "    SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior /src/dns/codec.cpp:88:17 in"),
        # A clean run of the sanitizer build lists the suppressions it used: no report.
        ("-----\nSuppressions used:\n  count      bytes template\n      1       1032 libdbus-1.so\n-----\n", None),
        ("dromble: cannot open a display: :99\n", None),
        ("", None),
    ]

    def test_report(self):
        for output, want in self.CASES:
            with self.subTest(output=output[:40]):
                self.assertEqual(sanitizers.report(output), want)

    def test_ending_names_the_report(self):
        first = "status 1: LeakSanitizer report: detected memory leaks"
        self.assertEqual(sanitizers.ending(1, LEAK_REPORT).splitlines()[0], first)
        self.assertEqual(sanitizers.ending(1, "dromble: cannot open a display: :99\n"), "status 1")
        self.assertEqual(sanitizers.ending(None, LEAK_REPORT), "still running")
        run = terminal.Run(args=["-tmx", "a.test"], status=1, out=b"", err=LEAK_REPORT.encode(), ini_kept=True)
        self.assertEqual(run.describe().splitlines()[0], "dromble -tmx a.test: " + first)


class LeakSuppressions(unittest.TestCase):
    def test_libraries_of_the_system_are_suppressed(self):
        with open(suppression_scope.SUPPRESSIONS) as supp:
            patterns = suppression_scope.suppressed_libraries(supp.read())
        self.assertEqual(sorted(patterns), ["libdbus-1.so", "libfontconfig.so"])

    def test_a_linked_suppressed_library_is_found(self):
        readelf = (" 0x0000000000000001 (NEEDED)             Shared library: [libQt6Core.so.6]\n"
                   " 0x0000000000000001 (NEEDED)             Shared library: [libfontconfig.so.1]\n"
                   " 0x000000000000000e (SONAME)             Library soname: [libfontconfig.so.2]\n")
        linked = suppression_scope.needed(readelf)
        self.assertEqual(linked, ["libQt6Core.so.6", "libfontconfig.so.1"])
        self.assertEqual(suppression_scope.conflicts(linked, ["libfontconfig.so", "libdbus-1.so"]),
                         ["libfontconfig.so.1 (leak:libfontconfig.so)"])
        self.assertEqual(suppression_scope.conflicts(["libQt6Core.so.6"], ["libfontconfig.so"]), [])


if __name__ == "__main__":
    unittest.main()

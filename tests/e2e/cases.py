"""The end-to-end cases. Each returns the list of its failures (empty: passed)."""

import difflib
import functools
import os
import re
import socket

import digtranscript
import logfile
import dnswire
import sandbox
import script as scripts
import zonefile
from display import Desktop, start_xvfb
from nameserver import Upstream, start_nsd
from processes import Processes
from sandbox import Skip
from session import Dromble
from terminal import Terminal

HERE = os.path.dirname(os.path.abspath(__file__))
SESSIONS = os.path.join(HERE, "sessions")
STORED_REPLIES = os.path.join(HERE, "..", "wire", "nsd-replies.txt")

SERVER = "127.53.53.53"  # the test's name server, typed as an address
IPV6_SERVER = sandbox.IPV6_LOOPBACK  # where it also listens wherever loopback has ::1
LINK_LOCAL_SERVER = f"{sandbox.LINK_LOCAL}%{sandbox.LINK_LOCAL_ZONE}"
STEP_TIMEOUT = 15  # seconds; above the default ClientTimeout of 10
UDP_DATAGRAM_LIMIT = b"65507"


class Context:
    def __init__(self, mode: str, private_resolver: bool, work: str, processes: Processes, dromble: str | None):
        self.mode = mode
        self.private_resolver = private_resolver
        self.work = work
        self.processes = processes
        self.dromble = dromble
        self.ipv6_missing = sandbox.ipv6_missing()
        self._desktop = None

    def nameserver(self, *addresses: str) -> None:
        """Starts nsd on the addresses given and, where loopback has it, on ::1."""
        if self.ipv6_missing is None:
            addresses += (IPV6_SERVER,)
        start_nsd(self.processes, os.path.join(self.work, "nsd"), addresses)

    def desktop(self) -> Desktop:
        if self._desktop is None:
            self._desktop = Desktop(start_xvfb(self.processes, os.path.join(self.work, "xvfb.log")))
        return self._desktop

    def _need_program(self) -> None:
        if not self.dromble or not os.access(self.dromble, os.X_OK):
            raise Skip(f"the dromble program is not built ({self.dromble})")

    def program(self, name: str) -> Dromble:
        self._need_program()
        return Dromble(self.processes, self.desktop(), self.dromble, os.path.join(self.work, name))

    def terminal(self, name: str) -> Terminal:
        """The program run in a terminal, with arguments and without a display."""
        self._need_program()
        return Terminal(self.dromble, os.path.join(self.work, name))

    def resolv_conf(self, text: str) -> None:
        """Gives the private /etc/resolv.conf the text, for the programs started after."""
        self.need_namespace("a resolver configuration of the test's own")
        sandbox.write_resolv_conf(self.work, text)

    def need_ipv6(self, why: str) -> None:
        if self.ipv6_missing is not None:
            raise Skip(f"{why} needs a name server on {IPV6_SERVER}, but {self.ipv6_missing}")

    def need_namespace(self, why: str) -> None:
        if self.mode != sandbox.NAMESPACE or not self.private_resolver:
            raise Skip(f"{why} needs the private namespaces with their own resolver files "
                       "(this run uses the machine's own loopback)")


def printable(lines) -> list[str]:
    return [repr(line)[2:-1] for line in lines]


def diff(expected, actual, what: str) -> str:
    return "\n".join(difflib.unified_diff(printable(expected), printable(actual), f"expected {what}",
                                          f"Dromble's {what}", lineterm="", n=2))


def run_script(context: Context, program: Dromble, script: scripts.Script, upstream: Upstream | None = None):
    """Performs the script's actions and compares the transcript and the saved settings."""
    failures = []
    program.start(script.ini)
    expected = []
    ended = False
    for step in script.steps:
        if step.action == "server":
            program.set_server(step.args[0])
        elif step.action == "lookup":
            program.lookup(*step.args)
        elif step.action == "enter":
            program.press_enter()
        elif step.action == "wait-upstream":
            if not upstream or not upstream.seen(step.args[0], STEP_TIMEOUT):
                failures.append(f"the system resolver never asked for {step.args[0]}")
                break
        elif step.action == "save":
            program.save()
        elif step.action in ("close", "close-button"):
            status = program.close(key="Escape" if step.action == "close" else "alt+c")
            ended = True
            if status is None:
                failures.append("Dromble still runs 20 seconds after it was closed")
            elif status != 0:
                failures.append(f"Dromble ended with {program.ending()}" + program.describe_output())
        expected += step.expected
        if not ended and not program.wait_for_transcript(len(expected), STEP_TIMEOUT):
            failures.append(f"after @{step.action} {' '.join(step.args)}: the transcript holds "
                            f"{len(program.transcript())} lines, {len(expected)} expected"
                            + program.describe_end())
            break
    if not ended and program.process.poll() is None:
        if program.close() is None:
            failures.append("Dromble still runs 20 seconds after it was closed")
    actual = program.transcript()
    if actual != expected:
        failures.append("transcript lines differ (log: " + program.log_path + ")\n"
                        + diff(expected, actual, "transcript"))
    if script.saved is not None:
        expected_ini = logfile.ini_entries(script.saved)
        saved = program.saved_ini()
        actual_ini = logfile.ini_entries(saved)
        if actual_ini != expected_ini:
            failures.append("saved Dromble.ini differs\n"
                            + diff([repr(e).encode() for e in expected_ini],
                                   [repr(e).encode() for e in actual_ini], "Dromble.ini")
                            + "\n--- saved file ---\n" + saved)
    return failures


def load(name: str) -> scripts.Script:
    with open(os.path.join(SESSIONS, name)) as text:
        return scripts.parse(text.read())


def check_startup(program: Dromble) -> list[str]:
    """The log begins with the start-up record, then the trace of the lookup of the
    local host's name (which the test's hosts file maps)."""
    lines = program.log()
    count = logfile.startup_length(lines)
    if count == 0:
        return ["the log does not begin with Init ... Max Sockets = ...:\n" + "\n".join(printable(lines[:5]))]
    failures = [f"empty start-up line {index}" for index in range(1, count - 1) if not lines[index]]
    if not lines[count - 1].endswith(b" Max UDP Datagram = " + UDP_DATAGRAM_LIMIT):
        failures.append("start-up line: " + printable([lines[count - 1]])[0])
    host = re.escape(socket.gethostname().encode())
    first_transcript = next((i for i in range(count, len(lines)) if not logfile.TRACE.match(lines[i])), len(lines))
    resolve = re.compile(rb"^-?\d+ Resolver::resolve " + host + rb" \(120\)$")
    if not any(resolve.match(line) for line in lines[count:first_transcript]):
        failures.append("no trace of the local host's lookup before the first transcript line")
    return failures


# --- the cases -------------------------------------------------------------------------


def server_replies(context: Context) -> list[str]:
    """The test server answers the stored questions with exactly the stored replies, so
    the zone here is the zone the codec's tests were recorded from."""
    context.nameserver(SERVER)
    failures = []
    comment = ""
    question = None
    count = 0
    with open(STORED_REPLIES) as stored:
        for line in stored:
            line = line.strip()
            if line.startswith("#"):
                comment = line[1:].strip()
            elif line.startswith("Q "):
                question = bytes.fromhex(line[2:])
            elif line.startswith("R ") and question is not None:
                count += 1
                reply = dnswire.exchange(SERVER, question, 3)
                if reply != bytes.fromhex(line[2:]):
                    failures.append(f"{comment}: the server replies {reply.hex() if reply else 'nothing'}")
    if count == 0:
        failures.append("no stored question in " + STORED_REPLIES)
    print(f"server-replies: {count} stored questions replayed")
    return failures


def lookups(context: Context) -> list[str]:
    """Every type of the Type list, the other record types through ALL, addresses typed
    as names, a name that does not exist, a type the name lacks, a referral, answers of
    500 bytes and beyond 512 (asked again over TCP); the start-up lines; the saved
    settings."""
    context.nameserver(SERVER)
    program = context.program("lookups")
    failures = run_script(context, program, load("lookups.txt"))
    if context.mode == sandbox.NAMESPACE and context.private_resolver:
        failures += check_startup(program)
    return failures


def hostname_server(context: Context) -> list[str]:
    """A host name as name server: it is resolved first, then the question follows by
    itself; the first run's settings file."""
    context.need_namespace("a name server at localhost")
    context.nameserver("127.0.0.1")
    return run_script(context, context.program("hostname-server"), load("hostname-server.txt"))


def server_states(context: Context) -> list[str]:
    """A server name that does not exist, a server that never answers, a server name
    whose lookup stays pending (pressing Lookup again, then closing Dromble while it
    runs)."""
    context.need_namespace("a name-server lookup that fails or stays pending")
    upstream = Upstream(sandbox.UPSTREAM_ADDRESS, silent=["slow.dromble.test"])
    try:
        return run_script(context, context.program("server-states"), load("server-states.txt"), upstream)
    finally:
        upstream.close()


def ipv6_server(context: Context) -> list[str]:
    """IPv6 name servers: ::1 plain, in brackets and written out, a link-local address
    with its zone, a host name mapped to ::1 only, and one mapped to an IPv4 address
    where nothing listens and to ::1, which is asked first (over UDP and TCP); then an
    IPv4 server again. IPv6 addresses typed as names, asked under ip6.arpa."""
    context.need_namespace("host names mapped to ::1")
    context.need_ipv6("the session of IPv6 name servers")
    sandbox.add_link_local()
    context.nameserver(SERVER, LINK_LOCAL_SERVER)
    return run_script(context, context.program("ipv6-server"), load("ipv6-server.txt"))


# IPv6 addresses typed as names (Type-list code, text), each asked under its ip6.arpa
# name whatever the code: one with two names in the reverse zone, one in upper case with
# every zero written, one with a single zero group kept, one in mixed notation, one that
# has no name, one outside the test's zones.
ADDRESS_LOOKUPS = [("PTR", "2001:db8::1"), ("A", "2001:0DB8:0000:0000:0001:0000:0000:0001"),
                   ("MX", "2001:db8:0:1::1"), ("ALL", "2001:db8::0.0.0.96"), ("PTR", "2001:db8::2"),
                   ("PTR", "fe80::")]


# The zone of the record types that only the full presentation reads: the classic lines
# tell of those above 255 as data they do not expect, so the questions of the classic
# lines leave it out.
FULL_PRESENTATION_ZONE = "rrtypes.test.zone"


@functools.cache
def zone_records(full_presentation: bool = False) -> dict[str, list[tuple[str, str]]]:
    """(owner, type) of every record of each of the test's zones, by zone file, the
    forward zone first; the zone of FULL_PRESENTATION_ZONE only where asked for, last."""
    zones = os.path.join(HERE, "zones")
    names = sorted(set(os.listdir(zones)) - {FULL_PRESENTATION_ZONE}, reverse=True)
    if full_presentation:
        names.append(FULL_PRESENTATION_ZONE)
    return {name: zonefile.records(os.path.join(zones, name)) for name in names}


# Questions beyond those of every name and every type: an alias asked for an address, an
# answer of 500 bytes, one beyond 512 (which comes over TCP), a referral.
SPECIAL_QUESTIONS = [("A", "alias.example.test"), ("A", "near.example.test"), ("A", "big.example.test"),
                     ("MX", "deleg.example.test")]


def questions() -> list[tuple[str, str]]:
    """Every name of the zones asked for all records, and every other type of the Type
    list asked of names that hold it and of a name that lacks it."""
    records = [record for zone in zone_records().values() for record in zone]
    names = list(dict.fromkeys(owner for owner, _type in records))
    asked = [("ALL", name) for name in names + ["nx.example.test"]]
    for code in scripts.TYPES:
        if code == "ALL":
            continue
        having = list(dict.fromkeys(owner for owner, rrtype in records if rrtype == code))
        lacking = next(name for name in names if name not in having)
        asked += [(code, name) for name in having[:2] + [lacking]]
    return list(dict.fromkeys(asked + SPECIAL_QUESTIONS))


# Names the dialog is asked for all records beside dig whatever else it is asked: bytes to
# escape in strings and names, bytes that are no UTF-8, service bindings with every
# parameter, a name that does not exist.
DIALOG_NAMES = ["txtesc.example.test", "odd.example.test", "oddtxt.example.test", "svc.example.test",
                "https.example.test", "nx.example.test"]


def answered_records(code: str, name: str) -> set[tuple[str, str]]:
    """(zone, record type) of the records the answer to the question certainly holds: the
    name's records of that type, or for ALL those of a name with records of one type
    only, since the server answers ALL at a name of several types with one of its
    record sets (RFC 8482 section 4.1)."""
    held = {(zone, rrtype) for zone, records in zone_records().items() for owner, rrtype in records if owner == name}
    if code != "ALL":
        return {(zone, rrtype) for zone, rrtype in held if rrtype == code}
    return held if len({rrtype for _zone, rrtype in held}) == 1 else set()


def dialog_questions() -> list[tuple[str, str]]:
    """The part of questions() and ADDRESS_LOOKUPS that the dialog is asked beside dig (the
    terminal is asked all of them), in the order of the whole list: DIALOG_NAMES, the
    special questions, every address typed as a name; each type of the Type list at the
    first name that holds it; the first question of a name that lacks its type; then
    each name asked for all records whose answer holds a record type not met yet or
    that lies in a zone not asked yet."""
    every = questions()
    chosen = [("ALL", name) for name in DIALOG_NAMES] + SPECIAL_QUESTIONS + ADDRESS_LOOKUPS
    chosen += [next((code, name) for asked, name in every if asked == code and answered_records(code, name))
               for code in scripts.TYPES if code != "ALL"]
    chosen.append(next((code, name) for code, name in every if code != "ALL" and not answered_records(code, name)))

    def met(question) -> set[str]:
        """The record types the answer holds and the zone of the name asked."""
        sent = sent_question(*question)
        zones = {zone for zone, records in zone_records().items() if sent[1] in {owner for owner, _type in records}}
        return {rrtype for _zone, rrtype in answered_records(*sent)} | zones

    seen = set().union(*map(met, chosen))
    for question in every:
        if question[0] == "ALL" and met(question) - seen:
            chosen.append(question)
            seen |= met(question)
    return [question for question in every + ADDRESS_LOOKUPS if question in chosen]


def blocks(lines: list[bytes]) -> list[list[bytes]]:
    """The transcript cut into lookups, each starting with its Query: line."""
    out = []
    for line in lines:
        if line.startswith(b"Query:") or not out:
            out.append([])
        out[-1].append(line)
    return out


def sent_question(code: str, typed: str) -> tuple[str, str]:
    """The Type-list code and name Dromble asks for when typed is in the Name box (or
    given to the terminal): an IPv4 or IPv6 address is asked for all records under its
    in-addr.arpa or ip6.arpa name."""
    for reversed_name in (digtranscript.in_addr_arpa_name, digtranscript.ip6_arpa_name):
        try:
            return "ALL", reversed_name(typed)
        except ValueError:
            pass
    return code, typed


def query_line(code: str, typed: str) -> bytes:
    """The Query: line that starts the lines of the question typed with code."""
    code, name = sent_question(code, typed)
    return b"Query:" + scripts.TYPES[code][1].encode() + b":" + name.encode()


def differential(context: Context) -> list[str]:
    """For the same questions, asked of the server at its IPv4 address, Dromble's
    transcript holds what dig reports, in Dromble's notation."""
    context.nameserver(SERVER)
    return compare_with_dig(context, SERVER, "differential")


def differential_v6(context: Context) -> list[str]:
    """The same comparison with the server asked at ::1, by dig and by Dromble."""
    context.need_ipv6("the comparison over IPv6")
    context.nameserver(SERVER)
    return compare_with_dig(context, IPV6_SERVER, "differential-v6")


def dig_expectations(server: str, asked: list[tuple[str, str]]) -> list[list[bytes]]:
    """For each question asked (Type-list code, name as typed), the transcript lines of
    dig's reply to it from server, or where the reply over UDP is truncated, of dig's
    reply over TCP."""
    expected = []
    for typed_code, typed in asked:
        code, name = sent_question(typed_code, typed)
        qtype = scripts.TYPES[code][2]
        dig = digtranscript.run_dig(server, name, qtype)
        over_tcp = digtranscript.run_dig(server, name, qtype, tcp=True) if digtranscript.truncated(dig) else None
        expected.append(digtranscript.expected_transcript(dig, code, name, over_tcp))
    return expected


def compare_with_dig(context: Context, server: str, label: str) -> list[str]:
    """Asks dig and Dromble (with server typed into the Name Server box) the dialog's part
    of the questions; for each, Dromble's lines must be those dig reports."""
    asked = dialog_questions()
    expected = dig_expectations(server, asked)
    program = context.program(label)
    # The default name server is set, so that no first run reads the machine's own
    # /etc/resolv.conf where the test runs on the machine's loopback.
    program.start(f"[Settings]\nFileDebug=1\nNameserver={server}\n")
    program.set_server(server)
    failures = []
    total = 0
    for (code, name), block in zip(asked, expected):
        program.lookup(code, name)
        total += len(block)
        if not program.wait_for_transcript(total, STEP_TIMEOUT):
            failures.append(f"{code} {name}: the transcript stops short" + program.describe_end())
            break
    status = program.close()
    if status != 0:
        failures.append(f"Dromble's exit after Escape: {program.ending()}" + program.describe_output())
    actual = blocks(program.transcript())
    for index, ((code, name), block) in enumerate(zip(asked, expected)):
        got = actual[index] if index < len(actual) else []
        if got != block:
            failures.append(f"{code} {name}\n" + diff(block, got, "lines"))
    if len(actual) > len(asked):
        failures.append("lines after the last lookup:\n" + "\n".join(printable(sum(actual[len(asked):], []))))
    print(f"{label}: {len(asked)} questions to {server} compared with dig")
    return failures


def screenshot(context: Context, out: str) -> list[str]:
    """Dromble after two lookups, as the README shows it."""
    context.nameserver(SERVER)
    program = context.program("screenshot")
    program.start(f"[Settings]\nFileDebug=1\nNameserver={SERVER}\n")
    failures = []
    for done, (code, name) in enumerate((("A", "www.example.test"), ("MX", "example.test")), 1):
        program.lookup(code, name)
        if not program.wait_for_completions(done, STEP_TIMEOUT):
            failures.append(f"{code} {name}: no complete answer" + program.describe_end())
    if not failures:
        context.desktop().capture(program.window, out)
        print("wrote", out)
    program.close()
    return failures


CASES = {
    "server-replies": server_replies,
    "lookups": lookups,
    "hostname-server": hostname_server,
    "server-states": server_states,
    "differential": differential,
    "differential-v6": differential_v6,
    "ipv6-server": ipv6_server,
    "screenshot": screenshot,
}
NEEDS = {  # programs each case runs, beyond nsd
    "server-replies": [],
    "lookups": ["Xvfb", "xdotool"],
    "hostname-server": ["Xvfb", "xdotool"],
    "server-states": ["Xvfb", "xdotool"],
    "differential": ["Xvfb", "xdotool", "dig"],
    "differential-v6": ["Xvfb", "xdotool", "dig"],
    "ipv6-server": ["Xvfb", "xdotool"],
    "screenshot": ["Xvfb", "xdotool", "import"],
}

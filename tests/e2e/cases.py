"""The end-to-end cases. Each returns the list of its failures (empty: passed)."""

import difflib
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

HERE = os.path.dirname(os.path.abspath(__file__))
SESSIONS = os.path.join(HERE, "sessions")
STORED_REPLIES = os.path.join(HERE, "..", "dns", "nsd-replies.txt")

SERVER = "127.53.53.53"  # the test's name server, typed as an address
STEP_TIMEOUT = 15  # seconds; above the default ClientTimeout of 10
UDP_DATAGRAM_LIMIT = b"65507"


class Context:
    def __init__(self, mode: str, private_resolver: bool, work: str, processes: Processes, dromble: str | None):
        self.mode = mode
        self.private_resolver = private_resolver
        self.work = work
        self.processes = processes
        self.dromble = dromble
        self._desktop = None

    def nameserver(self, *addresses: str) -> None:
        start_nsd(self.processes, os.path.join(self.work, "nsd"), addresses)

    def desktop(self) -> Desktop:
        if self._desktop is None:
            self._desktop = Desktop(start_xvfb(self.processes, os.path.join(self.work, "xvfb.log")))
        return self._desktop

    def program(self, name: str) -> Dromble:
        if not self.dromble or not os.access(self.dromble, os.X_OK):
            raise Skip(f"the dromble program is not built ({self.dromble})")
        return Dromble(self.processes, self.desktop(), self.dromble, os.path.join(self.work, name))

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
                failures.append(f"Dromble ended with status {status}" + program.describe_end())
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


def questions() -> list[tuple[str, str]]:
    """Every name of the zones asked for all records, and every other type of the Type
    list asked of names that hold it and of a name that lacks it."""
    zones = os.path.join(HERE, "zones")
    records = []
    for name in sorted(os.listdir(zones), reverse=True):  # the forward zone first
        records += zonefile.records(os.path.join(zones, name))
    names = list(dict.fromkeys(owner for owner, _type in records))
    asked = [("ALL", name) for name in names + ["nx.example.test"]]
    for code in scripts.TYPES:
        if code == "ALL":
            continue
        having = list(dict.fromkeys(owner for owner, rrtype in records if rrtype == code))
        lacking = next(name for name in names if name not in having)
        asked += [(code, name) for name in having[:2] + [lacking]]
    # An alias asked for an address, an answer of 500 bytes, one beyond 512 (which comes
    # over TCP), a referral.
    asked += [("A", "alias.example.test"), ("A", "near.example.test"), ("A", "big.example.test"),
              ("MX", "deleg.example.test")]
    return list(dict.fromkeys(asked))


def blocks(lines: list[bytes]) -> list[list[bytes]]:
    """The transcript cut into lookups, each starting with its Query: line."""
    out = []
    for line in lines:
        if line.startswith(b"Query:") or not out:
            out.append([])
        out[-1].append(line)
    return out


def differential(context: Context) -> list[str]:
    """For the same questions, Dromble's transcript holds what dig reports, in Dromble's
    notation; where the reply over UDP is truncated, what dig reports over TCP."""
    context.nameserver(SERVER)
    asked = questions()
    expected = []
    for code, name in asked:
        qtype = scripts.TYPES[code][2]
        dig = digtranscript.run_dig(SERVER, name, qtype)
        over_tcp = digtranscript.run_dig(SERVER, name, qtype, tcp=True) if digtranscript.truncated(dig) else None
        expected.append(digtranscript.expected_transcript(dig, code, name, over_tcp))
    program = context.program("differential")
    program.start("[Settings]\nFileDebug=1\n")
    program.set_server(SERVER)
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
        failures.append(f"Dromble's exit after Escape: {status}" + program.describe_end())
    actual = blocks(program.transcript())
    for index, ((code, name), block) in enumerate(zip(asked, expected)):
        got = actual[index] if index < len(actual) else []
        if got != block:
            failures.append(f"{code} {name}\n" + diff(block, got, "lines"))
    if len(actual) > len(asked):
        failures.append("lines after the last lookup:\n" + "\n".join(printable(sum(actual[len(asked):], []))))
    print(f"differential: {len(asked)} questions compared with dig")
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
    "screenshot": screenshot,
}
NEEDS = {  # programs each case runs, beyond nsd
    "server-replies": [],
    "lookups": ["Xvfb", "xdotool"],
    "hostname-server": ["Xvfb", "xdotool"],
    "server-states": ["Xvfb", "xdotool"],
    "differential": ["Xvfb", "xdotool", "dig"],
    "screenshot": ["Xvfb", "xdotool", "import"],
}

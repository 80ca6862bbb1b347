"""The end-to-end cases of dig's words in the terminal and of how a run ends early: +short
and --json beside dig, name servers at another port, classes other than IN, transports
and the RD bit chosen, a name outside ASCII, signals during a run, a pipe closed early.
Each returns the list of its failures (empty: passed)."""

import json
import re
import signal
import subprocess

import cases
import digpresentation
import presentationcases
from cases import SERVER, Context, diff
from nameserver import Upstream, nothing_listens
from presentationcases import GENERIC_FORM, compare_in_order, dig_question
from sandbox import Skip
from terminal import RUN_TIMEOUT
from terminalcases import INI, REFUSING, check

# nsd also listens here, on OTHER_PORT only (and on OTHER_PORT of ::1 where it can).
PORT_SERVER = "127.53.53.54"
OTHER_PORT = 5053  # not 5353, where a multicast DNS responder of the machine may listen
# A server of the test that answers every question with NXDOMAIN, save those for names
# it keeps silent about.
ANSWERING = "127.53.0.4"
SLOW_INI = f"[Settings]\nClientTimeout=30\nNameserver={ANSWERING}\n"


def check_run(run, status: int, expected_blocks: list[list[str]]) -> list[str]:
    """The run's exit status, nothing on standard error, Dromble.ini kept and its blocks
    dig's, in order."""
    problems = check(run, status, err=[]) + compare_in_order(run, expected_blocks)
    return [f"{run.command()}: {problem}" for problem in problems]


def status_of(reports) -> int:
    """A run's exit status: 0 when every reply is NOERROR with answers."""
    return 0 if all(report.status == "NOERROR" and report.counts[1] > 0 for report in reports) else 1


# --- +short and --json ---------------------------------------------------------------------

# (name, type word): addresses, mail exchangers, strings, an alias followed, a service
# binding, an answer over TCP, a name that does not exist, a referral.
SHORT_QUESTIONS = [("www.example.test", "A"), ("example.test", "MX"), ("txt.example.test", "TXT"),
                   ("alias.example.test", "A"), ("aaaa.example.test", "AAAA"), ("svc.example.test", "SVCB"),
                   ("big.example.test", "A"), ("nx.example.test", "A"), ("deleg.example.test", "MX")]

# RFC 8427 section 2.1: the header's members, each an integer or a boolean.
JSON_FLAGS = ("QR", "AA", "TC", "RD", "RA", "AD", "CD")
JSON_COUNTS = ("QDCOUNT", "ANCOUNT", "NSCOUNT", "ARCOUNT")
JSON_SECTIONS = (("questionRRs", "QUESTION"), ("answerRRs", "ANSWER"), ("authorityRRs", "AUTHORITY"),
                 ("additionalRRs", "ADDITIONAL"))
RCODES = {"NOERROR": 0, "FORMERR": 1, "SERVFAIL": 2, "NXDOMAIN": 3, "NOTIMP": 4, "REFUSED": 5}
# The types whose data a server may compress (RFC 3597 section 4): their RDATAHEX holds
# the bytes received, which dig shows decompressed.
COMPRESSIBLE = {"NS", "MD", "MF", "CNAME", "SOA", "MB", "MG", "MR", "PTR", "MINFO", "MX"}


def short_problems(terminal, word: str) -> list[str]:
    """Each question of SHORT_QUESTIONS with the word (+short or --short): dig +short's lines."""
    failures = []
    for name, rrtype in SHORT_QUESTIONS:
        want = digpresentation.short_answer(SERVER, name, [rrtype])
        run = terminal.run([word, f"@{SERVER}", name, rrtype], INI)
        failures += check(run, 0 if want else 1, err=[])
        if run.out.decode(errors="replace").splitlines() != want:
            failures.append(f"{run.command()}\n" + diff([line.encode() for line in want], run.out.splitlines(),
                                                        "lines"))
    return failures


def code_of(word: str) -> int:
    """The number of dig's generic type or class word ("TYPE28", "CLASS1")."""
    return int(re.sub(r"^(TYPE|CLASS)", "", word))


def dig_rrs(report, generic, section: str) -> list[dict]:
    """The members of RFC 8427 section 2.2 of a section's records, from dig's reports of
    the reply, its own and the one in the generic form of RFC 3597 (+unknownformat):
    the data as presentation text, and as bytes where no name in it may be compressed."""
    rrs = []
    for line, generic_line in zip(report.sections.get(section, []), generic.sections.get(section, [])):
        if section == "QUESTION":
            owner = line.removeprefix(";").split()[0]
            _owner, klass, rrtype = generic_line.removeprefix(";").split()
            rrs.append({"NAME": owner, "TYPE": code_of(rrtype), "CLASS": code_of(klass)})
            continue
        owner, ttl, _class, mnemonic, *data = line.split(None, 4)
        _owner, _ttl, klass, rrtype, generic_data = generic_line.split(None, 4)
        rr = {"NAME": owner, "TYPE": code_of(rrtype), "CLASS": code_of(klass), "TTL": int(ttl)}
        if not re.fullmatch(r"TYPE\d+", mnemonic):  # a type without a mnemonic has its bytes only
            text = generic_data if mnemonic in GENERIC_FORM else (data[0] if data else "")
            rr["rdata" + mnemonic] = digpresentation.blanks_as_one(text)
        if mnemonic not in COMPRESSIBLE:
            length, _, hex_data = generic_data.removeprefix("\\# ").partition(" ")
            rr.update(RDLENGTH=int(length), RDATAHEX="".join(hex_data.split()))
        rrs.append(rr)
    return rrs


def json_problems(shown: dict, report, generic) -> list[str]:
    """How one object of --json differs from dig's reports of the same reply."""
    header = {"ID": shown.get("ID") if isinstance(shown.get("ID"), int) else "an integer",
              "RCODE": RCODES.get(report.status), "Opcode": 0, **dict(zip(JSON_COUNTS, report.counts)),
              **{flag: flag.lower() in report.flags for flag in JSON_FLAGS},
              "server": report.server, "port": report.port, "transport": report.transport,
              "completion": "" if report.status == "NOERROR" and report.counts[1] else "NO_DATA"}
    problems = [f"{member} is {shown.get(member)!r}, {value!r} expected" for member, value in header.items()
                if shown.get(member) != value]
    if not isinstance(shown.get("elapsedMs"), (int, float)):
        problems.append(f"elapsedMs is {shown.get('elapsedMs')!r}")
    for member, section in JSON_SECTIONS:
        want = dig_rrs(report, generic, section)
        rrs = shown.get(member)
        if not isinstance(rrs, list) or len(rrs) != len(want):
            problems.append(f"{member}: {rrs!r}\ndig: {want!r}")
            continue
        for rr, want_rr in zip(rrs, want):
            got = {key: digpresentation.blanks_as_one(rr[key]) if key.startswith("rdata") and key in rr
                   else rr.get(key) for key in want_rr}
            if got != want_rr:
                problems.append(f"{member}: {rr!r}\ndig: {want_rr!r}")
            elif section != "QUESTION" and len(rr.get("RDATAHEX", "")) != 2 * rr.get("RDLENGTH", -1):
                problems.append(f"{member}: RDATAHEX of another length than RDLENGTH: {rr!r}")
    return problems


def json_objects(terminal) -> list[str]:
    """Every question of the full presentation's with --json: each line is one object of
    RFC 8427's members, beside dig's reports of the same reply."""
    asked = presentationcases.presentation_questions()
    name = terminal.file("json-questions.txt", "".join(f"{typed} {word}\n" for word, typed in asked))
    run = terminal.run(["--json", f"@{SERVER}", "-f", name], INI)
    failures = check(run, 1, err=[])
    shown = {}
    for number, line in enumerate(run.out.split(b"\n")[:-1], 1):
        try:
            item = json.loads(line.decode("utf-8"))
            question = item["questionRRs"][0]
            shown[(question["NAME"].lower(), question["TYPE"])] = item
        except (ValueError, KeyError, IndexError, TypeError) as error:
            failures.append(f"line {number} is no object of a question ({error}): {line[:300]!r}")
    if not run.out.endswith(b"\n"):
        failures.append("the last line has no LF")
    for word, typed in asked:
        name, dig_word = dig_question(word, typed)
        report = digpresentation.ask(SERVER, name, [dig_word])
        generic = digpresentation.ask(SERVER, name, [dig_word], ["+unknownformat"])
        owner, _class, rrtype = generic.sections["QUESTION"][0].removeprefix(";").split()
        item = shown.pop((owner.lower(), code_of(rrtype)), None)
        if item is None:
            failures.append(f"no object for {name} {dig_word}")
        else:
            failures += [f"{name} {dig_word}: {problem}" for problem in json_problems(item, report, generic)]
    return failures + [f"an object not asked for: {key}" for key in shown]


def terminal_short_json(context: Context) -> list[str]:
    """+short and --short write what dig +short does; --json writes one object a line for
    every question of the zones, each one beside dig's report of the same reply."""
    context.nameserver(SERVER)
    terminal = context.terminal("terminal-short-json")
    return short_problems(terminal, "+short") + short_problems(terminal, "--short") + json_objects(terminal)


# --- servers, ports, classes, transports, names outside ASCII -------------------------------

IDN_NAME = "bücher.example.test"
IDN_ASKED = "xn--bcher-kva.example.test"


def server_rows(context: Context):
    """(Dromble's words, what dig is told: server, port, options) of the runs of
    terminal-servers, each asking SERVER_QUESTIONS."""
    rows = [
        ([f"@{PORT_SERVER}", "-p", str(OTHER_PORT)], (PORT_SERVER, OTHER_PORT, [])),
        ([f"-p{OTHER_PORT}", f"@{PORT_SERVER}"], (PORT_SERVER, OTHER_PORT, [])),
        ([f"@{PORT_SERVER}:{OTHER_PORT}"], (PORT_SERVER, OTHER_PORT, [])),
        ([f"@{PORT_SERVER}#{OTHER_PORT}"], (PORT_SERVER, OTHER_PORT, [])),
        # Over TCP from the start, back to UDP; RD clear.
        ([f"@{SERVER}", "+tcp"], (SERVER, 53, ["+tcp"])),
        ([f"@{SERVER}", "+tcp", "+notcp"], (SERVER, 53, [])),
        ([f"@{SERVER}", "+norecurse"], (SERVER, 53, ["+norecurse"])),
    ]
    if context.ipv6_missing is None:
        ipv6 = cases.IPV6_SERVER
        rows += [([f"@[{ipv6}]:{OTHER_PORT}"], (ipv6, OTHER_PORT, [])),
                 ([f"@{ipv6}", "-p", str(OTHER_PORT)], (ipv6, OTHER_PORT, [])),
                 ([f"@{ipv6}#{OTHER_PORT}"], (ipv6, OTHER_PORT, []))]
    return rows


# Dromble's words of a question and dig's (name, then -c CLASS -t TYPE): an answer, one
# over TCP, a name that does not exist.
SERVER_QUESTIONS = [(["www.example.test"], "www.example.test", ["-t", "A"]),
                    (["big.example.test", "A"], "big.example.test", ["-t", "A"]),
                    (["nx.example.test", "mx"], "nx.example.test", ["-t", "MX"])]

# Questions of classes other than IN: the server's identity and version (RFC 4892) by
# class word and by -c; HS, which this server refuses; ANY. Dromble's words, dig's.
CLASS_QUESTIONS = [(["id.server", "TXT", "CH"], "id.server", ["-c", "CH", "-t", "TXT"]),
                   (["-c", "ch", "version.server", "txt"], "version.server", ["-c", "CH", "-t", "TXT"]),
                   (["-t", "TXT", "-c", "CHAOS", "-q", "version.bind"], "version.bind", ["-c", "CH", "-t", "TXT"]),
                   (["www.example.test", "A", "HS"], "www.example.test", ["-c", "HS", "-t", "A"]),
                   (["-c", "ANY", "www.example.test", "A"], "www.example.test", ["-c", "ANY", "-t", "A"])]


def terminal_servers(context: Context) -> list[str]:
    """A name server at another port, in each way of saying it (also over IPv6, and for
    the TCP leg of a truncated reply); +tcp, +notcp, +norecurse; classes CH, HS and ANY;
    a name outside ASCII, asked as its A-label with a line that says so. Each block is
    dig's report of the same question. Then a server where nothing listens."""
    for address in (PORT_SERVER, REFUSING):
        if not nothing_listens(address):
            raise Skip(f"port 53 of {address} is taken on this machine")
    others = [f"{PORT_SERVER}@{OTHER_PORT}"]
    if context.ipv6_missing is None:
        others.append(f"{cases.IPV6_SERVER}@{OTHER_PORT}")
    context.nameserver(SERVER, *others)
    terminal = context.terminal("terminal-servers")
    failures = []
    for words, (server, port, options) in server_rows(context):
        reports = [digpresentation.ask(server, name, dig_words, options, port)
                   for _words, name, dig_words in SERVER_QUESTIONS]
        args = ["-j1", *words, *[word for question, _name, _dig in SERVER_QUESTIONS for word in question]]
        failures += check_run(terminal.run(args, INI), status_of(reports),
                              [digpresentation.expected_block(report) for report in reports])
    for words, name, dig_words in CLASS_QUESTIONS:
        report = digpresentation.ask(SERVER, name, dig_words)
        failures += check_run(terminal.run([f"@{SERVER}", *words], INI), status_of([report]),
                              [digpresentation.expected_block(report)])
    report = digpresentation.ask(SERVER, IDN_ASKED, ["-t", "A"])
    block = digpresentation.expected_block(report, [f"; IDN: {IDN_NAME} is {IDN_ASKED}"])
    failures += check_run(terminal.run([f"@{SERVER}", IDN_NAME], INI), status_of([report]), [block])
    # Nothing listens: each try is refused at once, then no reply, the server and the time
    # it took instead of a header.
    refused = [";; Connection refused, asking again (try 2 of 3)", ";; Connection refused, asking again (try 3 of 3)",
               ";; no reply: ECONNREFUSED", f";; SERVER: {REFUSING} port 53 (UDP), {digpresentation.ELAPSED} ms"]
    return failures + check_run(terminal.run([f"@{REFUSING}", "www.example.test"], INI), 1, [refused])


# --- signals and a closed pipe -----------------------------------------------------------------

# (signal, exit status, the names asked one at a time: the one named "silent" is never
# answered, so the signal comes while it is pending and the later names are never asked).
SIGNAL_ROWS = [(signal.SIGINT, 130, ["a", "b", "c", "silent", "d"]),
               (signal.SIGTERM, 143, ["silent", "a"]),
               (signal.SIGHUP, 129, ["a", "silent"])]
PIPE_QUESTIONS = 2000  # their blocks fill a pipe many times over


def row_names(signum: signal.Signals, names: list[str]) -> list[str]:
    """The names a row asks: each under a label of its signal's, so that each row has a
    silent name of its own."""
    return [f"{name}.{signum.name.lower()}.example.test" for name in names]


def signal_problems(terminal, upstream: Upstream, signum: signal.Signals, status: int, names: list[str]) -> list[str]:
    asked = row_names(signum, names)
    silent = asked[names.index("silent")]
    args = ["-j1", f"@{ANSWERING}", *asked]
    process = terminal.start(args, SLOW_INI)
    if not upstream.seen(silent, RUN_TIMEOUT):
        process.kill()
        return [f"dromble {' '.join(args)}: never asked for {silent}"]
    process.send_signal(signum)
    run = terminal.finish(process, args, SLOW_INI)
    answered = asked[:names.index("silent")]
    reports = [digpresentation.ask(ANSWERING, name, ["-t", "A"]) for name in answered]
    line = f"dromble: interrupted: {len(answered)} of {len(asked)} answered".encode()
    problems = check(run, status, err=[line]) + compare_in_order(run, list(map(digpresentation.expected_block,
                                                                               reports)))
    return [f"{signum.name}: {problem}" for problem in problems]


def closed_pipe_problems(terminal, upstream: Upstream) -> list[str]:
    """The reader of standard output goes after the first line: the run ends at once,
    without asking the rest, and says nothing."""
    names = [f"q{number}.pipe.example.test" for number in range(PIPE_QUESTIONS)]
    before = upstream.names_seen()
    process = terminal.start([f"@{ANSWERING}", "-j", "16", "-f-"], SLOW_INI)
    process.stdin.write("".join(name + "\n" for name in names).encode())
    process.stdin.close()
    first = process.stdout.readline()
    process.stdout.close()
    try:
        status = process.wait(RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return ["the run goes on after its standard output was closed"]
    err = process.stderr.read()
    process.stderr.close()
    problems = []
    if not re.fullmatch(rb";; status: NXDOMAIN, id: \d+, opcode: QUERY, flags: qr rd ra; QUERY: 1, ANSWER: 0, "
                        rb"AUTHORITY: 0, ADDITIONAL: 0\n", first):
        problems.append(f"the first line: {first!r}")
    if status != 128 + signal.SIGPIPE or err:
        problems.append(f"exit status {status} ({128 + signal.SIGPIPE} expected), standard error {err!r}")
    if upstream.names_seen() - before >= len(names):
        problems.append("every question was asked after standard output was closed")
    return [f"a closed pipe: {problem}" for problem in problems]


def timeout_problems(terminal) -> list[str]:
    """+time=1 in place of ClientTimeout=30: two questions the server never answers end
    after a second, with no reply (the one part of these cases that waits a second of
    the real clock). The second try goes after 0.4 s (the server has not answered yet), and
    the third would wait past the bound."""
    asked = [f"{number}.timeout.example.test" for number in ("one", "two")]
    run = terminal.run(["+time=1", "-j2", f"@{ANSWERING}", *asked], SLOW_INI)
    block = [f";; No reply in {digpresentation.ELAPSED} ms, asking again (try 2 of 3)", ";; no reply: TIMEOUT",
             f";; SERVER: {ANSWERING} port 53 (UDP), {digpresentation.ELAPSED} ms"]
    return check_run(run, 1, [block, block])


def terminal_interrupt(context: Context) -> list[str]:
    """SIGINT, SIGTERM and SIGHUP while a question waits for a server that does not
    answer it: the blocks of the questions answered, the count on standard error, the
    exit status of the signal. A reader of standard output that goes early ends the run
    without a word. Questions that time out."""
    silent = [name for signum, _status, names in SIGNAL_ROWS for name in row_names(signum, names)
              if name.startswith("silent.")] + ["one.timeout.example.test", "two.timeout.example.test"]
    upstream = Upstream(ANSWERING, silent=silent)
    try:
        terminal = context.terminal("terminal-interrupt")
        failures = []
        for signum, status, names in SIGNAL_ROWS:
            failures += signal_problems(terminal, upstream, signum, status, names)
        return failures + closed_pipe_problems(terminal, upstream) + timeout_problems(terminal)
    finally:
        upstream.close()


CASES = {
    "terminal-short-json": terminal_short_json,
    "terminal-servers": terminal_servers,
    "terminal-interrupt": terminal_interrupt,
}
NEEDS = {  # programs each case runs, beyond nsd
    "terminal-short-json": ["dig"],
    "terminal-servers": ["dig"],
    "terminal-interrupt": ["dig"],
}

"""The end-to-end cases of Dromble in a terminal (the program run with arguments, without a
display). Each returns the list of its failures (empty: passed).

The runs that answer questions ask for the classic lines (--classic): the blocks they must
write come from the dialog's session scripts (the lines the dialog shows for the same
question, CR LF become LF), from the dialog itself run alongside, or from dig.
"""

import collections
import dataclasses
import itertools
import os
import re

import cases
import dnswire
import logfile
import sandbox
from cases import SERVER, Context, diff, load, query_line
from nameserver import Listener, Upstream, nothing_listens
from sandbox import Skip
from terminal import Run, expected_blocks, output_blocks, terminal_lines, unmatched, without_retry_notes

# Loopback addresses of these cases besides the test's nsd: one where nothing listens on
# port 53 (a question sent there is refused at once), one where a UDP socket of the test
# reads and never answers.
REFUSING = "127.53.0.2"
LISTENING = "127.53.0.3"

# Every run names a default name server in its Dromble.ini, unless it is about having
# none: without one the program would read /etc/resolv.conf, which on the machine's own
# loopback is the machine's. It refuses, so a run that should ask another server and asks
# this one fails.
INI = f"[Settings]\nNameserver={REFUSING}\n"

# Names of 255 bytes on the wire, the most RFC 1035 section 2.3.4 allows (253 characters:
# the wire adds a length byte before the first label and the root's after the last), and
# of 256 bytes.
LONGEST_NAME = ".".join(["a" * 63, "b" * 63, "c" * 63, "d" * 48]) + ".example.test"
TOO_LONG_NAME = ".".join(["a" * 63, "b" * 63, "c" * 63, "d" * 49]) + ".example.test"
assert (len(LONGEST_NAME), len(TOO_LONG_NAME)) == (253, 254)
TOO_LONG_REFUSAL = f'Cannot ask for "{TOO_LONG_NAME}": the name is longer than 255 bytes'
LONG_LABEL_NAME = "a" * 64 + ".example.test"  # a label of 64 bytes, one more than RFC 1035 allows


def session_blocks() -> dict[bytes, tuple[bytes, ...]]:
    """The lines the dialog's sessions expect for the questions they ask the test's nsd,
    by Query: line."""
    steps = load("lookups.txt").steps + load("ipv6-server.txt").steps
    return expected_blocks(steps)


def session_questions() -> list[tuple[str, str]]:
    """(Type-list code, name as typed) of every lookup of those sessions whose lines are
    a whole question's, each once, in the sessions' order."""
    asked = []
    for name in ("lookups.txt", "ipv6-server.txt"):
        for step in load(name).steps:
            if step.action == "lookup" and step.expected[:1] and step.expected[0].startswith(b"Query:"):
                asked.append(tuple(step.args))
    return list(dict.fromkeys(asked))


def type_word(code: str, index: int) -> str:
    """The type word for code as the index-th question writes it: in upper, lower or
    capitalised case in turn, ALL as ANY every other time."""
    word = "ANY" if code == "ALL" and index % 2 else code
    return (word, word.lower(), word.capitalize())[index % 3]


def dialog_blocks(known, asked) -> list[tuple[bytes, ...]]:
    """The lines the dialog shows for each (code, name typed)."""
    blocks = []
    for code, name in asked:
        line = query_line(code, name)
        if line not in known:
            raise KeyError(f"no session expects the lines of {line!r}")
        blocks.append(known[line])
    return blocks


def blocks_for(known, asked) -> list[tuple[bytes, ...]]:
    """The block the terminal writes for each (code, name typed)."""
    return [tuple(terminal_lines(block)) for block in dialog_blocks(known, asked)]


def completed_cleanly(block) -> bool:
    """The question completed with the empty code: its Complete line is "Complete: NAME"."""
    return block[-2].startswith(b"Complete: ")


def exit_status(blocks) -> int:
    """A run's exit status where no line of a file is bad."""
    return 0 if all(map(completed_cleanly, blocks)) else 1


def describe_blocks(expected, actual, ordered: bool) -> list[str]:
    """What differs between the blocks expected and those written: block by block in
    order, or as a multiset, each block missing shown beside the one written for the
    same question."""
    if ordered:
        return [f"block {index + 1}\n" + diff(want or [], got or [], "block")
                for index, (want, got) in enumerate(itertools.zip_longest(expected, actual)) if want != got]
    missing, extra = unmatched(expected, actual)
    out = []
    for want in missing:
        same_question = next((got for got in extra if got[0] == want[0]), None)
        if same_question is None:
            out.append("no block for " + repr(want[0]))
            continue
        extra.remove(same_question)
        out.append(diff(want, same_question, "block"))
    out += ["a block not expected:\n" + "\n".join(cases.printable(got)) for got in extra]
    return out


def check(run: Run, status: int, blocks=None, ordered: bool = True, err=()) -> list[str]:
    """The run's exit status, its lines on standard error (unless err is None), its
    blocks on standard output (unless blocks is None; in the order given, or in any
    order), and Dromble.ini left as it was."""
    problems = []
    if run.status != status:
        problems.append(f"exit status {run.status}, {status} expected")
    if err is not None and run.err_lines() != list(err):
        problems.append("standard error differs\n" + diff(list(err), run.err_lines(), "standard error"))
    if blocks is not None:
        try:
            expected = list(blocks)
            problems += describe_blocks(expected, without_retry_notes(output_blocks(run.out), expected), ordered)
        except ValueError as error:
            problems.append(f"standard output is no list of blocks: {error}")
    if not run.ini_kept:
        problems.append("Dromble.ini was changed")
    if not problems:
        return []
    shown = run.describe()
    return [f"{run.command()}:\n" + "\n".join(problems) + "\n" + shown[:6000]
            + ("\n[...]" if len(shown) > 6000 else "")]


# --- the questions of the dialog's sessions, the command line's grammar, files ----------


def grammar_rows(known):
    """(Dromble.ini, arguments, the blocks in order) of runs that show how the words of
    the command line are read; each asks one question at a time, so that its blocks
    come in the order given."""
    server = f"@{SERVER}"
    with_default = f"[Settings]\nNameserver={SERVER}\n"

    def blocks(*asked):
        return blocks_for(known, asked)

    return [
        # A name without a type word is asked for A; options, @SERVER, names and type
        # words come in any order.
        (INI, ["www.example.test", server], blocks(("A", "www.example.test"))),
        (INI, ["-j1", "example.test", "MX", server, "alias.example.test", "cname"],
         blocks(("MX", "example.test"), ("CNAME", "alias.example.test"))),
        # A type word before a name that has none sets it.
        (INI, [server, "-j", "1", "mx", "example.test", "Aaaa", "aaaa.example.test"],
         blocks(("MX", "example.test"), ("AAAA", "aaaa.example.test"))),
        # -t sets the type of the names after it, with its value attached or not, and that
        # of the name just before it when that has none of its own (as dig reads
        # "example.test -t soa"); a type word right after a name sets that name's own, which
        # a later -t leaves alone.
        (INI, [server, "-j1", "-tTXT", "mixed.example.test", "example.test", "-t", "soa",
               "www.example.test", "a", "-t", "Any", "example.test"],
         blocks(("TXT", "mixed.example.test"), ("SOA", "example.test"), ("A", "www.example.test"),
                ("ALL", "example.test"))),
        # The last @SERVER counts; it comes before the Nameserver of Dromble.ini, which
        # serves where none is given.
        (INI, [f"@{REFUSING}", "-j1", "www.example.test", server], blocks(("A", "www.example.test"))),
        (with_default, ["-j1", "www.example.test", "example.test", "ns"],
         blocks(("A", "www.example.test"), ("NS", "example.test"))),
        # An address is asked for all records under its reversed name, whatever the type.
        (INI, [server, "-j1", "192.0.2.1", "MX", "2001:db8::1", "txt", "192.0.2.10", "10.1"],
         blocks(("A", "192.0.2.1"), ("PTR", "2001:db8::1"), ("MX", "192.0.2.10"), ("A", "10.1"))),
    ]


def server_rows(context: Context, link_local: bool):
    """(@SERVER text, the question asked there, why the row cannot run here or None):
    every form of server text that the dialog's Name Server box takes."""
    ipv6 = None if context.ipv6_missing is None else f"needs nsd on ::1, but {context.ipv6_missing}"
    hosts = ipv6 or (None if context.mode == sandbox.NAMESPACE and context.private_resolver
                     else "needs the private /etc/hosts of the namespaces")
    zone = None if link_local else (ipv6 or "needs the namespaces' loopback, to give it a link-local address")
    www = ("A", "www.example.test")
    return [
        ("::1", www, ipv6), ("[::1]", www, ipv6), ("0:0:0:0:0:0:0:1", www, ipv6),
        (cases.LINK_LOCAL_SERVER, www, zone), ("[FE80::53%lo]", www, zone),
        # Host names: one mapped to ::1 only; one to 127.0.0.2, where nothing listens, and
        # ::1, which comes first, also for the question's TCP leg.
        (sandbox.IPV6_ONLY_HOST, www, hosts), (sandbox.DUAL_HOST, ("A", "big.example.test"), hosts),
    ]


def longest_name_block() -> tuple[bytes, ...]:
    name = LONGEST_NAME.encode()
    return (b"Query:Address (A):" + name, b"Authoritative Answer", b"Name does not exist",
            b"Complete:NO_DATA " + name, b"")


# A file of questions with every kind of line, and what it asks with -t MX before it:
# (line number, text), the bad lines with the line on standard error.
QUESTION_FILE = [
    (1, "# Questions: NAME [TYPE], one a line"),
    (2, "example.test"),
    (3, ""),
    (4, "   # an indented comment"),
    (5, " \t "),
    (6, "  mixed.example.test\tTxt  "),
    (7, "nx.example.test FOO"),
    (8, "example.test MX NS"),
    (9, f"{TOO_LONG_NAME}"),
    (10, "www..example.test A"),
    (11, "192.0.2.1 A"),
    (12, "www.example.test A\r"),  # a CR LF line end
    (13, "alias.example.test cname"),  # the last line, without its LF
]
BAD_LINES = (7, 8, 9, 10)
FILE_QUESTIONS = [("MX", "example.test"), ("TXT", "mixed.example.test"), ("ALL", "192.0.2.1"),
                  ("A", "www.example.test"), ("CNAME", "alias.example.test")]
STDIN_LINES = b"aaaa.example.test AAAA\n#\nx y z\n"


def file_problems(file_name: str) -> list[bytes]:
    return [f"dromble: {file_name}:7: unknown type or class word: FOO".encode(),
            f"dromble: {file_name}:8: more than one type: NS".encode(),
            f"dromble: {file_name}:9: {TOO_LONG_REFUSAL}".encode(),
            f'dromble: {file_name}:10: Cannot ask for "www..example.test": a label is empty'.encode(),
            b"dromble: standard input:3: unknown type or class word: y"]


def terminal_answers(context: Context) -> list[str]:
    """Every question of the dialog's sessions, with every type word in mixed case, ANY,
    IPv4 and IPv6 addresses as names: many questions in flight (the blocks in any order),
    then one at a time (in the order given), each block what the dialog shows; the
    command line's grammar; the forms of server text; files of questions with bad
    lines; the debug log; the progress count on a terminal."""
    link_local = context.mode == sandbox.NAMESPACE and context.ipv6_missing is None
    if link_local:
        sandbox.add_link_local()
        context.nameserver(SERVER, cases.LINK_LOCAL_SERVER)
    else:
        context.nameserver(SERVER)
    known = session_blocks()
    terminal = context.terminal("terminal-answers")
    failures = []

    asked = session_questions()
    blocks = blocks_for(known, asked)
    # NAME [TYPE]: a name asked for A is given without its type word every other time.
    words = []
    for index, (code, name) in enumerate(asked):
        words += [name] if code == "A" and index % 2 else [name, type_word(code, index)]
    run = terminal.run(["-j64", *words, f"@{SERVER}", "--classic"], INI)
    failures += check(run, exit_status(blocks), blocks, ordered=False)
    if os.path.exists(terminal.log_path):
        failures.append("DROMBLE.LOG was written without FileDebug=1")
    print(f"terminal-answers: {len(asked)} questions of the dialog's sessions, 64 in flight")

    # TYPE NAME, one question at a time, with the debug log: the log holds the lines as
    # the dialog's log does, CR LF and all.
    words = [word for index, (code, name) in enumerate(asked) for word in (type_word(code, index + 1), name)]
    run = terminal.run(["--classic", f"@{SERVER}", "-j", "1", *words], INI + "FileDebug=1\n")
    failures += check(run, exit_status(blocks), blocks)
    logged = logfile.transcript_lines(logfile.read_lines(terminal.log_path))
    shown = [line for block in dialog_blocks(known, asked) for line in block]
    if logged != shown:
        failures.append("DROMBLE.LOG's transcript lines are not the dialog's\n" + diff(shown, logged, "log"))

    for ini, args, want in grammar_rows(known):
        failures += check(terminal.run(["--classic", *args], ini), exit_status(want), want)
    for server, question, cannot in server_rows(context, link_local):
        if cannot:
            print(f"terminal-answers: skipped @{server}: {cannot}")
            continue
        failures += check(terminal.run(["--classic", f"@{server}", question[1], question[0]], INI), 0,
                          blocks_for(known, [question]))
    # The longest name a question holds is asked; one byte more is a usage error (in
    # terminal-errors).
    failures += check(terminal.run(["--classic", f"@{SERVER}", LONGEST_NAME], INI), 1, [longest_name_block()])

    # Files: the command line's names first, then each file's lines in order; blank
    # lines and comments are skipped, a bad line is named on standard error and the
    # other questions still go, with exit status 1.
    name = terminal.file("questions.txt", "\n".join(text for _number, text in QUESTION_FILE))
    want = blocks_for(known, [("CNAME", "alias.example.test"), *FILE_QUESTIONS, ("AAAA", "aaaa.example.test")])
    run = terminal.run(["--classic", "-j1", "-t", "MX", "-f", name, f"@{SERVER}", "alias.example.test", "CNAME", "-f-"],
                       INI, stdin=STDIN_LINES)
    failures += check(run, 1, want, err=file_problems(name))
    # Only good questions: exit status 0; many in flight.
    want = blocks_for(known, FILE_QUESTIONS)
    good = "".join(text + "\n" for number, text in QUESTION_FILE if number not in BAD_LINES)
    name = terminal.file("good.txt", good)
    failures += check(terminal.run(["-tmx", f"@{SERVER}", f"-f{name}", "--classic"], INI), exit_status(want), want,
                      ordered=False)

    # On a terminal, standard error shows the count while the questions run, and not
    # after them: the run's summary stands there then, in one line.
    run = terminal.run(["--classic", f"@{SERVER}", "-t", "MX", "-f", name, "nx.example.test", "ANY"], INI,
                       tty_stderr=True)
    total = len(FILE_QUESTIONS) + 1
    count = f"{total}/{total} answered, 1 failed".encode()
    if count not in run.err:
        failures.append(f"the terminal never showed {count!r}: {run.err!r}")
    elif not re.search(rb"\r\x1b\[Kdromble: %d asked, %d answered, 1 failed \(NO_DATA 1\), [^\r\n]*\r\n\Z"
                       % (total, total), run.err):
        failures.append(f"the count stays on the terminal after the run, or no summary follows: {run.err!r}")
    failures += check(run, 1, want + blocks_for(known, [("ALL", "nx.example.test")]), ordered=False, err=None)
    return failures


# --- errors ------------------------------------------------------------------------------


def usage_rows(context: Context, ini_path: str):
    """(what, Dromble.ini, arguments, the one line on standard error, why the row cannot
    run here or None, the private /etc/resolv.conf's text or None) of the usage errors."""
    server = f"@{LISTENING}"
    in_namespace = None if context.mode == sandbox.NAMESPACE and context.private_resolver else \
        "needs the private resolver files of the namespaces"
    listening_default = f"[Settings]\nNameserver={LISTENING}\n"
    rows = [
        ("unknown option", INI, [server, "-e", "www.example.test"], "unknown option: -e"),
        ("unknown dig option", INI, [server, "+frob", "www.example.test"], "unknown option: +frob"),
        ("unknown long option", INI, [server, "www.example.test", "--frobnicate"], "unknown option: --frobnicate"),
        ("-j 0", INI, [server, "-j", "0", "www.example.test"], "-j takes a number from 1 to 10000, not: 0"),
        ("-j 10001", INI, [server, "-j10001", "www.example.test"], "-j takes a number from 1 to 10000, not: 10001"),
        ("-j x", INI, [server, "-j", "x", "www.example.test"], "-j takes a number from 1 to 10000, not: x"),
        ("-j without a value", INI, [server, "www.example.test", "-j"], "-j needs a value"),
        ("-t FOO", INI, [server, "-t", "FOO", "www.example.test"],
         "-t takes a record type (A, MX, TYPE65, ...), not: FOO"),
        ("-c FOO", INI, [server, "-c", "FOO", "www.example.test"],
         "-c takes a class (IN, CH, HS, ANY, CLASS3, ...), not: FOO"),
        ("-x of no address", INI, [server, "-x", "www.example.test"],
         "-x takes an IPv4 or IPv6 address, not: www.example.test"),
        ("-p 0", INI, [server, "-p", "0", "www.example.test"], "-p takes a port from 1 to 65535, not: 0"),
        ("-p 65536", INI, [server, "-p65536", "www.example.test"], "-p takes a port from 1 to 65535, not: 65536"),
        ("port 0 in the server", INI, [f"{server}:0", "www.example.test"],
         f"Not a valid port (1 to 65535) in name server: {LISTENING}:0"),
        ("+time=0", INI, [server, "+time=0", "www.example.test"],
         "+time takes a number of seconds from 1 to 255, not: 0"),
        ("two presentations", INI, [server, "--classic", "--json", "www.example.test"],
         "--classic and --json exclude each other"),
        ("-4 and -6", INI, [server, "-4", "-6", "www.example.test"], "-4 and -6 exclude each other"),
        ("-4 with an IPv6 server", INI, ["-4", "@::1", "www.example.test"],
         "the name server has no IPv4 address (-4): ::1"),
        ("-t without a value", INI, [server, "www.example.test", "-t"], "-t needs a value"),
        ("-f without a value", INI, [server, "-f"], "-f needs a value"),
        ("no name", INI, [server], "no name to look up (dromble --help)"),
        ("a type word and no name", INI, [server, "-j1", "MX"], "no name to look up for MX (dromble --help)"),
        ("@ without a server", INI, ["@", "www.example.test"], "@ needs a name server"),
        ("no name, the server from Dromble.ini", listening_default, ["-t", "A"],
         "no name to look up (dromble --help)"),
        ("a name too long", INI, [server, "www.example.test", TOO_LONG_NAME], TOO_LONG_REFUSAL),
        # A name the wire cannot carry (RFC 1035 section 2.3.4) is quoted in the line.
        ("a label too long", INI, [server, "www.example.test", LONG_LABEL_NAME, "MX"],
         f'Cannot ask for "{LONG_LABEL_NAME}": a label is longer than 63 characters'),
        ("an empty label", INI, [server, "www..example.test"], 'Cannot ask for "www..example.test": a label is empty'),
        ("a name that starts with a dot", INI, [server, "-t", "NS", ".example.test"],
         'Cannot ask for ".example.test": a label is empty'),
        ("malformed IPv6 server", INI, ["@2001:db8::g", "www.example.test"],
         "Not a valid IPv6 address: 2001:db8::g"),
        ("IPv6 server of no interface", INI, ["@fe80::53%nosuch0", "www.example.test"],
         "No such network interface in IPv6 address: fe80::53%nosuch0"),
        ("a missing file", INI, [server, "-f", "missing.txt", "www.example.test"],
         "cannot read missing.txt: No such file or directory"),
        ("a folder as file", INI, [server, "-f", "folder", "www.example.test"], "cannot read folder: Is a directory"),
    ]
    rows = [(what, ini, args, line, None, None) for what, ini, args, line in rows]
    rows += [
        ("server not found", INI, ["@nosuch.dromble.test", "www.example.test"],
         "name server not found: nosuch.dromble.test: HOST_NOT_FOUND", in_namespace, None),
        ("server of Dromble.ini not found", "[Settings]\nNameserver=nosuch.dromble.test\n", ["www.example.test"],
         "name server not found: nosuch.dromble.test: HOST_NOT_FOUND", in_namespace, None),
        ("no server anywhere", "[Settings]\nNameserver=\n", ["www.example.test"],
         f"no name server: give @SERVER, set Nameserver in {ini_path}, or list one in /etc/resolv.conf",
         in_namespace, "# no name server here\nsearch dromble.test\noptions timeout:1\n"),
    ]
    return rows


def terminal_errors(context: Context) -> list[str]:
    """Usage errors: one line on standard error, exit status 2, nothing on standard
    output and nothing sent; --help and --version; the line of a dialog without a
    display; a server where nothing listens, which refuses the question at once."""
    if not nothing_listens(REFUSING):
        raise Skip(f"port 53 of {REFUSING} is taken on this machine")
    terminal = context.terminal("terminal-errors")
    listener = Listener(LISTENING)
    upstream = Upstream(sandbox.UPSTREAM_ADDRESS, silent=[]) if context.mode == sandbox.NAMESPACE else None
    failures = []
    try:
        os.makedirs(os.path.join(terminal.work, "folder"), exist_ok=True)
        for what, ini, args, line, cannot, resolv in usage_rows(context, terminal.ini_path):
            if cannot:
                print(f"terminal-errors: skipped {what}: {cannot}")
                continue
            if resolv is not None:
                context.resolv_conf(resolv)
            try:
                run = terminal.run(args, ini)
            finally:
                if resolv is not None:
                    context.resolv_conf(sandbox.RESOLV_CONF)
            failures += [f"{what}: {problem}" for problem in check(run, 2, [], err=[b"dromble: " + line.encode()])]
            if listener.received():
                failures.append(f"{what}: {run.command()} sent a question")

        version = project_version()
        for args in (["--help"], ["-h"], ["www.example.test", "--help"]):
            run = terminal.run(args, INI)
            failures += check(run, 0, err=[])
            if b"dromble [OPTION]... [@SERVER] NAME [TYPE]" not in run.out or b"-f FILE" not in run.out:
                failures.append(f"{run.command()}: no usage on standard output:\n{run.describe()}")
        run = terminal.run(["--version"], INI)
        if (run.status, run.out, run.err) != (0, f"dromble {version}\n".encode(), b""):
            failures.append(f"--version: {version} expected\n{run.describe()}")

        # Without arguments the dialog opens, which needs a display.
        run = terminal.run([], INI)
        line = run.err_lines()
        if run.status != 1 or run.out or len(line) != 1 or not line[0].startswith(b"dromble: cannot open a display: ") \
                or not line[0].endswith(b"; to look names up in a terminal, give them as arguments (dromble --help)"):
            failures.append(f"the dialog without a display:\n{run.describe()}")

        # Nothing listens: the question is refused at once (its time-out would be 30 s), and
        # asked again at once while it has tries (three unless +tries says).
        refused = (b"Query:Address (A):www.example.test",
                   b"Connection refused, asking again (try 2 of 3)",
                   b"Connection refused, asking again (try 3 of 3)",
                   b"Complete:ECONNREFUSED www.example.test", b"")
        slow = f"[Settings]\nClientTimeout=30\nNameserver={REFUSING}\n"
        failures += check(terminal.run(["--classic", f"@{REFUSING}", "www.example.test"], slow), 1, [refused])
        failures += check(terminal.run(["www.example.test", "--classic"], slow), 1, [refused])
    finally:
        listener.close()
        if upstream:
            upstream.close()
    return failures


def project_version() -> str:
    """The version of the top folder's project() (the program's DROMBLE_VERSION)."""
    with open(os.path.join(cases.HERE, "..", "..", "CMakeLists.txt")) as lists:
        for line in lists:
            if line.startswith("project(") and " VERSION " in line:
                return line.split(" VERSION ")[1].split()[0]
    raise ValueError("no project() with a VERSION in the top CMakeLists.txt")


# The line of a question sent again for want of a reply; how long it waited varies.
RETRY_WAIT = re.compile(rb"No reply in [0-9]+ ms, asking again")


def terminal_timeout(context: Context) -> list[str]:
    """A server that reads the questions and never answers: each is asked again while it
    has tries (three by default) and ends with TIMEOUT after ClientTimeout=1 (the one case
    that waits a second or two of the real clock). Its block says so once for each try
    beyond the first that the silent server received."""
    terminal = context.terminal("terminal-timeout")
    listener = Listener(LISTENING)
    try:
        run = terminal.run(["--classic", "-j", "2", f"@{LISTENING}", "www.example.test", "example.test", "mx"],
                           f"[Settings]\nClientTimeout=1\nNameserver={REFUSING}\n")
        received = listener.received()
    finally:
        listener.close()
    tries = collections.Counter(question[1:3] for question in map(dnswire.read_question, received) if question)
    failures = []
    if sorted(tries) != [("example.test", 15), ("www.example.test", 1)] or not all(1 <= n <= 3 for n in tries.values()):
        failures.append(f"the silent server received {sorted(tries.items())}")
    blocks = [(b"Query:" + label + b":" + name,
               *(b"No reply in N ms, asking again (try %d of 3)" % k for k in range(2, tries[asked] + 1)),
               b"Complete:TIMEOUT " + name, b"")
              for label, name, asked in ((b"Address (A)", b"www.example.test", ("www.example.test", 1)),
                                         (b"Mail Exchange (MX)", b"example.test", ("example.test", 15)))]
    waits_alike = dataclasses.replace(run, out=RETRY_WAIT.sub(b"No reply in N ms, asking again", run.out))
    return failures + check(waits_alike, 1, blocks, ordered=False)


# --- the terminal beside the dialog and beside dig ------------------------------------------

# The questions the dialog and the terminal are both asked, by server: answers with
# glue, escapes in strings, bytes that are no UTF-8, the data fields of the types of
# today, an answer over TCP, no answer, a referral, addresses as names; then a server
# that refuses. (terminal-answers compares the terminal with every question of the
# dialog's sessions.)
DIALOG_QUESTIONS = [
    (SERVER, [("A", "www.example.test"), ("CNAME", "alias.example.test"), ("MX", "example.test"),
              ("AAAA", "aaaa.example.test"), ("TXT", "txtesc.example.test"), ("SRV", "_sip._tcp.example.test"),
              ("CAA", "caa.example.test"), ("ALL", "odd.example.test"), ("ALL", "svc.example.test"),
              ("A", "big.example.test"), ("ALL", "nx.example.test"), ("MX", "deleg.example.test"),
              ("PTR", "192.0.2.1"), ("MX", "2001:db8::1")]),
    (REFUSING, [("A", "www.example.test")]),
]


def terminal_dialog(context: Context) -> list[str]:
    """The same questions through the dialog and through the terminal: block for block,
    the terminal writes the lines the dialog shows, CR LF aside."""
    if not nothing_listens(REFUSING):
        raise Skip(f"port 53 of {REFUSING} is taken on this machine")
    context.nameserver(SERVER)
    ini = f"[Settings]\nFileDebug=1\nNameserver={SERVER}\n"
    program = context.program("terminal-dialog")
    program.start(ini)
    failures = []
    done = 0
    for server, asked in DIALOG_QUESTIONS:
        program.set_server(server)
        for code, name in asked:
            program.lookup(code, name)
            done += 1
            if not program.wait_for_completions(done, cases.STEP_TIMEOUT):
                failures.append(f"the dialog: {code} {name} does not complete" + program.describe_end())
                break
    status = program.close()
    if status != 0:
        failures.append(f"the dialog's exit after Escape: {program.ending()}" + program.describe_output())
    shown = [tuple(terminal_lines(block)) for block in cases.blocks(program.transcript())]
    if failures:
        return failures
    terminal = context.terminal("terminal-dialog-terminal")
    for server, asked in DIALOG_QUESTIONS:
        want, shown = shown[:len(asked)], shown[len(asked):]
        words = [word for code, name in asked for word in (name, code)]
        # Once each, as the dialog asks without Tries: the terminal's own tries would add
        # the lines of a refused question's retries.
        failures += check(terminal.run(["--classic", "-j1", "+tries=1", f"@{server}", *words], ini),
                          exit_status(want), want)
    if shown:
        failures.append("the dialog shows more blocks than it was asked questions:\n"
                        + "\n".join(cases.printable(sum(map(list, shown), []))))
    print(f"terminal-dialog: {sum(len(asked) for _server, asked in DIALOG_QUESTIONS)} questions compared")
    return failures


def differential_terminal(context: Context) -> list[str]:
    """The questions of the comparison with dig, from a file, to the server's IPv4
    address: each block holds what dig reports."""
    context.nameserver(SERVER)
    return compare_terminal_with_dig(context, SERVER, "differential-terminal")


def differential_terminal_v6(context: Context) -> list[str]:
    """The same with the server asked at ::1."""
    context.need_ipv6("the comparison over IPv6")
    context.nameserver(SERVER)
    return compare_terminal_with_dig(context, cases.IPV6_SERVER, "differential-terminal-v6")


def compare_terminal_with_dig(context: Context, server: str, label: str) -> list[str]:
    """Every question of the comparison with dig and every address typed as a name (the
    dialog is asked a part of them), from a file: each block holds what dig reports."""
    asked = cases.questions() + cases.ADDRESS_LOOKUPS
    expected = cases.dig_expectations(server, asked)
    blocks = [tuple(terminal_lines(block)) for block in expected]
    terminal = context.terminal(label)
    name = terminal.file("questions.txt", "".join(f"{typed} {code}\n" for code, typed in asked))
    run = terminal.run(["--classic", "-j", "16", f"@{server}", "-f", name], INI)
    print(f"{label}: {len(asked)} questions to {server} compared with dig")
    return check(run, exit_status(blocks), blocks, ordered=False)


# --- the system's name server ------------------------------------------------------------


def resolv_conf(context: Context) -> list[str]:
    """Where Dromble.ini names no default name server, the first one of /etc/resolv.conf
    serves: the terminal asks it, and the dialog's first run starts with it in the Name
    Server box and saves it."""
    context.need_namespace("a resolver configuration of the test's own")
    context.nameserver(SERVER)
    context.resolv_conf(f"# the test's name server first\nsearch dromble.test\nnameserver {SERVER}\n"
                        f"nameserver {REFUSING}\n")
    known = session_blocks()
    terminal = context.terminal("resolv-conf")
    want = blocks_for(known, [("A", "www.example.test"), ("MX", "example.test")])
    failures = []
    for ini in ("", "[Settings]\nNameserver=\n"):
        failures += check(terminal.run(["--classic", "-j1", "www.example.test", "example.test", "mx"], ini), 0, want)
    return failures + cases.run_script(context, context.program("first-run"), load("first-run.txt"))


CASES = {
    "terminal-answers": terminal_answers,
    "terminal-errors": terminal_errors,
    "terminal-timeout": terminal_timeout,
    "terminal-dialog": terminal_dialog,
    "differential-terminal": differential_terminal,
    "differential-terminal-v6": differential_terminal_v6,
    "resolv-conf": resolv_conf,
}
NEEDS = {  # programs each case runs, beyond nsd
    "terminal-answers": [],
    "terminal-errors": [],
    "terminal-timeout": [],
    "terminal-dialog": ["Xvfb", "xdotool"],
    "differential-terminal": ["dig"],
    "differential-terminal-v6": ["dig"],
    "resolv-conf": ["Xvfb", "xdotool"],
}

"""The end-to-end cases of the full presentation: the terminal's blocks for every question
of the test's zones beside dig's report of the same replies, over IPv4 and IPv6. Each
returns the list of its failures (empty: passed)."""

import cases
import digpresentation
import digtranscript
from cases import SERVER, Context, diff
from digpresentation import Report
from terminal import Run, output_blocks, without_retry_notes
from terminalcases import INI

# The record types whose lines Dromble writes otherwise than this dig, on purpose: each
# with the reason. Dromble reads no layout for them and shows their data in the generic
# form of RFC 3597 section 5, which dig gives with +unknownformat.
GENERIC_FORM = {
    "APL": "Dromble has no layout for APL's list of address prefixes (RFC 3123)",
    "IPSECKEY": "Dromble has no layout for IPSECKEY, whose gateway is an address or a name by its type byte "
                "(RFC 4025)",
}


def presentation_questions() -> list[tuple[str, str]]:
    """(type word, name as typed): every name of the zones asked for every type it holds
    and for ANY; a name that does not exist, a name asked for a type it lacks, an alias,
    an answer of 500 bytes, one that comes over TCP, a referral; addresses typed as
    names (asked under their reversed names), one outside the zones (REFUSED)."""
    records = [record for zone in cases.zone_records(full_presentation=True).values() for record in zone]
    asked = [(rrtype, owner) for owner, rrtype in records] + [("ANY", owner) for owner, _type in records]
    asked += [("A", "nx.example.test"), ("MX", "www.example.test"), *cases.SPECIAL_QUESTIONS]
    asked += [*cases.ADDRESS_LOOKUPS, ("PTR", "192.0.2.1"), ("ANY", "192.0.2.10")]
    # Each question sent once: an address not where its reversed name was asked already.
    sent = {}
    for word, typed in asked:
        name, dig_word = dig_question(word, typed)
        sent.setdefault((name.lower(), dig_word), (word, typed))
    return list(sent.values())


def dig_question(word: str, typed: str) -> tuple[str, str]:
    """(name, type word) of the question the terminal sends for a name typed with a type
    word, as dig takes them: an address is asked under its reversed name (in-addr.arpa or
    ip6.arpa); ALL is dig's ANY."""
    name = typed
    for reversed_name in (digtranscript.in_addr_arpa_name, digtranscript.ip6_arpa_name):
        try:
            name = reversed_name(typed)
        except ValueError:
            continue
        break
    return name, "ANY" if word == "ALL" else word


def record_type(line: str) -> str:
    """The type of one of dig's record lines (owner, TTL, class, type, data)."""
    return line.split()[3]


def in_generic_form(report: Report, server: str, name: str, word: str) -> Report:
    """The report with the data of each record of a type of GENERIC_FORM as dig
    +unknownformat gives it for the same question."""
    records = [(section, index) for section, lines in report.sections.items() if section != "QUESTION"
               for index, line in enumerate(lines) if record_type(line) in GENERIC_FORM]
    if not records:
        return report
    generic = digpresentation.ask(server, name, [word], ["+unknownformat"])
    for section, index in records:
        owner, ttl, klass, rrtype = report.sections[section][index].split()[:4]
        data = generic.sections[section][index].split(None, 4)[4]
        report.sections[section][index] = "\t".join((owner, ttl, klass, rrtype, data))
    return report


def expected_blocks(server: str, asked: list[tuple[str, str]]) -> dict[str, list[str]]:
    """dig's blocks for the questions, by their question entry (blanks as one)."""
    expected = {}
    for word, typed in asked:
        name, dig_word = dig_question(word, typed)
        report = in_generic_form(digpresentation.ask(server, name, [dig_word]), server, name, dig_word)
        block = digpresentation.expected_block(report)
        expected.setdefault(digpresentation.question_line(block), block)
    return expected


def text_blocks(run: Run) -> list[list[str]]:
    """The run's blocks, each without the empty line that ends it. Raises ValueError for
    output that is no list of blocks or no UTF-8."""
    try:
        return [[line.decode() for line in block[:-1]] for block in output_blocks(run.out)]
    except UnicodeDecodeError as error:
        raise ValueError(str(error)) from error


def block_problems(block: list[str], expected: list[str]) -> list[str]:
    """How a block of Dromble's differs from dig's block of the same reply."""
    [block] = without_retry_notes([block], [expected])
    try:
        shown = digpresentation.presented_block(block)
    except ValueError as error:
        return [f"{error}:\n" + "\n".join(block)]
    if shown == expected:
        return []
    return [diff([line.encode() for line in expected], [line.encode() for line in shown], "block")]


def compare_blocks(run: Run, expected: dict[str, list[str]]) -> list[str]:
    """Each block of the run's output beside dig's block of its question, in any order."""
    try:
        blocks = text_blocks(run)
    except ValueError as error:
        return [f"{run.command()}: standard output is no list of blocks: {error}\n" + run.describe()[:4000]]
    failures = []
    seen = set()
    for block in blocks:
        question = digpresentation.question_line(block)
        if question not in expected or question in seen:
            failures.append(("a block twice" if question in seen else "a block not asked for") + ":\n"
                            + "\n".join(block))
            continue
        seen.add(question)
        failures += [f"{question}: {problem}" for problem in block_problems(block, expected[question])]
    failures += [f"no block for {question}" for question in expected if question not in seen]
    return failures


def compare_in_order(run: Run, expected: list[list[str]]) -> list[str]:
    """The run's blocks beside dig's, one for one in the order given."""
    try:
        blocks = text_blocks(run)
    except ValueError as error:
        return [f"standard output is no list of blocks: {error}"]
    failures = [f"block {index + 1}: {problem}" for index, (block, want) in enumerate(zip(blocks, expected))
                for problem in block_problems(block, want)]
    if len(blocks) != len(expected):
        failures.append(f"{len(blocks)} blocks, {len(expected)} expected")
    return failures


def completes_cleanly(block: list[str]) -> bool:
    """A question completes with the empty code where the reply is NOERROR with answers."""
    header = block[1] if block[0] == digpresentation.TRUNCATED_NOTE else block[0]
    return header.startswith(";; status: NOERROR,") and ", ANSWER: 0," not in header


def full_presentation_of(context: Context, server: str, label: str) -> list[str]:
    """Every question of presentation_questions from a file, to server, in the default
    presentation: each block is dig's report of the reply, line for line."""
    asked = presentation_questions()
    expected = expected_blocks(server, asked)
    terminal = context.terminal(label)
    name = terminal.file("questions.txt", "".join(f"{typed} {word}\n" for word, typed in asked))
    run = terminal.run([f"@{server}", "-f", name], INI)
    failures = compare_blocks(run, expected)
    status = 0 if all(map(completes_cleanly, expected.values())) else 1
    if run.status != status or run.err:
        failures.append(f"{run.command()}: exit status {run.status} ({status} expected), standard error:\n"
                        + run.err.decode(errors="replace"))
    print(f"{label}: {len(expected)} questions to {server} beside dig")
    return failures


def full_presentation(context: Context) -> list[str]:
    """The full presentation of every question of the zones, asked at the server's IPv4
    address."""
    context.nameserver(SERVER)
    return full_presentation_of(context, SERVER, "full-presentation")


def full_presentation_v6(context: Context) -> list[str]:
    """The same with the server asked at ::1."""
    context.need_ipv6("the full presentation over IPv6")
    context.nameserver(SERVER)
    return full_presentation_of(context, cases.IPV6_SERVER, "full-presentation-v6")


CASES = {
    "full-presentation": full_presentation,
    "full-presentation-v6": full_presentation_v6,
}
NEEDS = {  # programs each case runs, beyond nsd
    "full-presentation": ["dig"],
    "full-presentation-v6": ["dig"],
}

"""The owner names and record types of the test's zone files (the simple master-file
form they are written in: $ORIGIN and $TTL lines, an empty owner column repeating the
previous owner, ';' comments outside quotes, data continued over lines inside
parentheses), for building the questions."""

CLASSES = {"IN", "CH", "HS"}


def _unquoted(line: str):
    """(index, character) of each character outside quotes (an escaped quote is none)."""
    quoted = False
    for index, char in enumerate(line):
        if char == '"' and (index == 0 or line[index - 1] != "\\"):
            quoted = not quoted
        elif not quoted:
            yield index, char


def _strip_comment(line: str) -> str:
    return next((line[:index] for index, char in _unquoted(line) if char == ";"), line)


def _parentheses(line: str) -> int:
    """How many more parentheses the line opens than it closes."""
    return sum({"(": 1, ")": -1}.get(char, 0) for _index, char in _unquoted(line))


def records(path: str) -> list[tuple[str, str]]:
    """(owner name without the trailing dot, type mnemonic) of every record, in order."""
    origin = ""
    owner = ""
    found = []
    open_parentheses = 0  # of the record before, whose data goes on in this line
    with open(path) as zone:
        for raw in zone:
            line = _strip_comment(raw.rstrip("\n"))
            if open_parentheses:
                open_parentheses += _parentheses(line)
                continue
            if not line.strip():
                continue
            fields = line.split()
            if fields[0] == "$ORIGIN":
                origin = fields[1].rstrip(".")
                continue
            if fields[0].startswith("$"):
                continue
            if not line[0].isspace():
                name = fields.pop(0)
                owner = origin if name == "@" else (name.rstrip(".") if name.endswith(".") else f"{name}.{origin}")
            while fields and (fields[0].isdigit() or fields[0] in CLASSES):
                fields.pop(0)
            found.append((owner, fields[0]))
            open_parentheses = _parentheses(line)
    return found

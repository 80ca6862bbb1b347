"""The owner names and record types of the test's zone files (the simple master-file
form they are written in: $ORIGIN and $TTL lines, an empty owner column repeating the
previous owner, ';' comments outside quotes), for building the questions."""

CLASSES = {"IN", "CH", "HS"}


def _strip_comment(line: str) -> str:
    quoted = False
    for index, char in enumerate(line):
        if char == '"' and (index == 0 or line[index - 1] != "\\"):
            quoted = not quoted
        elif char == ";" and not quoted:
            return line[:index]
    return line


def records(path: str) -> list[tuple[str, str]]:
    """(owner name without the trailing dot, type mnemonic) of every record, in order."""
    origin = ""
    owner = ""
    found = []
    with open(path) as zone:
        for raw in zone:
            line = _strip_comment(raw.rstrip("\n"))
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
    return found

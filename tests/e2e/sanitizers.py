"""The sanitizers' reports in a program's output (the sanitizer build writes them to
standard error): the first one named as the reason a run ended as it did."""

import re

# "==4711==ERROR: LeakSanitizer: detected memory leaks" (AddressSanitizer's own errors
# and the leak checker's start alike), or UndefinedBehaviorSanitizer's
# "file.cpp:12:5: runtime error: signed integer overflow: ...".
_HEADER = re.compile(r"^==\d+==ERROR: (?P<tool>\w+Sanitizer): (?P<what>.*)$"
                     r"|^\S+:\d+:\d+: runtime error: (?P<ub>.*)$", re.MULTILINE)
_BUILD_ID = re.compile(r"\s*\(BuildId: [0-9a-f]+\)")
DETAIL_LINES = 3  # the report's lines after its first: for a leak, its size and top frames


def report(output: str) -> str | None:
    """The first sanitizer report in output, as "LeakSanitizer report: detected memory
    leaks" and the report's next lines (indented, without build ids), or None."""
    header = _HEADER.search(output)
    if header is None:
        return None
    tool = header.group("tool") or "UndefinedBehaviorSanitizer"
    what = header.group("what") if header.group("tool") else header.group("ub")
    following = output[header.end():].splitlines()
    details = [_BUILD_ID.sub("", line).strip() for line in following if line.strip()][:DETAIL_LINES]
    return "\n".join([f"{tool} report: {what}", *("    " + line for line in details)])


def ending(status: int | None, output: str) -> str:
    """How a program ended, for a failure: "status 1", followed by the sanitizer report
    in its output that made it so, if any; "still running" while it runs."""
    if status is None:
        return "still running"
    found = report(output)
    return f"status {status}" + (f": {found}" if found else "")

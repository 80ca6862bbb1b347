"""Debian's dnsperf as the bulk runs' reference: the same batch file of questions sent
once through (-n 1) with a number of them outstanding (-q), its own figures read from
its statistics, and the whole process timed like every other client."""

import re
import shutil

import figures

PROGRAM = "dnsperf"
# dnsperf's clients (-c): several sockets on its one thread, the shape of Dromble's run
# (one event loop, a pool of sockets).
CLIENTS = 4
# dnsperf's statistics: "Queries sent: N", "Queries completed: N (...)", "Queries lost:
# N (...)", "Queries per second: Q".
FIELDS = {"sent": "Queries sent", "completed": "Queries completed", "lost": "Queries lost",
          "own_qps": "Queries per second"}


def installed() -> bool:
    return shutil.which(PROGRAM) is not None


def parse_statistics(text: str) -> dict:
    """The fields of FIELDS from dnsperf's statistics, as floats; FigureFailed when one is
    missing."""
    result = {}
    for key, label in FIELDS.items():
        found = re.search(rf"^\s*{label}:\s+([0-9.]+)", text, re.MULTILINE)
        if not found:
            raise figures.FigureFailed(f"dnsperf printed no {label!r}:\n{text[-2000:]}")
        result[key] = float(found.group(1))
    return result


def run(server: str, name: str, count: int, outstanding: int, folder: str, timeout: int = 5) -> dict:
    """dnsperf -s SERVER asking the `count` questions of the batch file once, at most
    `outstanding` at a time from CLIENTS sockets, a question lost after `timeout` seconds without a reply: its
    own figures (own_qps over its own run time), and qps over the whole process, from its
    start until it has exited, as every other client is timed. dnsperf does not ask a
    question again."""
    argv = [PROGRAM, "-s", server, "-d", figures.question_file(folder, name, count), "-n", "1",
            "-q", str(outstanding), "-c", str(CLIENTS), "-t", str(timeout)]
    done, text = figures.run_timed(argv, folder)
    if done.status != 0:
        raise figures.FigureFailed(f"{' '.join(argv)} exited with {done.status}:\n{done.stderr[-2000:]}{text[-2000:]}")
    result = parse_statistics(text)
    if result["sent"] != count:
        raise figures.FigureFailed(f"dnsperf sent {result['sent']:.0f} of {count} questions:\n{text[-2000:]}")
    return {**result, "qps": count / done.seconds, "total_ms": done.seconds * 1e3,
            "answered": result["completed"]}

"""The figures of one benchmark run: each tool run once, its result line read, and the
medians of several runs. A tool whose own check fails (a question not answered, the
results box not showing the transcript) makes the run fail."""

import os
import statistics
import subprocess
import time

TOOL_TIMEOUT = 900  # seconds; only a guard against a hang


class FigureFailed(Exception):
    pass


def parse_result(tool: str, stdout: str) -> dict:
    """The fields of the tool's result line, "TOOL key=value ...", numbers as floats."""
    for line in reversed(stdout.splitlines()):
        words = line.split()
        if words and words[0] == tool:
            fields = {}
            for word in words[1:]:
                key, _, value = word.partition("=")
                try:
                    fields[key] = float(value)
                except ValueError:
                    fields[key] = value
            return fields
    raise FigureFailed(f"{tool} printed no result line:\n{stdout}")


def run_tool(argv, env) -> dict:
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=TOOL_TIMEOUT)
    if done.returncode != 0:
        raise FigureFailed(f"{' '.join(argv)} exited with {done.returncode}:\n{done.stdout}{done.stderr}")
    return parse_result(os.path.basename(argv[0]), done.stdout)


def run_timed_client(argv, answer: str, count: int) -> dict:
    """A reference client asking `count` questions in one process: µs per question over
    the whole process, and every question must print `answer`."""
    start = time.monotonic()
    done = subprocess.run(argv, capture_output=True, text=True, timeout=TOOL_TIMEOUT)
    elapsed = time.monotonic() - start
    answered = sum(1 for line in done.stdout.splitlines() if line.strip() == answer)
    if done.returncode != 0 or answered != count:
        raise FigureFailed(f"{argv[0]} answered {answered} of {count} (status {done.returncode}):\n"
                           + done.stderr[-2000:])
    return {"us_per_question": elapsed * 1e6 / count, "answered": float(answered)}


def dig_batch(server: str, name: str, answer: str, count: int, folder: str) -> dict:
    """dig -f: one question per line of a batch file, each asked after the one before."""
    batch = os.path.join(folder, "dig-batch.txt")
    with open(batch, "w") as out:
        out.write(f"{name} A\n" * count)
    return run_timed_client(["dig", f"@{server}", "+short", "+tries=1", "+time=5", "-f", batch],
                            answer, count)


def kdig_line(server: str, name: str, answer: str, count: int) -> dict:
    """kdig with every question on its one command line."""
    return run_timed_client(["kdig", f"@{server}", "+short", "+retry=0", "+timeout=5", *([name, "A"] * count)],
                            answer, count)


def medians(runs) -> dict:
    """The median of every numeric field over the runs; other fields as in the first run."""
    merged = {}
    for key, value in runs[0].items():
        if isinstance(value, float):
            merged[key] = statistics.median(run[key] for run in runs)
        else:
            merged[key] = value
    return merged

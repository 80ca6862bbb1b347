"""The figures of one benchmark run: each tool run once, its result line read, and the
medians of several runs. A tool whose own check fails (a question not answered, the
results box not showing the transcript) makes the run fail."""

import dataclasses
import os
import re
import statistics
import subprocess
import tempfile
import threading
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


@dataclasses.dataclass
class Finished:
    """A finished process: the seconds from its start until it had exited, its exit status
    (negative: the signal that ended it), what it wrote on standard error and its peak
    resident memory in KiB (the kernel's ru_maxrss of the process)."""
    seconds: float
    status: int
    stderr: str
    peak_kib: int


def run_measured(argv, folder: str, output: str, env=None) -> Finished:
    """Runs argv once in `folder`, its standard output going to the file `output` (such as
    os.devnull) and its standard error to a file in `folder`."""
    errors = os.path.join(folder, "stderr.txt")
    with open(output, "wb") as out, open(errors, "wb") as err:
        start = time.monotonic()
        process = subprocess.Popen(argv, stdout=out, stderr=err, env=env, cwd=folder)
        # wait4 gives the child's own peak memory; the guard ends a hung child.
        guard = threading.Timer(TOOL_TIMEOUT, process.kill)
        guard.start()
        try:
            _pid, status, usage = os.wait4(process.pid, 0)
        finally:
            guard.cancel()
        elapsed = time.monotonic() - start
    # Popen did not reap the child itself: it learns its status here.
    process.returncode = os.waitstatus_to_exitcode(status)
    with open(errors, encoding="utf-8", errors="replace") as written:
        return Finished(elapsed, process.returncode, written.read(), usage.ru_maxrss)


def run_timed(argv, folder: str, env=None) -> tuple[Finished, str]:
    """Runs argv once in `folder`, its standard output going to a file there: the finished
    process and what it wrote on standard output."""
    output = os.path.join(folder, "stdout.txt")
    done = run_measured(argv, folder, output, env)
    with open(output, encoding="utf-8", errors="replace") as written:
        return done, written.read()


def counted_process(argv, folder: str, answered, count: int, env=None) -> tuple[dict, Finished]:
    """A client asking `count` questions in one process, some of which may go unanswered:
    questions per second and ms in all over the whole process, from its start until it has
    exited, answered(its standard output) and the questions it lost; and the finished
    process. It must not be ended by a signal, nor answer more questions than it was
    asked."""
    done, text = run_timed(argv, folder, env)
    got = answered(text)
    if done.status < 0 or got > count:
        raise FigureFailed(f"{' '.join(argv[:3])} ... answered {got} of {count} (status {done.status}):\n"
                           + done.stderr[-2000:] + text[-2000:])
    return {"qps": count / done.seconds, "total_ms": done.seconds * 1e3, "answered": float(got),
            "lost": float(count - got), "status": float(done.status)}, done


def whole_process(argv, folder: str, answered, count: int, env=None) -> dict:
    """A client asking `count` questions in one process: µs per question and ms in all over
    the whole process, from its start until it has exited. It must exit with 0, and
    answered(its standard output) must count every question."""
    result, done = counted_process(argv, folder, answered, count, env)
    if done.status != 0 or result["lost"]:
        raise FigureFailed(f"{' '.join(argv[:3])} ... answered {result['answered']:.0f} of {count} "
                           f"(status {done.status}):\n" + done.stderr[-2000:])
    return {"us_per_question": result["total_ms"] * 1e3 / count, "total_ms": result["total_ms"],
            "answered": result["answered"]}


def short_answers(answer: str):
    """How many questions a client printing +short answers answered: its lines `answer`."""
    return lambda text: sum(1 for line in text.splitlines() if line.strip() == answer)


def question_file(folder: str, name: str, count: int) -> str:
    """The batch file every client reads: one line "NAME A" for each question (the same
    `name` in every file of a run), written once a run, a thousand lines at a time, so
    that a file of a million lines is never whole in memory."""
    path = os.path.join(folder, f"questions-{count}.txt")
    if not os.path.exists(path):
        with open(path + ".part", "w") as out:
            for start in range(0, count, 1000):
                out.write(f"{name} A\n" * min(1000, count - start))
        os.replace(path + ".part", path)
    return path


def dig_batch(server: str, name: str, answer: str, count: int, folder: str) -> dict:
    """dig -f: one question per line of a batch file, each asked after the one before."""
    return whole_process(["dig", f"@{server}", "+short", "+tries=1", "+time=5", "-f",
                          question_file(folder, name, count)], folder, short_answers(answer), count)


def kdig_line(server: str, name: str, answer: str, count: int, folder: str) -> dict:
    """kdig with every question on its one command line."""
    return whole_process(["kdig", f"@{server}", "+short", "+retry=0", "+timeout=5", *([name, "A"] * count)],
                         folder, short_answers(answer), count)


def summary_figures(stderr: str) -> dict:
    """The figures of the terminal form's summary line on standard error, "dromble: N
    asked, A answered, ..., R retries, ...": asked, answered (as summary_answered, a reply
    taken) and retries, those it gives ("no retries": 0)."""
    figures = {}
    for line in stderr.splitlines():
        if line.startswith("dromble: ") and " asked, " in line:
            for field, key in (("asked", "asked"), ("answered", "summary_answered"), ("retries", "retries")):
                found = re.search(rf"\b(\d+|no) {field}\b", line)
                if found:
                    figures[key] = 0.0 if found.group(1) == "no" else float(found.group(1))
    return figures


def terminal_answers(name: str, answer: str):
    """How many questions the terminal form answered: the blocks of its output (each
    ended by an empty line) that hold the answer's record line and say it was answered.
    In the full presentation that is a NOERROR status line first and the record line
    "NAME.<TAB>TTL<TAB>IN<TAB>A<TAB>ANSWER"; in the classic lines (--classic) the line
    "NAME<TAB>A<TAB>ANSWER" and a last line "Complete: NAME" (the empty code)."""
    def answered_block(lines: list[str]) -> bool:
        if not lines:
            return False
        if lines[0].startswith(";; status: NOERROR,"):
            return any(line.startswith(f"{name}.\t") and line.endswith(f"\tIN\tA\t{answer}")
                       for line in lines)
        return lines[-1] == f"Complete: {name}" and f"{name}\tA\t{answer}" in lines

    def count(text: str) -> int:
        return sum(answered_block(block.splitlines()) for block in text.split("\n\n"))
    return count


class Terminal:
    """The dromble program in the terminal, run as a whole process in `folder` with a
    fresh Dromble.ini of its own in a scratch XDG_CONFIG_HOME each time."""

    SETTINGS = "[Settings]\nMaxResolvers=5\nFileDebug=0\n"

    def __init__(self, program: str, env: dict, folder: str):
        self.program = program
        self.env = env
        self.folder = folder

    def fresh_env(self) -> dict:
        config = tempfile.mkdtemp(prefix="config-", dir=self.folder)
        with open(os.path.join(config, "Dromble.ini"), "w") as settings:
            settings.write(self.SETTINGS)
        return {**self.env, "XDG_CONFIG_HOME": config}

    def questions(self, server: str, name: str, answer: str, count: int, *options) -> dict:
        """dromble @SERVER -f FILE with `options` (such as -j 64): the whole process."""
        argv = [self.program, f"@{server}", "-f", question_file(self.folder, name, count),
                *(str(option) for option in options)]
        return whole_process(argv, self.folder, terminal_answers(name, answer), count, self.fresh_env())

    def bulk(self, server: str, name: str, answer: str, count: int, *options) -> dict:
        """dromble @SERVER -f FILE --short --stats with `options` (such as -j 1024): the
        whole process, its answered questions counted in its output and its retries read
        from its summary, some questions possibly unanswered."""
        argv = [self.program, f"@{server}", "-f", question_file(self.folder, name, count),
                "--short", "--stats", *(str(option) for option in options)]
        result, done = counted_process(argv, self.folder, short_answers(answer), count, self.fresh_env())
        return {**result, **summary_figures(done.stderr)}

    def startup(self, server: str, name: str, answer: str, samples: int) -> dict:
        """The start-up of the terminal form: `dromble --version` and `dromble @SERVER NAME`
        (one question), `samples` times each, alternately: the median ms of each whole
        process."""
        version, one = [], []
        for _ in range(samples):
            done, text = run_timed([self.program, "--version"], self.folder, self.fresh_env())
            if done.status != 0 or not text.startswith("dromble "):
                raise FigureFailed(f"dromble --version printed {text!r} (status {done.status}):\n"
                                   + done.stderr[-2000:])
            version.append(done.seconds * 1e3)
            argv = [self.program, f"@{server}", name]
            one.append(whole_process(argv, self.folder, terminal_answers(name, answer), 1, self.fresh_env())["total_ms"])
        return {"version_ms": statistics.median(version), "one_question_ms": statistics.median(one)}


def medians(runs) -> dict:
    """The median of every numeric field over the runs; other fields as in the first run."""
    merged = {}
    for key, value in runs[0].items():
        if isinstance(value, float):
            merged[key] = statistics.median(run[key] for run in runs)
        else:
            merged[key] = value
    return merged

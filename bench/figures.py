"""The figures of one benchmark run: each tool run once, its result line read, and the
medians of several runs. A tool whose own check fails (a question not answered, the
results box not showing the transcript) makes the run fail."""

import os
import statistics
import subprocess
import tempfile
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


def run_timed(argv, folder: str, env=None) -> tuple[float, subprocess.CompletedProcess, str]:
    """Runs argv once in `folder`, its standard output going to a file there: the seconds
    from its start until it has exited, the finished process (status, standard error) and
    what it wrote on standard output."""
    output = os.path.join(folder, "stdout.txt")
    with open(output, "wb") as out:
        start = time.monotonic()
        done = subprocess.run(argv, stdout=out, stderr=subprocess.PIPE, env=env, cwd=folder, text=True,
                              timeout=TOOL_TIMEOUT)
        elapsed = time.monotonic() - start
    with open(output, encoding="utf-8", errors="replace") as written:
        return elapsed, done, written.read()


def whole_process(argv, folder: str, answered, count: int, env=None) -> dict:
    """A client asking `count` questions in one process: µs per question and ms in all over
    the whole process, from its start until it has exited. It must exit with 0, and
    answered(its standard output) must count every question."""
    elapsed, done, text = run_timed(argv, folder, env)
    got = answered(text)
    if done.returncode != 0 or got != count:
        raise FigureFailed(f"{' '.join(argv[:3])} ... answered {got} of {count} (status {done.returncode}):\n"
                           + done.stderr[-2000:] + text[-2000:])
    return {"us_per_question": elapsed * 1e6 / count, "total_ms": elapsed * 1e3, "answered": float(got)}


def short_answers(answer: str):
    """How many questions a client printing +short answers answered: its lines `answer`."""
    return lambda text: sum(1 for line in text.splitlines() if line.strip() == answer)


def question_file(folder: str, name: str, count: int) -> str:
    """The batch file every client reads: one line "NAME A" for each question."""
    path = os.path.join(folder, f"questions-{count}.txt")
    with open(path, "w") as out:
        out.write(f"{name} A\n" * count)
    return path


def dig_batch(server: str, name: str, answer: str, count: int, folder: str) -> dict:
    """dig -f: one question per line of a batch file, each asked after the one before."""
    return whole_process(["dig", f"@{server}", "+short", "+tries=1", "+time=5", "-f",
                          question_file(folder, name, count)], folder, short_answers(answer), count)


def kdig_line(server: str, name: str, answer: str, count: int, folder: str) -> dict:
    """kdig with every question on its one command line."""
    return whole_process(["kdig", f"@{server}", "+short", "+retry=0", "+timeout=5", *([name, "A"] * count)],
                         folder, short_answers(answer), count)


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

    def _env(self) -> dict:
        config = tempfile.mkdtemp(prefix="config-", dir=self.folder)
        with open(os.path.join(config, "Dromble.ini"), "w") as settings:
            settings.write(self.SETTINGS)
        return {**self.env, "XDG_CONFIG_HOME": config}

    def questions(self, server: str, name: str, answer: str, count: int, *options) -> dict:
        """dromble @SERVER -f FILE with `options` (such as -j 64): the whole process."""
        argv = [self.program, f"@{server}", "-f", question_file(self.folder, name, count),
                *(str(option) for option in options)]
        return whole_process(argv, self.folder, terminal_answers(name, answer), count, self._env())

    def startup(self, server: str, name: str, answer: str, samples: int) -> dict:
        """The start-up of the terminal form: `dromble --version` and `dromble @SERVER NAME`
        (one question), `samples` times each, alternately: the median ms of each whole
        process."""
        version, one = [], []
        for _ in range(samples):
            elapsed, done, text = run_timed([self.program, "--version"], self.folder, self._env())
            if done.returncode != 0 or not text.startswith("dromble "):
                raise FigureFailed(f"dromble --version printed {text!r} (status {done.returncode}):\n"
                                   + done.stderr[-2000:])
            version.append(elapsed * 1e3)
            argv = [self.program, f"@{server}", name]
            one.append(whole_process(argv, self.folder, terminal_answers(name, answer), 1, self._env())["total_ms"])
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

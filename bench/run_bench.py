#!/usr/bin/env python3
"""Runs Dromble's benchmarks against Debian's nsd serving one A record on port 53 of a
loopback address, inside private namespaces like the end-to-end tests (or on the
machine's loopback as root), and prints the medians side by side.

    run_bench.py --build FOLDER [--repetitions R] [--count N] [--work FOLDER]
                 [--skip-scale] [--skip-loss]
    run_bench.py --build FOLDER --smoke --work FOLDER

--build is a build folder holding bench/ (udpfloor, enginebench, dialogbench,
startprobe, terminalbench) and app/ui/dromble. A full run also times bulk runs of the
terminal form beside dnsperf: their speed with every repetition, and in the first few
repetitions only their scale (--skip-scale leaves it out) and their answers under loss
(--skip-loss). --smoke asks each benchmark of Dromble a few questions once and checks
only their results (every question answered, the results box showing the transcript,
the terminal form's exit status 0), never their times. Exit status 0: every check
passed; 1: one failed; 77: skipped (the reason is printed).
"""

import argparse
import os
import statistics
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
sys.path.insert(0, E2E)

import bulkfigures  # noqa: E402
import bulkreport  # noqa: E402
import dnsperf  # noqa: E402
import figures  # noqa: E402
import lossnet  # noqa: E402
import nameserver  # noqa: E402
import report  # noqa: E402
import sandbox  # noqa: E402
from display import start_xvfb  # noqa: E402
from processes import Processes, stop_on_signals  # noqa: E402
from run_e2e import find_tool  # noqa: E402
from sandbox import SKIP, Skip  # noqa: E402

SERVER = "127.53.53.53"
# The same name server at a second address, the one the loss figures' rules touch.
LOSSY = "127.53.53.54"
NAME = "www.example.test"
ANSWER = "192.0.2.1"  # the zone's one A record
LEAK_SUPPRESSIONS = os.path.join(E2E, "lsan.supp")
SMOKE_COUNT = 10
# Start-ups of each dialog per repetition: a start-up takes tens of milliseconds, and one
# of them varies by as much as the two dialogs differ.
STARTUP_SAMPLES = 5
# Questions in flight of the terminal form's -j figures, and of the floor they are held to.
JOBS = 64


class Bench:
    """The tools of one run, with the environments the dialogs run in."""

    def __init__(self, build: str, work: str, processes: Processes):
        self.tools = os.path.join(build, "bench")
        self.work = work
        self.outputs = os.path.join(work, "outputs")
        os.makedirs(self.outputs)
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        # In a sanitizer build the leak checker ignores what the system's libraries keep on
        # a real X display, as in the end-to-end tests.
        leaks = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), f"suppressions={LEAK_SUPPRESSIONS}"]))
        base = {**os.environ, "XDG_RUNTIME_DIR": runtime, "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8",
                "LSAN_OPTIONS": leaks}
        self.platforms = {"offscreen": {**base, "QT_QPA_PLATFORM": "offscreen"}}
        if find_tool("Xvfb"):
            display = start_xvfb(processes, os.path.join(work, "xvfb.log"))
            self.platforms["Xvfb"] = {**base, "QT_QPA_PLATFORM": "xcb", "DISPLAY": display}
        # The terminal form needs no display.
        self.terminal = figures.Terminal(os.path.join(build, "app", "ui", "dromble"), base, self.outputs)
        self.bulk = bulkfigures.Setup(self.terminal, self.outputs, SERVER, LOSSY, NAME, ANSWER)

    def tool(self, name: str, *args, platform: str = "offscreen") -> dict:
        argv = [os.path.join(self.tools, name), *(str(arg) for arg in args)]
        return figures.run_tool(argv, self.platforms[platform])

    def udpfloor(self, count: int, inflight: int) -> dict:
        return self.tool("udpfloor", "--server", SERVER, "--name", NAME, "--count", count, "--inflight", inflight)

    def engine(self, count: int, resolvers: int) -> dict:
        return self.tool("enginebench", "--server", SERVER, "--name", NAME, "--count", count,
                         "--resolvers", resolvers)

    def lookups(self, count: int, jobs: int | None = None, checked: bool = False) -> dict:
        """The terminal form's lookups in-process, with MaxResolvers 5 or -j `jobs`. The
        transcript goes to /dev/null; when `checked`, to a file whose answered questions
        are counted."""
        args = ["--server", SERVER, "--name", NAME, "--count", count]
        if jobs:
            args += ["--jobs", jobs]
        output = os.path.join(self.outputs, "terminalbench.txt") if checked else os.devnull
        result = self.tool("terminalbench", *args, "--output", output)
        if checked:
            with open(output, encoding="utf-8", errors="replace") as written:
                result["answered"] = figures.terminal_answers(NAME, ANSWER)(written.read())
        return result

    def dromble(self, count: int, *options) -> dict:
        """dromble @SERVER -f FILE as a whole process, with MaxResolvers 5 and `options`."""
        return self.terminal.questions(SERVER, NAME, ANSWER, count, *options)

    def dialog(self, count: int, resolvers: int, platform: str) -> dict:
        return self.tool("dialogbench", "--server", SERVER, "--name", NAME, "--count", count,
                         "--resolvers", resolvers, platform=platform)

    def start_real(self, lookups, platform: str) -> dict:
        return self.tool("startprobe", "--dialog", "real", "--server", SERVER, "--name", NAME,
                         "--lookups", ",".join(str(n) for n in lookups), "--since", time.monotonic_ns(),
                         platform=platform)

    def start_bare(self, platform: str) -> dict:
        return self.tool("startprobe", "--dialog", "bare", "--since", time.monotonic_ns(), platform=platform)


def startups(bench: Bench, platform: str) -> dict:
    """The median start-up times of the real and the bare dialog, started alternately so
    that a slower spell of the machine touches both alike; the real dialog asks one
    question before it closes."""
    real, bare = [], []
    for _ in range(STARTUP_SAMPLES):
        bare.append(bench.start_bare(platform)["startup_us"])
        real.append(bench.start_real([1], platform)["startup_us"])
    return {"real_startup_us": statistics.median(real), "bare_startup_us": statistics.median(bare)}


def figure_runs(bench: Bench, count: int):
    """The figures of single questions of a full run, by their key: (label, run once)."""
    runs = {
        "floor5": ("udpfloor K=5", lambda: bench.udpfloor(count, 5)),
        "floor1": ("udpfloor K=1", lambda: bench.udpfloor(count, 1)),
        "floor64": (f"udpfloor K={JOBS}", lambda: bench.udpfloor(count, JOBS)),
        "engine5": ("engine M=5", lambda: bench.engine(count, 5)),
        "engine1": ("engine M=1", lambda: bench.engine(count, 1)),
        "dig": (f"dig -f ({count} lines)",
                lambda: figures.dig_batch(SERVER, NAME, ANSWER, count, bench.outputs)),
    }
    if find_tool("kdig"):
        runs["kdig"] = (f"kdig ({count} on one line)",
                        lambda: figures.kdig_line(SERVER, NAME, ANSWER, count, bench.outputs))
    runs["dromble5"] = ("dromble -f, M=5 (process)", lambda: bench.dromble(count))
    runs["dromble64"] = (f"dromble -f -j {JOBS} (process)", lambda: bench.dromble(count, "-j", JOBS))
    runs[f"classic{JOBS}"] = (f"dromble -f -j {JOBS} --classic (process)",
                         lambda: bench.dromble(count, "-j", JOBS, "--classic"))
    runs["terminal5"] = ("terminal lookups M=5", lambda: bench.lookups(count))
    runs["terminal64"] = (f"terminal lookups -j {JOBS}", lambda: bench.lookups(count, JOBS))
    for platform in bench.platforms:
        for resolvers in (5, 1):
            runs[f"dialog{resolvers}-{platform}"] = (
                f"dialog M={resolvers} {platform}",
                lambda r=resolvers, p=platform: bench.dialog(count, r, p))
    # The start-up probe runs where a user would see the window: on X when there is one.
    shown = "Xvfb" if "Xvfb" in bench.platforms else "offscreen"
    runs["start-times"] = ("start-up times", lambda: startups(bench, shown))
    runs["start-real"] = ("start-up probe, real dialog", lambda: bench.start_real([100, 10000], shown))
    runs["start-bare"] = ("start-up probe, bare dialog", lambda: bench.start_bare(shown))
    runs["start-terminal"] = ("terminal start-up",
                              lambda: bench.terminal.startup(SERVER, NAME, ANSWER, STARTUP_SAMPLES))
    return runs


def loss_unavailable(mode: str) -> str | None:
    """Why the loss rules cannot be set here, or None once they are seen to drop (which
    raises FigureFailed where they are set but do not). They need the run's own network
    namespace."""
    try:
        if mode != sandbox.NAMESPACE:
            raise lossnet.LossUnavailable("the loss rules need a private network namespace")
        lossnet.check(LOSSY)
    except lossnet.LossUnavailable as reason:
        return str(reason)
    return None


def long_runs(bench: Bench, mode: str, scale: bool, loss: bool) -> tuple[dict, list[str]]:
    """The figures of a full run that run in the first LONG_REPETITIONS repetitions only,
    by their key, and why bulk figures are left out (the ones asked for that cannot run
    here, and dnsperf's where it is missing)."""
    runs, left_out = {}, []
    if scale:
        runs.update(bulkfigures.scale_runs(bench.bulk))
    missing = loss and loss_unavailable(mode)
    if missing:
        left_out.append(f"loss figures left out: {missing}")
    elif loss:
        runs.update(bulkfigures.loss_runs(bench.bulk))
    if not dnsperf.installed():
        left_out.append("dnsperf figures left out: not installed (scripts/deps bench installs it)")
    return runs, left_out


def full_run(bench: Bench, count: int, repetitions: int, slow: tuple[dict, list[str]]) -> int:
    """Every figure, the slow ones in the first LONG_REPETITIONS repetitions only; the
    tables of the figures of single questions, then those of the bulk runs."""
    runs = figure_runs(bench, count)
    slow_runs, left_out = slow
    bulk_runs = {**bulkfigures.speed_runs(bench.bulk, count), **slow_runs}
    every = {**runs, **bulk_runs}
    long_repetitions = min(repetitions, bulkfigures.LONG_REPETITIONS)
    results = {key: [] for key in every}
    # Every repetition runs every figure once, so that a slower spell of the machine
    # touches them all alike.
    for repetition in range(repetitions):
        print(f"repetition {repetition + 1} of {repetitions}", flush=True)
        for key, (_label, run) in every.items():
            if repetition < long_repetitions or key not in slow_runs:
                results[key].append(run())
    medians = {key: figures.medians(values) for key, values in results.items()}
    labels = {key: label for key, (label, _run) in every.items()}
    print(report.table({key: medians[key] for key in runs}, labels, count, repetitions, STARTUP_SAMPLES, JOBS))
    print(bulkreport.tables({key: medians[key] for key in bulk_runs}, labels, count, repetitions,
                            long_repetitions, left_out))
    return 0


def smoke_run(bench: Bench, mode: str) -> int:
    """Each benchmark of Dromble once with a few questions; the tools check their own
    results and exit non-zero when one fails, and every answered count is checked here."""
    n = SMOKE_COUNT
    checks = [("udpfloor K=5", bench.udpfloor(n, 5), "answered", n),
              ("udpfloor K=1", bench.udpfloor(n, 1), "answered", n),
              (f"udpfloor K={JOBS}", bench.udpfloor(n, JOBS), "answered", n),
              ("engine M=5", bench.engine(n, 5), "answered", n),
              ("engine M=1", bench.engine(n, 1), "answered", n),
              ("terminal lookups M=5", bench.lookups(n, checked=True), "answered", n),
              (f"terminal lookups -j {JOBS}", bench.lookups(n, JOBS, checked=True), "answered", n),
              ("dromble -f, M=5", bench.dromble(n), "answered", n),
              (f"dromble -f -j {JOBS}", bench.dromble(n, "-j", JOBS), "answered", n),
              (f"dromble -f -j {JOBS} --classic", bench.dromble(n, "-j", JOBS, "--classic"), "answered", n),
              ("dromble --version, one question", bench.terminal.startup(SERVER, NAME, ANSWER, 1), None, None)]
    for platform in bench.platforms:
        for resolvers in (5, 1):
            checks.append((f"dialog M={resolvers} {platform}", bench.dialog(n, resolvers, platform), "answered", n))
        checks.append((f"start-up real {platform}", bench.start_real([n // 2, n], platform), "answered", n))
        checks.append((f"start-up bare {platform}", bench.start_bare(platform), "dialog", "bare"))
    if dnsperf.installed():
        checks.append((f"dnsperf -q {JOBS}", dnsperf.run(SERVER, NAME, n, JOBS, bench.outputs), "answered", n))
    else:
        print("skip dnsperf: not installed (scripts/deps bench installs it)")
    jobs = bulkfigures.SPEED_JOBS[-1]
    bulk = bench.terminal.bulk(SERVER, NAME, ANSWER, n, "-j", jobs)
    checks += [(f"dromble -f -j {jobs} --short", bulk, "answered", n),
               (f"dromble -f -j {jobs} --stats, its summary", bulk, "summary_answered", n)]
    missing = loss_unavailable(mode)
    if missing:
        print(f"skip loss rules: {missing}")
    else:
        checks.append(("loss rules drop each way", {}, None, None))
    failures = 0
    for label, result, field, wanted in checks:
        # A run without a field to check has checked itself (FigureFailed otherwise).
        good = (field is None or result.get(field) == wanted) and result.get("box", "same") == "same"
        failures += not good
        print(f"{'ok  ' if good else 'FAIL'} {label}: {result}")
    return 1 if failures else 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder holding bench/")
    parser.add_argument("--work", help="folder for the run's files (emptied first)")
    parser.add_argument("--count", type=int, default=1000, help="questions per figure (1000)")
    parser.add_argument("--repetitions", type=int,
                        default=int(os.environ.get("DROMBLE_BENCH_REPETITIONS", "9")),
                        help="runs of each figure, whose median is shown (9, or $DROMBLE_BENCH_REPETITIONS)")
    parser.add_argument("--smoke", action="store_true", help="a few questions once; check results only")
    parser.add_argument("--skip-scale", action="store_true",
                        help="leave out the scale figures (100,000 and 1,000,000 questions)")
    parser.add_argument("--skip-loss", action="store_true", help="leave out the loss figures")
    options = parser.parse_args()
    stop_on_signals()

    try:
        if not find_tool("nsd"):
            raise Skip("missing nsd (scripts/deps bench installs it)")
        mode = sandbox.enter([os.path.abspath(sys.argv[0]), *sys.argv[1:]])
    except Skip as reason:
        print("SKIP:", reason)
        return SKIP

    work = os.path.abspath(options.work or tempfile.mkdtemp(prefix="dromble-bench-"))
    # In namespaces, /etc/hosts answers the dialog's start-up lookup of the local host's name.
    sandbox.prepare(mode, work)
    print(f"bench: mode {mode}, work folder {work}", flush=True)

    processes = Processes()
    try:
        # The end-to-end tests' start of nsd, with the benchmarks' configuration and zone.
        nameserver.TEMPLATE = os.path.join(HERE, "nsd.conf.in")
        nameserver.ZONES = os.path.join(HERE, "zones")
        nameserver.start_nsd(processes, os.path.join(work, "nsd"), [SERVER, LOSSY])
        bench = Bench(os.path.abspath(options.build), work, processes)
        if options.smoke:
            return smoke_run(bench, mode)
        return full_run(bench, options.count, max(1, options.repetitions),
                        long_runs(bench, mode, not options.skip_scale, not options.skip_loss))
    except figures.FigureFailed as failure:
        print("FAIL:", failure)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        processes.stop_all()


if __name__ == "__main__":
    sys.exit(main())

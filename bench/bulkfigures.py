"""The figures of bulk runs: the terminal form asking many questions from a file with
many in flight, as a whole process, beside dnsperf (and dig where there is loss). Speed
at 64, 256 and 1024 in flight; scale (100,000 questions, and the peak memory at 10,000
and at 1,000,000); loss made by nftables rules in the run's private network namespace.
Each figure is a function of one run, keyed and labelled like the other figures."""

import dataclasses
import os

import dnsperf
import figures
import lossnet

SPEED_JOBS = (64, 256, 1024)
# The scale figures: questions per second at SCALE_COUNT against the speed figure at the
# same -j, and the peak memory at the two MEMORY_COUNTS.
SCALE_COUNT = 100_000
SCALE_JOBS = 256
MEMORY_COUNTS = (10_000, 1_000_000)
# The loss figures: LOSS_COUNT questions at LOSS_JOBS in flight; dig asks one question
# after another, each lost try costing it a second, so it asks DIG_LOSS_COUNT of them.
LOSS_COUNT = 10_000
LOSS_JOBS = 64
DIG_LOSS_COUNT = 200
DIG_LOSS_OPTIONS = ("+tries=3", "+time=1")
# dnsperf's time-out at loss: a lost question holds its slot that long.
DNSPERF_LOSS_TIMEOUT = 1
# The percent of datagrams dropped on the way to the server and back.
LOSSES = {"none": (0, 0), "5each": (5, 5), "30server": (30, 0)}
LOSS_LABELS = {"none": "no loss", "5each": "5% each way", "30server": "30% to the server"}
# Scale and loss figures take minutes: they run in the first LONG_REPETITIONS
# repetitions only.
LONG_REPETITIONS = 3


@dataclasses.dataclass
class Setup:
    """What the bulk figures ask of the run: the dromble program, the folder of the
    clients' files, the name server's address, the address of the same server that the
    loss rules touch, and the question with its one answer."""
    terminal: figures.Terminal
    folder: str
    server: str
    lossy: str
    name: str
    answer: str


def speed_runs(setup: Setup, count: int) -> dict:
    """dromble -f -j N and dnsperf -q N for each N of SPEED_JOBS, `count` questions."""
    runs = {}
    for jobs in SPEED_JOBS:
        runs[f"bulk{jobs}"] = (f"dromble -f -j {jobs} --short (process)",
                               lambda j=jobs: setup.terminal.bulk(setup.server, setup.name, setup.answer,
                                                                  count, "-j", j))
        if dnsperf.installed():
            runs[f"dnsperf{jobs}"] = (f"dnsperf -q {jobs} (process)",
                                      lambda j=jobs: dnsperf.run(setup.server, setup.name, count, j, setup.folder))
    return runs


def peak_memory(setup: Setup, count: int) -> dict:
    """dromble -f FILE -j SCALE_JOBS with its output to /dev/null: its peak resident memory
    in KiB, and the questions its summary says were answered. It must ask every question
    and end by itself (a few may go unanswered: the name server drops some when its
    receive buffer overflows)."""
    argv = [setup.terminal.program, f"@{setup.server}", "-f", figures.question_file(setup.folder, setup.name, count),
            "-j", str(SCALE_JOBS), "--short", "--stats"]
    done = figures.run_measured(argv, setup.folder, os.devnull, setup.terminal.fresh_env())
    summary = figures.summary_figures(done.stderr)
    if done.status < 0 or summary.get("asked") != count:
        raise figures.FigureFailed(f"dromble -f ({count} questions) exited with {done.status}, "
                                   f"summary {summary}:\n{done.stderr[-2000:]}")
    return {"peak_kib": float(done.peak_kib), "total_ms": done.seconds * 1e3,
            "answered": summary["summary_answered"]}


def scale_runs(setup: Setup) -> dict:
    runs = {"scale": (f"dromble -f -j {SCALE_JOBS}, {SCALE_COUNT} questions (process)",
                      lambda: setup.terminal.bulk(setup.server, setup.name, setup.answer, SCALE_COUNT,
                                                  "-j", SCALE_JOBS))}
    for count in MEMORY_COUNTS:
        runs[f"memory{count}"] = (f"dromble -f -j {SCALE_JOBS}, {count} questions, peak memory",
                                  lambda c=count: peak_memory(setup, c))
    return runs


def lossy(setup: Setup, loss: str, run):
    """run() with the loss LOSSES[loss] on the way to and from setup.lossy."""
    def with_loss():
        lossnet.apply(setup.lossy, *LOSSES[loss])
        return run()
    return with_loss


def dig_lossy(setup: Setup) -> dict:
    """dig -f with DIG_LOSS_COUNT questions, three tries of a second each."""
    argv = ["dig", f"@{setup.lossy}", "+short", *DIG_LOSS_OPTIONS, "-f",
            figures.question_file(setup.folder, setup.name, DIG_LOSS_COUNT)]
    return figures.counted_process(argv, setup.folder, figures.short_answers(setup.answer), DIG_LOSS_COUNT)[0]


def loss_runs(setup: Setup) -> dict:
    """For each loss: dromble -f -j LOSS_JOBS (its default tries), dig -f and dnsperf."""
    runs = {}
    for loss, label in LOSS_LABELS.items():
        runs[f"loss-dromble-{loss}"] = (
            f"dromble -f -j {LOSS_JOBS}, {LOSS_COUNT} questions, {label}",
            lossy(setup, loss, lambda: setup.terminal.bulk(setup.lossy, setup.name, setup.answer, LOSS_COUNT,
                                                           "-j", LOSS_JOBS)))
        runs[f"loss-dig-{loss}"] = (f"dig -f {' '.join(DIG_LOSS_OPTIONS)}, {DIG_LOSS_COUNT} questions, {label}",
                                    lossy(setup, loss, lambda: dig_lossy(setup)))
        if dnsperf.installed():
            runs[f"loss-dnsperf-{loss}"] = (
                f"dnsperf -q {LOSS_JOBS} -t {DNSPERF_LOSS_TIMEOUT}, {LOSS_COUNT} questions, {label}",
                lossy(setup, loss, lambda: dnsperf.run(setup.lossy, setup.name, LOSS_COUNT, LOSS_JOBS, setup.folder,
                                                       DNSPERF_LOSS_TIMEOUT)))
    return runs

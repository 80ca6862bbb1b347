"""The tables of the bulk runs of a full benchmark run: speed beside dnsperf, scale, and
the answers under loss beside dig and dnsperf, one row per figure with its target and
whether it is met. A table whose figures were left out is not printed."""

import bulkfigures as bulk
from report import MIB, met


def _speed(medians: dict, count: int) -> list:
    """dromble's questions per second over its whole process, held to dnsperf's over its
    whole process; beside it dnsperf's own figure (over its run, from its first question
    sent until its last was done: its start-up and end are not in it)."""
    lines = [f"Bulk runs, {count} questions from a file (questions per second: {count} / the time "
             "from the start of the process until its exit; dnsperf's own figure over its run):", "",
             "| In flight | dromble | dnsperf's own | dnsperf, process | lost: dromble | lost: dnsperf "
             "| target | met |",
             "|---:|---:|---:|---:|---:|---:|---|---|"]
    for jobs in bulk.SPEED_JOBS:
        ours = medians[f"bulk{jobs}"]
        theirs = medians.get(f"dnsperf{jobs}")
        if jobs == bulk.SPEED_JOBS[-1]:
            target, good = "none lost", met(ours["lost"] == 0)
        else:
            target = "at least dnsperf's (processes)"
            good = met(ours["qps"] >= theirs["qps"]) if theirs else "-"
        their = (f"{theirs['own_qps']:.0f} | {theirs['qps']:.0f} | {ours['lost']:.0f} | {theirs['lost']:.0f}"
                 if theirs else f"not installed | | {ours['lost']:.0f} |")
        lines.append(f"| {jobs} | {ours['qps']:.0f} | {their} | {target} | {good} |")
    return lines


def _scale(medians: dict) -> list:
    lines = ["| Figure | value | compared with | ratio | target | met |", "|---|---:|---:|---:|---|---|"]
    scale, speed = medians["scale"], medians[f"bulk{bulk.SCALE_JOBS}"]
    ratio = scale["qps"] / speed["qps"]
    lines.append(f"| {bulk.SCALE_COUNT} questions, -j {bulk.SCALE_JOBS}: questions per second "
                 f"| {scale['qps']:.0f} | {speed['qps']:.0f} (1000-question figure) | {ratio:.2f}x "
                 f"| within 10% | {met(ratio >= 0.9)} |")
    lines.append(f"| {bulk.SCALE_COUNT} questions: answers printed | {scale['answered']:.0f} "
                 f"| {bulk.SCALE_COUNT} asked | | as many as asked | {met(scale['lost'] == 0)} |")
    low, high = (medians[f"memory{count}"] for count in bulk.MEMORY_COUNTS)
    growth = high["peak_kib"] - low["peak_kib"]
    lines.append(f"| peak RSS, {bulk.MEMORY_COUNTS[1]} questions ({high['answered']:.0f} answered) "
                 f"| {high['peak_kib'] / MIB:.1f} MiB | {low['peak_kib'] / MIB:.1f} MiB at {bulk.MEMORY_COUNTS[0]} "
                 f"({low['answered']:.0f} answered) | {growth:+.0f} KiB | within 4 MiB | {met(growth <= 4 * MIB)} |")
    return lines


def _answered(result: dict | None, count: int) -> str:
    return f"{100 * result['answered'] / count:.2f}%" if result else "not installed"


def _loss(medians: dict) -> list:
    scaled = bulk.LOSS_COUNT / bulk.DIG_LOSS_COUNT
    lines = ["| Loss | dromble answered | dromble time | retries | dig answered | dig time "
             f"(x{scaled:g}) | dnsperf answered | target | met |",
             "|---|---:|---:|---:|---:|---:|---:|---|---|"]
    clean = medians["loss-dromble-none"]["total_ms"]
    for loss, label in bulk.LOSS_LABELS.items():
        ours, dig = medians[f"loss-dromble-{loss}"], medians[f"loss-dig-{loss}"]
        fraction = ours["answered"] / bulk.LOSS_COUNT
        if loss == "5each":
            slower = ours["total_ms"] / clean
            target = f"99.9% answered; time within 1.5x ({slower:.2f}x)"
            good = met(fraction >= 0.999 and slower <= 1.5)
        elif loss == "30server":
            target, good = "97% answered", met(fraction >= 0.97)
        else:
            target, good = "", ""
        retries = f"{ours['retries']:.0f}" if "retries" in ours else "-"
        lines.append(f"| {label} | {100 * fraction:.2f}% | {ours['total_ms'] / 1000:.2f} s | {retries} "
                     f"| {_answered(dig, bulk.DIG_LOSS_COUNT)} | {dig['total_ms'] * scaled / 1000:.1f} s "
                     f"| {_answered(medians.get(f'loss-dnsperf-{loss}'), bulk.LOSS_COUNT)} | {target} | {good} |")
    return lines


def tables(medians: dict, labels: dict, count: int, repetitions: int, long_repetitions: int,
           left_out: list) -> str:
    lines = ["", f"Medians of {repetitions} runs:", "", *_speed(medians, count)]
    if "scale" in medians:
        lines += ["", f"Scale (medians of {long_repetitions} runs; {labels['scale']}; the peak memory "
                  "with the output to /dev/null):", "", *_scale(medians)]
    if "loss-dromble-none" in medians:
        lines += ["", f"Loss (medians of {long_repetitions} runs): {bulk.LOSS_COUNT} questions at "
                  f"{bulk.LOSS_JOBS} in flight, dromble with its default tries, dnsperf -t "
                  f"{bulk.DNSPERF_LOSS_TIMEOUT} (it asks once); dig asks {bulk.DIG_LOSS_COUNT} of them, "
                  f"one after another ({' '.join(bulk.DIG_LOSS_OPTIONS)}), its time scaled to "
                  f"{bulk.LOSS_COUNT}:", "", *_loss(medians)]
    return "\n".join(lines + ["", *left_out])

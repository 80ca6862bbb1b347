"""The tables of a full benchmark run: every figure in µs per question beside the floor
(udpfloor K=5), the dialogs and the terminal form's lookups beside the engine, the
terminal form beside dig -f, kdig and the floor with as many in flight, the start-up and
memory figures beside their targets."""

MIB = 1024.0


def _ratio(value: float, base: float) -> str:
    return f"{value / base:.2f}x" if base else "-"


def met(good: bool) -> str:
    return "yes" if good else "**no**"


def _terminal(medians: dict, jobs: int) -> list:
    """The terminal form's requirements: the whole process with the default 5 in flight
    at least 2x faster than dig -f and 1.5x faster than kdig, with -j JOBS at least 5x
    faster than dig -f, and its lookups within 1.5x the floor with JOBS in flight."""
    dig, default, many = medians["dig"], medians["dromble5"], medians[f"dromble{jobs}"]
    lookups, floor = medians[f"terminal{jobs}"], medians[f"floor{jobs}"]
    rows = [("dromble -f (5 in flight) vs dig -f", default, dig, 2.0)]
    if "kdig" in medians:
        rows.append(("dromble -f (5 in flight) vs kdig", default, medians["kdig"], 1.5))
    rows.append((f"dromble -f -j {jobs} vs dig -f", many, dig, 5.0))
    lines = ["| Requirement | Dromble | compared with | ratio | target | met |",
             "|---|---:|---:|---:|---|---|"]
    for label, ours, theirs, faster in rows:
        ratio = theirs["total_ms"] / ours["total_ms"]
        lines.append(f"| {label} | {ours['total_ms']:.1f} ms | {theirs['total_ms']:.1f} ms "
                     f"| {ratio:.2f}x faster | at least {faster:g}x faster | {met(ratio >= faster)} |")
    if "kdig" not in medians:
        lines.append("| dromble -f (5 in flight) vs kdig | | not installed (knot-dnsutils) | | | |")
    if f"classic{jobs}" in medians:
        full, classic = medians[f"dromble{jobs}"]["total_ms"], medians[f"classic{jobs}"]["total_ms"]
        ratio = full / classic
        lines.append(f"| dromble -f -j {jobs}, full presentation vs --classic | {full:.1f} ms "
                     f"| {classic:.1f} ms | {ratio:.2f}x | at most 1.1x | {met(ratio <= 1.1)} |")
    ratio = lookups["us_per_question"] / floor["us_per_question"]
    lines.append(f"| lookups of -j {jobs} vs udpfloor K={jobs} | {lookups['us_per_question']:.1f} µs "
                 f"| {floor['us_per_question']:.1f} µs | {ratio:.2f}x | at most 1.5x | {met(ratio <= 1.5)} |")
    return lines


def table(medians: dict, labels: dict, count: int, repetitions: int, starts: int, jobs: int) -> str:
    floor = medians["floor5"]["us_per_question"]
    lines = [f"Medians of {repetitions} runs, {count} questions each (µs per question).", "",
             "| Figure | µs per question | vs floor | vs engine | longest loop gap |",
             "|---|---:|---:|---:|---:|"]
    for key, result in medians.items():
        if key.startswith("start-"):
            continue
        per = result.get("us_per_question", result.get("us_per_lookup"))
        engine, gap = "", ""
        inflight = result.get("resolvers", result.get("inflight"))
        if (key.startswith("dialog") or key.startswith("terminal")) and f"engine{inflight:.0f}" in medians:
            engine = _ratio(per, medians[f"engine{inflight:.0f}"]["us_per_question"])
        if key.startswith("dialog"):
            gap = f"{result['longest_gap_us'] / 1000:.1f} ms"
        lines.append(f"| {labels[key]} | {per:.1f} | {_ratio(per, floor)} | {engine} | {gap} |")
    if "kdig" not in medians:
        lines.append("| kdig | not installed (knot-dnsutils) | | | |")

    terminal = medians["start-terminal"]
    lines += ["", f"The terminal form, {count} questions from a file: whole processes (from the start "
              f"until the exit) beside the reference clients, its lookups in-process beside the floor:", "",
              *_terminal(medians, jobs), "",
              f"Start-up of the terminal form (medians of {repetitions} runs of {starts} starts): "
              f"dromble --version {terminal['version_ms']:.1f} ms, one question "
              f"{terminal['one_question_ms']:.1f} ms."]

    real, bare, times = medians["start-real"], medians["start-bare"], medians["start-times"]
    after_100, after_10000 = real["peak_kib_after_100"], real["peak_kib_after_10000"]
    growth = after_10000 - after_100
    startup_ratio = times["real_startup_us"] / times["bare_startup_us"]
    memory_ratio = real["peak_kib"] / bare["peak_kib"]
    lines += ["", f"Start-up (medians of {repetitions} runs of {starts} starts of each dialog) and memory "
              f"(Qt platform {real['platform']}):", "",
              "| Figure | real dialog | bare dialog | ratio | target | met |",
              "|---|---:|---:|---:|---|---|",
              f"| start-up to first paint | {times['real_startup_us'] / 1000:.1f} ms "
              f"| {times['bare_startup_us'] / 1000:.1f} ms "
              f"| {startup_ratio:.2f}x | within 1.2x | {met(startup_ratio <= 1.2)} |",
              f"| peak RSS at start-up | {real['peak_kib'] / MIB:.1f} MiB | {bare['peak_kib'] / MIB:.1f} MiB "
              f"| {memory_ratio:.2f}x | within 1.2x | {met(memory_ratio <= 1.2)} |",
              f"| peak RSS after 100 lookups | {after_100 / MIB:.1f} MiB | | | | |",
              f"| peak RSS after 10,000 lookups | {after_10000 / MIB:.1f} MiB | | +{growth:.0f} KiB "
              f"| within 1 MiB of 100 | {met(growth <= 1024)} |"]
    return "\n".join(lines)

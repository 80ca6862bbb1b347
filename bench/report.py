"""The table of a full benchmark run: every figure in µs per question beside the floor
(udpfloor K=5), the dialogs beside the engine, the start-up and memory figures beside
their targets."""

MIB = 1024.0


def _ratio(value: float, base: float) -> str:
    return f"{value / base:.2f}x" if base else "-"


def table(medians: dict, labels: dict, count: int, repetitions: int, starts: int) -> str:
    floor = medians["floor5"]["us_per_question"]
    lines = [f"Medians of {repetitions} runs, {count} questions each (µs per question).", "",
             "| Figure | µs per question | vs floor | vs engine | longest loop gap |",
             "|---|---:|---:|---:|---:|"]
    for key, result in medians.items():
        if key.startswith("start-"):
            continue
        per = result.get("us_per_question", result.get("us_per_lookup"))
        engine, gap = "", ""
        if key.startswith("dialog"):
            engine = _ratio(per, medians[f"engine{result['resolvers']:.0f}"]["us_per_question"])
            gap = f"{result['longest_gap_us'] / 1000:.1f} ms"
        lines.append(f"| {labels[key]} | {per:.1f} | {_ratio(per, floor)} | {engine} | {gap} |")
    if "kdig" not in medians:
        lines.append("| kdig | not installed (knot-dnsutils) | | | |")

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
              f"| {startup_ratio:.2f}x | within 1.2x | {'yes' if startup_ratio <= 1.2 else 'no'} |",
              f"| peak RSS at start-up | {real['peak_kib'] / MIB:.1f} MiB | {bare['peak_kib'] / MIB:.1f} MiB "
              f"| {memory_ratio:.2f}x | within 1.2x | {'yes' if memory_ratio <= 1.2 else 'no'} |",
              f"| peak RSS after 100 lookups | {after_100 / MIB:.1f} MiB | | | | |",
              f"| peak RSS after 10,000 lookups | {after_10000 / MIB:.1f} MiB | | +{growth:.0f} KiB "
              f"| within 1 MiB of 100 | {'yes' if growth <= 1024 else 'no'} |"]
    return "\n".join(lines)

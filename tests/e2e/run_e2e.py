#!/usr/bin/env python3
"""Runs one end-to-end case of Dromble against real DNS software: Debian's nsd as the
name server, dig as the reference client, Xvfb and xdotool as display and keyboard.

    run_e2e.py CASE --work FOLDER [--dromble PROGRAM] [--out PICTURE]

Exit status 0: passed; 1: failed; 77: skipped (the reason is printed).
Everything the case starts is stopped by its process id when it ends.
"""

import argparse
import os
import shutil
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
import presentationcases  # noqa: E402
import sandbox  # noqa: E402
import terminalcases  # noqa: E402
import terminalwords  # noqa: E402
from processes import Processes, stop_on_signals  # noqa: E402
from sandbox import SKIP, Skip  # noqa: E402

CASES = {**cases.CASES, **terminalcases.CASES, **presentationcases.CASES, **terminalwords.CASES}
NEEDS = {**cases.NEEDS, **terminalcases.NEEDS, **presentationcases.NEEDS, **terminalwords.NEEDS}


def find_tool(name: str) -> str | None:
    return shutil.which(name) or next(
        (path for path in (f"/usr/sbin/{name}", f"/sbin/{name}") if os.access(path, os.X_OK)), None)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--work", required=True, help="folder for the case's files (emptied first)")
    parser.add_argument("--dromble", help="the dromble program to drive")
    parser.add_argument("--out", help="where the screenshot case writes its picture")
    options = parser.parse_args()
    stop_on_signals()

    try:
        missing = [tool for tool in ["nsd", *NEEDS[options.case]] if not find_tool(tool)]
        if missing:
            raise Skip("missing " + ", ".join(missing) + " (scripts/deps test installs them)")
        mode = sandbox.enter([os.path.abspath(sys.argv[0]), *sys.argv[1:]])
    except Skip as reason:
        print("SKIP:", reason)
        return SKIP

    work = os.path.abspath(options.work)
    private_resolver = sandbox.prepare(mode, work)
    processes = Processes()
    dromble = os.path.abspath(options.dromble) if options.dromble else None
    context = cases.Context(mode, private_resolver, work, processes, dromble)
    print(f"e2e {options.case}: mode {mode}, private resolver files: {'yes' if private_resolver else 'no'}, "
          f"name server on ::1: {context.ipv6_missing or 'yes'}")
    try:
        case = CASES[options.case]
        if options.case == "screenshot":
            failures = case(context, os.path.abspath(options.out or os.path.join(work, "screenshot.png")))
        else:
            failures = case(context)
    except Skip as reason:
        print("SKIP:", reason)
        return SKIP
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        processes.stop_all()
    for failure in failures:
        print("FAIL:", failure, "\n")
    print(f"e2e {options.case}: {'passed' if not failures else f'{len(failures)} failure(s)'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

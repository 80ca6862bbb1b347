#!/usr/bin/env python3
"""Checks that Dromble's own files link none of the libraries whose leaks lsan.supp
suppresses: a suppression holds for every allocation stack with a frame in such a
library, so a call from Dromble's code into one would hide that code's own leaks.

    suppression_scope.py FILE...

Exit status 0: passed; 1: failed; 77: skipped (no readelf to read the files' links).
"""

import fnmatch
import os
import re
import shutil
import subprocess
import sys

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
SKIP = 77


def suppressed_libraries(text: str) -> list[str]:
    """The patterns of the "leak:" lines that name a shared library."""
    patterns = (line.strip().removeprefix("leak:") for line in text.splitlines() if line.strip().startswith("leak:"))
    return [pattern for pattern in patterns if ".so" in pattern]


def needed(readelf_output: str) -> list[str]:
    """The libraries a file links directly: the NEEDED entries of readelf -d."""
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf_output)


def conflicts(libraries: list[str], patterns: list[str]) -> list[str]:
    """The linked libraries a pattern matches (LeakSanitizer matches a module's name
    anywhere in its path, with * for any text)."""
    return [f"{library} (leak:{pattern})" for library in libraries for pattern in patterns
            if fnmatch.fnmatchcase(library, f"*{pattern}*")]


def main(files: list[str]) -> int:
    readelf = shutil.which("readelf")
    if readelf is None:
        print("skipped: no readelf (binutils) to read the files' links")
        return SKIP
    with open(SUPPRESSIONS) as supp:
        patterns = suppressed_libraries(supp.read())
    failed = False
    for path in files:
        done = subprocess.run([readelf, "-d", path], capture_output=True, text=True)
        if done.returncode != 0:
            print(f"{path}: readelf failed: {done.stderr.strip()}")
            failed = True
            continue
        for found in conflicts(needed(done.stdout), patterns):
            print(f"{path} links {found}, whose leaks lsan.supp suppresses")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

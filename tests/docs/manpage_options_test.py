"""The manual page against the program it documents: the options under OPTIONS (the "-"
and the "+" words) are the options `dromble --help` lists, and the type words of the
TYPES table are the record types it lists, neither more nor fewer. Exits 77 (skipped),
saying why, where man is missing.

    manpage_options_test.py DROMBLE MANPAGE
"""

import os
import re
import shutil
import subprocess
import sys

# A line that names options: its first words, "-t", "-h, --help", "--short, +short",
# "+time" (of "+time=N") ...
OPTION_LIST = re.compile(r"[-+][\w-]+(?:, [-+][\w-]+)*")
# The type words of the help: the lines after "Record types:" up to an empty line.
TYPE_WORDS = re.compile(r"^Record types:\n((?:.+\n)+)", re.MULTILINE)
# The man macros indent a section's text, and the tags of its entries, by 7 columns.
TAG_INDENT = " " * 7


def help_text(dromble):
    # The terminal form needs no display: none is offered.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    done = subprocess.run([dromble, "--help"], env=env, capture_output=True, text=True,
                          timeout=30)
    if done.returncode != 0:
        sys.exit(f"dromble --help ended with status {done.returncode}: {done.stderr}")
    return done.stdout


def manual_sections(page):
    env = dict(os.environ, MANWIDTH="200")
    text = subprocess.run(["man", "-E", "ascii", "-l", page], env=env, capture_output=True,
                          text=True, check=True, timeout=30).stdout
    sections = {}
    name = None
    for line in text.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]*", line):
            name = line
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return sections


def help_options(text):
    options = set()
    for line in text.splitlines():
        stripped = line.lstrip()
        found = OPTION_LIST.match(stripped)
        if found:
            options.update(found.group(0).split(", "))
    return options


def manual_options(lines):
    # A tag starts an entry, after the empty line that ends the one before; a line of text
    # that wraps to start with an option is no tag.
    options = set()
    previous = ""
    for line in lines:
        if previous.strip() == "" and line.startswith((TAG_INDENT + "-", TAG_INDENT + "+")):
            options.update(OPTION_LIST.match(line[len(TAG_INDENT):]).group(0).split(", "))
        previous = line
    return options


def manual_type_words(lines):
    words = set()
    for line in lines:
        found = re.match(TAG_INDENT + r"([A-Z0-9-]+) {2,}\S", line)
        if found:
            words.add(found.group(1))
    return words


def compare(what, listed, documented):
    if not listed:
        print(f"dromble --help lists no {what}")
        return False
    missing = sorted(listed - documented)
    extra = sorted(documented - listed)
    if missing:
        print(f"{what} that --help lists but the manual page does not: {' '.join(missing)}")
    if extra:
        print(f"{what} in the manual page that --help does not list: {' '.join(extra)}")
    return not missing and not extra


def main():
    dromble, page = sys.argv[1:3]
    if shutil.which("man") is None:
        print("skipped: man is not installed (scripts/deps test installs it)")
        return 77
    usage = help_text(dromble)
    sections = manual_sections(page)
    type_line = TYPE_WORDS.search(usage)
    if type_line is None:
        print("dromble --help lists no record types (\"Record types:\" and its lines)")
        return 1
    ok = compare("options", help_options(usage), manual_options(sections.get("OPTIONS", [])))
    ok &= compare("type words", set(type_line.group(1).split()),
                  manual_type_words(sections.get("TYPES", [])))
    if ok:
        print(f"passed: every option and type word of --help in {page}, and no other")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

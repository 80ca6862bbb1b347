"""The layer check (scripts/check-layers) on small made-up trees: each rule it enforces is
broken once, each kind of include it allows appears once, and what it reports is compared
line by line with what the table says."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers")

# Broken rules, by the words of the check's message.
LAYER = "a layer includes only its own and lower layers"
QT = "uses no Qt"
ABOVE = "library code never includes tests/ or fuzz/"

# (file, the include on its second line, the rule it breaks or None)
CASES = [
    ("core/list.h", "#include <cstdint>", None),
    ("core/list.cpp", '#include "core/list.h"', None),
    ("core/up.cpp", '#include "net/platform/calls.h"', LAYER),
    ("core/spaced.cpp", '#  include "wire/codec.h"', LAYER),
    ("core/beside.cpp", '#include "../app/flow.h"', LAYER),
    ("core/qt.cpp", "#include <QString>", QT),
    ("core/qtpath.cpp", "#include <QtCore/QObject>", QT),
    ("net/platform/calls.h", '#include "core/list.h"', None),
    ("net/platform/qt.cpp", "#include <QSocketNotifier>", None),
    ("net/platform/up.cpp", '#include "net/socket.h"', LAYER),
    ("net/socket.h", '#include "net/platform/calls.h"', None),
    ("net/up.cpp", '#include "dns/query.h"', LAYER),
    ("net/tests.cpp", '#include "tests/support/pump.h"', ABOVE),
    ("net/message.cpp", '#include "wire/codec.h"', None),
    ("wire/codec.h", '#include "core/list.h"', None),
    ("wire/up.cpp", '#include "net/socket.h"', LAYER),
    ("wire/qt.cpp", "#include <QByteArray>", QT),
    ("dns/codec.h", '#include "net/socket.h"', None),
    ("dns/qt.cpp", "#include <QObject>", QT),
    ("dns/up.cpp", '#include "app/flow.h"', LAYER),
    ("dns/fuzz.cpp", '#include "fuzz/checkingsinks.h"', ABOVE),
    ("app/flow.h", '#include "wire/codec.h"', None),
    ("app/qt.cpp", "#include <QString>", None),
    ("app/up.cpp", '#include "app/ui/dialog.h"', LAYER),
    ("app/ui/dialog.h", '#include "app/flow.h"', None),
    ("app/ui/widgets.cpp", "#include <QWidget>", None),
    ("app/ui/parts/deep.cpp", '#include "app/ui/dialog.h"', None),
    # Files outside the layers, or not C++, are not the check's business.
    ("tests/support/pump.h", '#include "app/ui/dialog.h"', None),
    ("core/notes.txt", '#include "app/ui/dialog.h"', None),
]


def make_tree(root, cases):
    for path, include, _ in cases:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as source:
            source.write(f"// {path}\n{include}\n")


def check(root):
    done = subprocess.run([sys.executable, "-B", SCRIPT, root], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


def reported(lines):
    """The file:line: part of each reported violation, with its message."""
    return {line.split(": ", 1)[0]: line for line in lines if not line.startswith("check-layers")}


class LayerCheck(unittest.TestCase):
    def test_every_broken_rule_is_reported_at_its_line_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, CASES)
            code, lines = check(root)
        self.assertEqual(code, 1, lines)
        found = reported(lines)
        expected = {f"{path}:2": rule for path, _, rule in CASES if rule is not None}
        self.assertEqual(sorted(found), sorted(expected))
        for place, rule in expected.items():
            with self.subTest(place=place):
                self.assertIn(rule, found[place])

    def test_a_tree_that_keeps_the_layering_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, [case for case in CASES if case[2] is None])
            code, lines = check(root)
        self.assertEqual(code, 0, lines)
        self.assertEqual(reported(lines), {})

    def test_a_tree_without_layer_files_is_an_error_not_a_pass(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, [("tests/only.cpp", '#include "core/list.h"', None)])
            code, lines = check(root)
        self.assertEqual(code, 2, lines)

    def test_in_a_git_work_tree_only_tracked_files_count(self):
        clean = [case for case in CASES if case[2] is None]
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["git", "init", "-q", root], check=True)
            make_tree(root, clean)
            subprocess.run(["git", "-C", root, "add", "."], check=True)
            make_tree(root, [("core/up.cpp", '#include "app/flow.h"', LAYER)])
            untracked_code, untracked_lines = check(root)
            subprocess.run(["git", "-C", root, "add", "core/up.cpp"], check=True)
            tracked_code, tracked_lines = check(root)
        self.assertEqual(untracked_code, 0, untracked_lines)
        self.assertEqual(tracked_code, 1, tracked_lines)
        self.assertEqual(list(reported(tracked_lines)), ["core/up.cpp:2"])


if __name__ == "__main__":
    unittest.main()

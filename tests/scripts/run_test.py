"""scripts/run in a made-up tree: a stand-in for the package check and for cmake, whose
"build" leaves a program that prints its arguments and its working folder. The real
script must hand every argument through unchanged, start the program in the caller's
folder, and keep what the build prints off standard output."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "run")

# The package check says something, as apt-get would: it must reach standard error only.
DEPS = """#!/bin/sh
echo "deps: $*"
"""

# cmake: the configure step records its call; the build step writes the program, which
# prints each argument on a line of its own, then its working folder.
CMAKE = """#!/bin/sh
echo "cmake: $*"
if [ "$1" = --build ]; then
    mkdir -p "$2/app/ui"
    cat >"$2/app/ui/dromble" <<'PROGRAM'
#!/bin/sh
for word in "$@"; do printf 'arg:%s\\n' "$word"; done
printf 'cwd:%s\\n' "$(pwd)"
PROGRAM
    chmod +x "$2/app/ui/dromble"
fi
"""


def executable(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.tree = os.path.join(self.work, "tree")
        os.makedirs(os.path.join(self.tree, "scripts"))
        shutil.copy(SCRIPT, os.path.join(self.tree, "scripts", "run"))
        executable(os.path.join(self.tree, "scripts", "deps"), DEPS)
        self.bin = os.path.join(self.work, "bin")
        os.mkdir(self.bin)
        executable(os.path.join(self.bin, "cmake"), CMAKE)
        self.caller = os.path.join(self.work, "caller")
        os.mkdir(self.caller)

    def run_script(self, *arguments):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        return subprocess.run([os.path.join(self.tree, "scripts", "run"), *arguments],
                              cwd=self.caller, env=env, capture_output=True, text=True,
                              timeout=60, check=False)

    def test_arguments_reach_the_program_unchanged_in_the_callers_folder(self):
        result = self.run_script("@192.0.2.53", "two words", "-f", "questions.txt", "")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "arg:@192.0.2.53", "arg:two words", "arg:-f", "arg:questions.txt", "arg:",
            "cwd:" + os.path.realpath(self.caller)])

    def test_without_arguments_the_program_gets_none(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["cwd:" + os.path.realpath(self.caller)])

    def test_the_builds_output_goes_to_standard_error(self):
        result = self.run_script("example.org")
        self.assertIn("deps: run", result.stderr)
        self.assertIn("cmake: --build", result.stderr)
        self.assertNotIn("deps:", result.stdout)
        self.assertNotIn("cmake:", result.stdout)


if __name__ == "__main__":
    unittest.main()

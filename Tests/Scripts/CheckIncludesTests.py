#!/usr/bin/env python3
"""scripts/check-includes on a tree of three files, with the real g++ behind a stand-in compiler that
notes what it is asked to check: a file passed before is checked again when anything its check read or
ran has changed, whatever the files' dates say, and only then."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-includes")

# Runs g++ for the checks and notes each file checked; answers for itself what the cache asks of a
# compiler. After checking the file named in during-check, it writes the text given there to a file.
STAND_IN = """#!%(python)s
# build 1
import os, re, subprocess, sys
tree = %(tree)r
args = sys.argv[1:]
if args == ["--version"]:
    print(open(os.path.join(tree, "version")).read())
    sys.exit(0)
if args == ["-print-prog-name=cc1plus"]:
    print(os.path.join(tree, "cc1plus"))
    sys.exit(0)
given = sys.stdin.read() if "-" in args else None
result = subprocess.run([%(gxx)r] + args, input=given, text=True)
named = [arg for arg in args if arg.endswith(".cpp")] or re.findall('"([^"]+)"', given or "")[:1]
with open(os.path.join(tree, "checked.log"), "a") as log:
    log.write(os.path.relpath(named[0], tree) + "\\n")
instruction = os.path.join(tree, "during-check")
if os.path.exists(instruction):
    after, path, text = open(instruction).read().split("\\n", 2)
    if named[0].endswith(after):
        os.remove(instruction)
        with open(path, "w") as written:
            written.write(text)
sys.exit(result.returncode)
"""

FILES = {
    "system/sysdep.h": "#pragma once\ninline int sysValue() { return 2; }\n",
    "Sources/Lib/Shape.hpp": "#pragma once\n#include <sysdep.h>\ninline int side() { return sysValue(); }\n",
    "Sources/Lib/Square.cpp": '#include "Lib/Shape.hpp"\nint square() { return side() * side(); }\n',
    "Sources/Lib/Count.cpp": "int count() { return 3; }\n",
    "version": "stand-in c++ 12.2.0\n",
    "cc1plus": "front end 12.2.0-14\n",
}
ALL = {"Sources/Lib/Count.cpp", "Sources/Lib/Square.cpp", "Sources/Lib/Shape.hpp"}
READ_SHAPE = {"Sources/Lib/Square.cpp", "Sources/Lib/Shape.hpp"}


class Tree:
    """The script copied into a tree of its own, so that it checks this tree's files alone."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(os.path.join(folder, "scripts"))
        shutil.copy(SCRIPT, os.path.join(folder, "scripts", "check-includes"))
        for name, text in FILES.items():
            self.write(name, text)
        gxx = shutil.which("g++")
        self.write("c++", STAND_IN % {"python": sys.executable, "tree": folder, "gxx": gxx})
        os.chmod(self.path("c++"), 0o755)
        unity = "".join('#include "%s"\n' % self.path(name) for name in ("Sources/Lib/Count.cpp",
                                                                            "Sources/Lib/Square.cpp"))
        self.write("build/Lib.dir/Unity/unity_0_cxx.cxx", unity)
        self.write_database([])

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "w", encoding="utf-8") as file:
            file.write(text)

    def edit_keeping_date(self, name, edit):
        """Changes a file's contents and sets its dates back, as `touch -r` or a restore would."""
        status = os.stat(self.path(name))
        with open(self.path(name), encoding="utf-8") as file:
            self.write(name, edit(file.read()))
        os.utime(self.path(name), ns=(status.st_atime_ns, status.st_mtime_ns))

    def write_database(self, extra_flags):
        unity = self.path("build/Lib.dir/Unity/unity_0_cxx.cxx")
        command = [self.path("c++"), "-isystem", self.path("system"), "-I" + self.path("Sources"),
                   "-std=c++20", *extra_flags, "-o", "unity_0_cxx.cxx.o", "-c", unity]
        entry = {"directory": self.path("build"), "arguments": command, "file": unity}
        self.write("build/compile_commands.json", json.dumps([entry]))

    def check(self, environment=None):
        """Runs the script; returns its exit status, its output and the files the compiler checked."""
        if os.path.exists(self.path("checked.log")):
            os.remove(self.path("checked.log"))
        result = subprocess.run([sys.executable, self.path("scripts/check-includes"), self.path("build"),
                                 "--jobs", "2"], env={**os.environ, **(environment or {})},
                                capture_output=True, text=True, timeout=120)
        checked = set()
        if os.path.exists(self.path("checked.log")):
            with open(self.path("checked.log"), encoding="utf-8") as log:
                checked = set(log.read().split())
        return result.returncode, result.stdout, checked


class CheckIncludesTests(unittest.TestCase):
    def fresh_tree(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        return Tree(os.path.realpath(folder.name))

    def test_a_file_is_checked_again_when_what_its_check_read_or_ran_changed(self):
        def note(text):
            return text + "// note\n"

        cases = [
            ("nothing", lambda tree: None, set()),
            ("a header's contents, its date kept",
             lambda tree: tree.edit_keeping_date("Sources/Lib/Shape.hpp", note), READ_SHAPE),
            ("a system header's contents, its date kept",
             lambda tree: tree.edit_keeping_date("system/sysdep.h", note), READ_SHAPE),
            ("the compiler's bytes, its date kept",
             lambda tree: tree.edit_keeping_date("c++", lambda text: text.replace("# build 1", "# build 2")),
             ALL),
            ("what the compiler says it is",
             lambda tree: tree.write("version", "stand-in c++ 12.3.0\n"), ALL),
            ("the compiler's front end, its date kept",
             lambda tree: tree.edit_keeping_date("cc1plus", lambda text: text + "patched\n"), ALL),
            ("a flag", lambda tree: tree.write_database(["-DQUORVEL_EXTRA"]), ALL),
            ("where the compiler looks for headers",
             lambda tree: {"CPLUS_INCLUDE_PATH": tree.path("system")}, ALL),
        ]
        for change, apply, expected in cases:
            with self.subTest(change=change):
                tree = self.fresh_tree()
                status, output, checked = tree.check()
                self.assertEqual((status, checked), (0, ALL), output)
                environment = apply(tree)
                status, output, checked = tree.check(environment)
                self.assertEqual((status, checked), (0, expected), output)

    def test_a_change_to_a_system_header_that_breaks_its_dependents_is_reported_despite_its_date(self):
        tree = self.fresh_tree()
        self.assertEqual(tree.check()[0], 0)
        tree.edit_keeping_date("system/sysdep.h", lambda text: text.replace("sysValue", "sysCount"))
        status, output, checked = tree.check()
        self.assertEqual((status, checked), (1, READ_SHAPE), output)
        self.assertIn("2 of 3 files do not compile on their own", output)

    def test_a_header_changed_while_a_file_reading_it_was_checked_has_it_checked_again(self):
        tree = self.fresh_tree()
        # Square.cpp passes against the header as it was when the compiler read it.
        tree.write("during-check", "Square.cpp\n%s\n#pragma once\ninline int edge() { return 1; }\n"
                   % tree.path("Sources/Lib/Shape.hpp"))
        tree.check()
        status, output, checked = tree.check()
        self.assertEqual(status, 1, output)
        self.assertIn("Sources/Lib/Square.cpp", checked)
        self.assertIn("== Sources/Lib/Square.cpp does not compile on its own", output)


if __name__ == "__main__":
    unittest.main()

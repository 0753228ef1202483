"""The README's first lot, run as written: the lines of the shell blocks marked
<!-- first-lot --> run one by one under bash in an empty folder, with the built program as
`trimlex9` on the path and Enter after Enter on standard input. Each command's exit status is
checked, and what it leaves behind: the image, the job, the lot's records with their serial
numbers and tally, the chip found by its number, the report page."""

import json
import os
import shlex
import subprocess
import tempfile
import unittest

from tmux_session import binary

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
MARK = "<!-- first-lot -->"
TIMEOUT_S = 120
ENTERS = b"\n" * 4  # more than the lot's chips: the run must end by its count, not by EOF


def walk_through(text):
    """The commands of the fenced shell blocks that follow the marks, in order, a line that
    ends in a backslash joined to the next as the shell does."""
    lines = text.splitlines()
    commands = []
    for at, line in enumerate(lines):
        if line.strip() != MARK:
            continue
        if not lines[at + 1].startswith("```sh"):
            raise AssertionError("README.md:%d: no shell block after the mark" % (at + 2))
        for body in lines[at + 2:]:
            if body.startswith("```"):
                break
            if commands and commands[-1].endswith("\\"):
                commands[-1] = commands[-1][:-1] + body
            elif body.strip():
                commands.append(body)
    return commands


def command_word(line):
    """What a line does: the program's command word(s) after its host options ("job new",
    "auto"), or the name of any other tool."""
    words = shlex.split(line, comments=True)
    if words[0] != "trimlex9":
        return words[0]
    words = [w for w in words[1:] if not w.startswith("-")]
    return " ".join(words[:2]) if words[0] in ("job", "log") else words[0]


class ReadmeFirstLot(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        bin_dir = self.path(".bin")
        os.mkdir(bin_dir)
        os.symlink(binary(), os.path.join(bin_dir, "trimlex9"))
        # Nothing of the user's: the log's defaults, a default log and ~ all lie in the folder.
        self.environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                                HOME=self.dir.name, XDG_DATA_HOME=self.dir.name,
                                XDG_CONFIG_HOME=self.dir.name)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    # What each command of the walk-through must leave; a command not named here must pass.
    def devices(self, done):
        self.assertEqual(done.returncode, 0)
        self.assertTrue(any(line.startswith("QM310 ") for line in done.stdout.splitlines()))

    def printf(self, done):
        self.assertEqual(done.returncode, 0)
        self.assertTrue(os.path.isfile(self.path("PROG.HEX")))

    def checksum(self, done):
        self.assertEqual(done.returncode, 0)
        self.assertIn("PROG.HEX", done.stdout)

    def job_new(self, done):
        self.assertEqual(done.returncode, 0)
        self.assertIn('device = "QM310"', self.read("L2612A.toml"))

    def sed(self, done):
        self.assertEqual(done.returncode, 0)
        self.assertIn('verify = "defined"', self.read("L2612A.toml"))

    def auto(self, done):
        # One record per chip of the lot: numbers in turn from 1000, the tally closing at the
        # count. On the simulator a chip after the first may fail (it may find the first chip
        # still in the socket); the exit status says whether one did.
        records = [json.loads(line) for line in self.read("lot.jsonl").splitlines()]
        chips = [r for r in records if "serial" in r]
        self.assertEqual([c["serial"] for c in chips], [1000, 1001])
        self.assertEqual(chips[0]["result"], "pass")
        tally = chips[-1]["tally"]
        self.assertEqual((tally["passed"] + tally["failed"], tally["left"]), (2, 0))
        self.assertEqual(done.returncode, 1 if tally["failed"] else 0)
        self.assertIn("L2612A", done.stderr)

    def log_list(self, done):
        self.assertEqual(done.returncode, 0)
        [chip] = [line for line in done.stdout.splitlines() if "L2612A" in line]
        self.assertIn("pass", chip)  # the one chip that got number 1000

    def log_report(self, done):
        self.assertEqual(done.returncode, 0)
        page = self.read("report.html")
        self.assertIn("<html", page.lower())
        self.assertIn("L2612A", page)

    def test_the_first_lot_runs_as_written(self):
        with open(README) as f:
            commands = walk_through(f.read())
        checks = {"devices": self.devices, "printf": self.printf, "checksum": self.checksum,
                  "job new": self.job_new, "sed": self.sed, "auto": self.auto,
                  "log list": self.log_list, "log report": self.log_report}
        seen = [command_word(line) for line in commands]
        for needed in ("devices", "checksum", "job new", "job check", "auto", "log report"):
            self.assertIn(needed, seen, "the walk-through has lost its `%s`" % needed)
        for line, word in zip(commands, seen):
            done = subprocess.run(["bash", "-c", line], input=ENTERS, cwd=self.dir.name,
                                  env=self.environment, capture_output=True, timeout=TIMEOUT_S)
            done.stdout, done.stderr = done.stdout.decode(), done.stderr.decode()
            try:
                checks.get(word, lambda d: self.assertEqual(d.returncode, 0))(done)
            except AssertionError as fault:
                raise AssertionError("%s\n$ %s\nexit %d\n%s%s" % (
                    fault, line, done.returncode, done.stdout, done.stderr)) from None


if __name__ == "__main__":
    unittest.main()

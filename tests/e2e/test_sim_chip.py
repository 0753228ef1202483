"""A lot rehearsed on the simulator: the chip kept in a file lasts from one --simulate run to the
next, and a chip swapped with `trimlex8-sim socket` (and a simulator restarted) is met at the
prompt of auto --repeat."""

import json
import os
import subprocess
import tempfile
import threading
import unittest

from rig import NO_DEVICE, Sim, prepare, sim_binary
from tmux_session import binary

TIMEOUT_S = 120
CHIP = ("--device", "QM310", "--config", "FAST.CFG", "--quiet")


class SimChip(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        prepare(self.dir.name)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def run_tool(self, *argv):
        return subprocess.run(argv, cwd=self.dir.name, capture_output=True, timeout=TIMEOUT_S)

    def socket(self, what):
        done = self.run_tool(sim_binary(), "socket", "CHIP.TXT", what)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

    def simulated_runs(self, chip_file, commands, codes):
        """Each command in turn with the built-in simulator's chip in `chip_file`; their exit
        statuses into `codes`."""
        for command in commands:
            done = self.run_tool(binary(), "--sim-chip=" + chip_file, "--no-log", *command, *CHIP,
                                 "A.HEX")
            codes.append((command[0], done.returncode, done.stderr.decode()))

    def test_a_lot_rehearsed_with_a_chip_file(self):
        # What one --simulate run programs, the next one verifies: beside the --repeat run below
        # (another chip file), as both mostly wait for the line.
        simulated = []
        runs = threading.Thread(target=self.simulated_runs, args=(
            "LAST.TXT", (("program", "--no-verify"), ("verify",)), simulated))
        runs.start()
        self.addCleanup(runs.join)
        # The first chip of a --repeat run against trimlex8-sim meets an emptied socket; at the
        # prompt the simulator is restarted behind its link with a blank chip put in.
        self.socket("empty")
        sim_options = ("--chip=" + self.path("CHIP.TXT"), "--link=" + self.path("PORT"))
        sims = [Sim(*sim_options)]
        self.addCleanup(lambda: sims[-1].stop())
        run = subprocess.Popen(
            [binary(), "--com1=" + self.path("PORT"), "--com2=" + NO_DEVICE, "--no-log",
             "auto", "--repeat", *CHIP, "--json", "A.HEX"],
            cwd=self.dir.name, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        self.addCleanup(run.kill)
        codes = []
        for restart in (True, False):
            line = run.stdout.readline()
            self.assertTrue(line, "the run ended after %d passes" % len(codes))
            codes.append(json.loads(line)["exitCode"])
            if restart:
                sims[-1].stop()
                self.socket("blank")
                sims.append(Sim(*sim_options))
            run.stdin.write(b"\n" if restart else b"q\n")
            run.stdin.flush()
        _, stderr = run.communicate(timeout=TIMEOUT_S)
        self.assertEqual(codes, [5, 0], stderr.decode())
        self.assertEqual(run.returncode, 5, stderr.decode())
        runs.join(timeout=TIMEOUT_S)
        self.assertEqual([code for _, code, _ in simulated], [0, 0], simulated)


if __name__ == "__main__":
    unittest.main()

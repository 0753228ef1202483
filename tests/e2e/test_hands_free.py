"""auto --repeat --hands-free against trimlex8-sim: a chip put into the simulator's socket
(`trimlex8-sim socket`) is programmed by itself, and the next chip waits until that one was taken
out."""

import json
import os
import signal
import subprocess
import queue
import tempfile
import threading
import time
import unittest

from rig import NO_DEVICE, VALIDATOR, Sim, prepare, sim_binary
from tmux_session import binary

TIMEOUT_S = 120
# More than two looks into the socket, a second apart, each under half a second on the QM4490
# (its READ DEV answers after 200 ms).
LOOKS_S = 2.5


def said_lines(stream, lines):
    for line in iter(stream.readline, b""):
        lines.put(line.decode())
    lines.put(None)


class HandsFree(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        prepare(self.dir.name)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def socket(self, what):
        done = subprocess.run([sim_binary(), "socket", "CHIP.TXT", what], cwd=self.dir.name,
                              capture_output=True, timeout=TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

    def wait_said(self, said, text):
        """The lines of stderr up to the first that holds `text`."""
        got = []
        while True:
            line = said.get(timeout=TIMEOUT_S)
            self.assertIsNotNone(line, "the run ended: %r" % got)
            got.append(line)
            if text in line:
                return got

    def chip_file(self):
        with open(self.path("CHIP.TXT")) as f:
            return f.read()

    def test_each_chip_put_in_is_programmed_and_the_next_waits_for_its_removal(self):
        self.socket("empty")
        sim = Sim("--chip=" + self.path("CHIP.TXT"))
        self.addCleanup(sim.stop)
        run = subprocess.Popen(
            [binary(), "--com1=" + sim.path, "--com2=" + NO_DEVICE, "--no-log", "auto",
             "--repeat", "--hands-free", "--device", "QM4490", "--config", "FAST.CFG",
             "--verify=programmer", "--json", "A.HEX"],
            cwd=self.dir.name, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        self.addCleanup(run.kill)
        said = queue.Queue()
        reader = threading.Thread(target=said_lines, args=(run.stderr, said))
        reader.start()
        self.addCleanup(reader.join)
        stderr = []
        # The empty socket is looked into until a chip is put in; the chip programmed stays in
        # while the run waits for it to be taken out. A run that took the chip left in for the
        # next would fail it (it is not blank). Once it is out, the next chip put in starts.
        stderr += self.wait_said(said, "Waiting for a chip in the socket")
        time.sleep(LOOKS_S)  # the empty socket starts no chip
        self.socket("blank")
        line = run.stdout.readline()
        self.assertTrue(line, "the run ended before its first chip: %r" % stderr)
        first = json.loads(line)
        self.assertIn("rom 0000 0102", self.chip_file())
        stderr += self.wait_said(said, "Take the chip out of the socket")
        time.sleep(LOOKS_S)
        self.socket("empty")
        stderr += self.wait_said(said, "Socket: chip removed")
        stderr += self.wait_said(said, "Waiting for a chip in the socket")
        self.socket("blank")
        stderr += self.wait_said(said, "Socket: chip inserted")
        run.send_signal(signal.SIGINT)  # the second chip's pass is interrupted
        out, _ = run.communicate(timeout=TIMEOUT_S)
        reader.join(timeout=TIMEOUT_S)
        while (line := said.get()) is not None:
            stderr.append(line)
        records = [first] + [json.loads(line) for line in out.decode().splitlines()]
        for record in records if VALIDATOR else ():
            VALIDATOR.validate(record)
        self.assertEqual([(r["pass"], r["exitCode"]) for r in records],
                         [(1, 0), (2, 128 + signal.SIGINT)], stderr)
        self.assertEqual("".join(stderr).count("Socket: chip inserted"), 2, stderr)
        self.assertEqual(run.returncode, 128 + signal.SIGINT, stderr)
    def test_a_gang_programmer_is_refused(self):
        sim = Sim("--gang")
        self.addCleanup(sim.stop)
        done = subprocess.run(
            [binary(), "--com1=" + sim.path, "--com2=" + NO_DEVICE, "--no-log", "auto",
             "--repeat", "--hands-free", "--device", "QM310", "--config", "FAST.CFG", "--json",
             "A.HEX"],
            cwd=self.dir.name, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT_S)
        record = json.loads(done.stdout)
        if VALIDATOR:
            VALIDATOR.validate(record)
        self.assertEqual((done.returncode, record["exitCode"], record["reason"]),
                         (2, 2, "a gang programmer looks into socket 1 only: no --hands-free"))


if __name__ == "__main__":
    unittest.main()

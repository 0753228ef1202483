"""Benches of a floor: batch runs of the automatic sequence, chip after chip, each against a
simulator of its own, all of them writing one local production log and sending it to the
floor's server. Shared by the floor log's end-to-end test and its benchmark.

    runs = start_benches(folder, uri, env, benches=8, passes=5)
    for run in runs: run.wait()       # run.records: its JSON lines, run.stderr, run.code
"""

import json
import os
import subprocess

from rig import NO_DEVICE, Sim
from tmux_session import binary

TIMEOUT_S = 300
IMAGE = (":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
         ":00000001FF\r\n")
# Settings that verify only the defined locations, so that a pass takes seconds.
FAST_CONFIG = bytes(264) + bytes([0, 1, 1, 25, 0, 1, 0])


def prepare(folder):
    """The image and the settings the benches use, in `folder`."""
    with open(os.path.join(folder, "A.HEX"), "w") as f:
        f.write(IMAGE)
    with open(os.path.join(folder, "FAST.CFG"), "wb") as f:
        f.write(FAST_CONFIG)


class Bench:
    """One bench: `passes` chips of the automatic sequence against its own simulator."""

    def __init__(self, folder, name, log, env, passes, extra=()):
        self.sim = Sim()
        self.process = subprocess.Popen(
            [binary(), "--com1=" + self.sim.path, "--com2=" + NO_DEVICE, "auto", "--device",
             "QM310", "--config", "FAST.CFG", "--repeat", "--json", "--quiet", "--log=" + log,
             "--bench", name, "--operator", "ann", "--lot", "FLOOR-1", *extra, "A.HEX"],
            cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=env)
        # The operator's Enter between chips, given at once: the run takes each when it asks.
        self.process.stdin.write(b"\n" * (passes - 1))
        self.process.stdin.close()
        self.process.stdin = None

    def wait(self):
        out, err = self.process.communicate(timeout=TIMEOUT_S)
        self.sim.stop()
        self.code = self.process.returncode
        self.records = [json.loads(l) for l in out.decode().splitlines() if l.startswith("{")]
        self.stderr = err.decode()
        return self


def start_benches(folder, log, env, benches, passes, extra=(), prefix="floor bench"):
    prepare(folder)
    return [Bench(folder, "%s %d" % (prefix, n), log, env, passes, extra)
            for n in range(benches)]

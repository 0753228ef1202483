"""Serial numbers from one production log on eight benches at once: eight batch `auto --repeat`
runs against eight simulators, 50 chips each (SERIAL_CHIPS sets another count), all with one
scheme. Prints how many numbers were handed out, how many distinct, the gaps that are not burnt
numbers, the burnt ones, the time per chip, and the time one reservation and its settling take
in the log (the part of a chip's time that the serial numbers add), from the JSON of
serial_log_bench when its file is given.
Usage: serial_bench.py PATH-TO-trimlex9 [SERIAL_LOG_BENCH.json]
"""

import collections
import json
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
os.environ.setdefault("TRIMLEX9_BINARY", os.path.abspath(sys.argv[1]))

from rig import NO_DEVICE, Sim  # noqa: E402
from terminal_bench import line  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
BENCHES = 8
CHIPS = int(os.environ.get("SERIAL_CHIPS", "50"))
IMAGE = (":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
         ":00000001FF\r\n")
FAST_CONFIG = bytes(264) + bytes([0, 1, 1, 25, 0, 1, 0])  # verify the defined locations only


def start(folder, sim, db):
    with open(os.path.join(folder, "ENTERS"), "rb") as enters:
        return subprocess.Popen(
            [PROGRAM, "--com1=" + sim.path, "--com2=" + NO_DEVICE, "auto", "--device", "QM9X400",
             "--config", "FAST.CFG", "--repeat", "--json", "--quiet", "--log", db,
             "--serial=0x7FF0:4:be:1", "--serial-name=bench", "A.HEX"],
            cwd=folder, stdin=enters, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)



def main():
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "A.HEX"), "w") as f:
            f.write(IMAGE)
        with open(os.path.join(folder, "FAST.CFG"), "wb") as f:
            f.write(FAST_CONFIG)
        with open(os.path.join(folder, "ENTERS"), "wb") as f:
            f.write(b"\n" * (CHIPS - 1))
        db = os.path.join(folder, "production.db")
        sims = [Sim() for _ in range(BENCHES)]
        try:
            began = time.monotonic()
            runs = [start(folder, sim, db) for sim in sims]
            outputs = [run.communicate()[0] for run in runs]
            wall = time.monotonic() - began
        finally:
            for sim in sims:
                sim.stop()
        passes = [json.loads(text) for out in outputs for text in out.decode().splitlines()]
        numbers = [p["serial"] for p in passes if "serial" in p]
        with sqlite3.connect(db) as log:
            burnt = {n for (n,) in log.execute(
                "SELECT number FROM serial_numbers WHERE name = 'bench' AND state = 'burnt'")}
        handed = set(numbers) | burnt
        gaps = [n for n in range(1, max(handed) + 1) if n not in handed] if handed else []
    line("serial: chips programmed (%d benches x %d)" % (BENCHES, CHIPS), "%d" % len(numbers),
         "%d" % (BENCHES * CHIPS))
    line("serial: distinct numbers", "%d" % len(set(numbers)), "= chips")
    line("serial: gaps that are not burnt numbers", "%d" % len(gaps), "0")
    line("serial: burnt numbers", "%d" % len(burnt), "")
    line("serial: passed chips", "%d" % sum(p["exitCode"] == 0 for p in passes), "")
    reasons = collections.Counter(p.get("reason", "") for p in passes if p["exitCode"] != 0)
    for reason, count in reasons.most_common():
        line("serial: failed chips, %s" % reason, "%d" % count, "")
    line("serial: time per chip, median of the passes",
         "%.2f s" % (statistics.median(p["durationMs"] for p in passes) / 1e3), "")
    line("serial: wall time of the whole run", "%.1f s" % wall, "")
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("aggregate_name") == "median":
                    line("serial: reserve and settle one number in the log (median)",
                         "%.2f %s" % (b["real_time"], b["time_unit"]), "")


main()

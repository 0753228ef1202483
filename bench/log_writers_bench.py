"""Eight benches on one PC writing one production log: eight batch `auto --repeat` runs at once,
each against its own trimlex8-sim on a pseudo-terminal, PASSES chips each (50 unless given) of a
tiny image, through the release binary. Prints the records the log holds against the passes run
(goal: every one, none twice), the records every run reported written, and the wall time.
Usage: log_writers_bench.py PATH-TO-trimlex9 [PASSES]
"""

import json
import os
import sqlite3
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
IMAGE = (":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
         ":00000001FF\r\n")
FAST_CONFIG = bytes(264) + bytes([0, 1, 1, 25, 0, 1, 0])


def main():
    passes = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "A.HEX"), "w") as f:
            f.write(IMAGE)
        with open(os.path.join(folder, "FAST.CFG"), "wb") as f:
            f.write(FAST_CONFIG)
        db = os.path.join(folder, "production.db")
        sims = [Sim() for _ in range(BENCHES)]
        start = time.monotonic()
        runs = []
        for n, sim in enumerate(sims):
            run = subprocess.Popen(
                [PROGRAM, "--com1=" + sim.path, "--com2=" + NO_DEVICE, "auto", "--device", "QM310",
                 "--config", "FAST.CFG", "--repeat", "--json", "--quiet", "--log=" + db,
                 "--bench", "bench %d" % n, "A.HEX"],
                cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL)
            run.stdin.write(b"\n" * (passes - 1))
            run.stdin.close()
            runs.append(run)
        reported = []
        for run in runs:
            reported += [json.loads(text) for text in run.stdout.read().decode().splitlines()]
            run.wait()
        elapsed = time.monotonic() - start
        for sim in sims:
            sim.stop()
        with sqlite3.connect(db) as connection:
            ids = [row[0] for row in connection.execute("SELECT id FROM operations")]
    written = sum(1 for r in reported if r.get("log") == "written")
    line("%d benches x %d passes: records in the log" % (BENCHES, passes),
         "%d of %d" % (len(ids), BENCHES * passes), "all, none twice")
    line("  records reported written / distinct ids in the log",
         "%d / %d" % (written, len(set(ids))), "%d / %d" % (BENCHES * passes, BENCHES * passes))
    line("  wall time of the eight runs", "%.1f s" % elapsed, "")


main()

"""Serial numbers handed out in blocks by the floor's server: two benches (two folders, each with
its local log) of four batch `auto --repeat` processes each, every process against a simulator of
its own, 50 chips each (FLOOR_SERIAL_CHIPS sets another count), all with one scheme whose counter
is on a throw-away PostgreSQL server (tests/e2e/pg_server.py), blocks of the program's default
size (FLOOR_SERIAL_BLOCK sets another). Prints the numbers handed out to chips, how many distinct,
how many both benches used (must be none), the numbers of the benches' blocks that no chip used
and that are not burnt or still left in a block, the numbers below the server's counter that are
in no block, the blocks each bench took, and the time per chip.
Usage: floor_serial_bench.py PATH-TO-trimlex9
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

from floor_benches import prepare  # noqa: E402
from pg_server import ThrowawayPostgres, have_server  # noqa: E402
from rig import NO_DEVICE, Sim  # noqa: E402
from terminal_bench import line  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
BENCHES = ("bench A", "bench B")
PROCESSES = 4
CHIPS = int(os.environ.get("FLOOR_SERIAL_CHIPS", "50"))
BLOCK = os.environ.get("FLOOR_SERIAL_BLOCK")
NAME = "floor"


def bench_env(pg, folder, bench):
    home = os.path.join(folder, bench.replace(" ", "-"))
    os.makedirs(home, exist_ok=True)
    return dict(pg.client_env(), XDG_DATA_HOME=home, XDG_CONFIG_HOME=home)


def local_log(env):
    return os.path.join(env["XDG_DATA_HOME"], "trimlex9", "production.db")


def start(pg, folder, bench, sim, errors):
    block = ("--serial-block=" + BLOCK,) if BLOCK else ()
    run = subprocess.Popen(
        [PROGRAM, "--com1=" + sim.path, "--com2=" + NO_DEVICE, "auto", "--device", "QM9X400",
         "--config", "FAST.CFG", "--repeat", "--json", "--quiet", "--log=" + pg.uri(),
         "--bench", bench, "--serial=0x7FF0:4:be:1", "--serial-name=" + NAME, *block, "A.HEX"],
        cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors,
        env=bench_env(pg, folder, bench))
    run.stdin.write(b"\n" * (CHIPS - 1))
    run.stdin.close()
    run.stdin = None
    return run


def serials(log, env):
    done = subprocess.run([PROGRAM, "log", "serials", "--log", log, "--json"], env=env,
                          capture_output=True, text=True, check=True, timeout=600)
    return {s["name"]: s for s in map(json.loads, done.stdout.splitlines())}[NAME]


def run_benches(pg, folder):
    """Every process of both benches at once; (bench, its chips' records, exit status, last
    stderr line) of each process, and the wall time."""
    prepare(folder)
    # Each bench's first run: its processes make its log at the same moment.
    jobs = [(bench, n) for bench in BENCHES for n in range(PROCESSES)]
    sims = [Sim() for _ in jobs]
    errors = [open(os.path.join(folder, "stderr-%d" % i), "w+") for i in range(len(jobs))]
    try:
        began = time.monotonic()
        runs = [start(pg, folder, bench, sim, err)
                for (bench, _), sim, err in zip(jobs, sims, errors)]
        outputs = [run.communicate()[0] for run in runs]
        wall = time.monotonic() - began
    finally:
        for sim in sims:
            sim.stop()
    results = []
    for (bench, _), run, out, err in zip(jobs, runs, outputs, errors):
        err.seek(0)
        said = err.read().splitlines()
        err.close()
        records = [json.loads(text) for text in out.decode().splitlines()]
        results.append((bench, [r for r in records if "command" in r], run.returncode,
                        said[-1] if said else ""))
    return results, wall


def report(pg, folder, results, wall):
    server = serials(pg.uri(), pg.client_env())
    chips = [c for _, records, _, _ in results for c in records]
    used = {bench: [c["serial"] for b, records, _, _ in results if b == bench
                    for c in records if "serial" in c] for bench in BENCHES}
    numbers = [n for bench in BENCHES for n in used[bench]]
    blocks = collections.Counter(b["bench"] for b in server["blocks"])
    in_blocks = {n for b in server["blocks"]
                 for n in range(b["first"], b["last"] + 1, b["step"])}
    unaccounted, left = 0, 0
    for bench in BENCHES:
        env = bench_env(pg, folder, bench)
        log = local_log(env)
        with sqlite3.connect(log) as db:
            burnt = {n for (n,) in db.execute(
                "SELECT number FROM serial_numbers WHERE name = ? AND state = 'burnt'", (NAME,))}
        ahead = serials(log, env)["ahead"]
        left += ahead
        own = {n for b in server["blocks"] if b["bench"] == bench
               for n in range(b["first"], b["last"] + 1, b["step"])}
        unaccounted += len(own - set(used[bench]) - burnt) - ahead
    line("floor serial: chips (%d benches x %d processes x %d)" % (
        len(BENCHES), PROCESSES, CHIPS), "%d" % len(chips), "%d" % (len(results) * CHIPS))
    line("floor serial: numbers handed out to chips", "%d" % len(numbers), "one a chip")
    line("floor serial: distinct numbers", "%d" % len(set(numbers)), "= numbers")
    line("floor serial: numbers both benches used", "%d" % len(set(used[BENCHES[0]]) &
                                                                 set(used[BENCHES[1]])), "0")
    line("floor serial: block numbers not used, burnt nor left", "%d" % unaccounted, "0")
    line("floor serial: numbers below the server's next in no block",
         "%d" % len(set(range(1, server["next"])) - in_blocks), "0")
    line("floor serial: numbers left in the benches' blocks", "%d" % left, "")
    for bench in BENCHES:
        line("floor serial: blocks taken by %s" % bench, "%d" % blocks[bench], "")
    line("floor serial: passed chips", "%d" % sum(c["exitCode"] == 0 for c in chips), "")
    for bench, _, code, last in results:
        if code != 0:
            line("floor serial: a process of %s exited" % bench, "%d" % code, "0")
            print("    its last line: %s" % last)
    if chips:
        line("floor serial: time per chip, median",
             "%.2f s" % (statistics.median(c["durationMs"] for c in chips) / 1e3), "")
    line("floor serial: wall time of the whole run", "%.1f s" % wall, "")


def main():
    if not have_server():
        line("floor serial", "no PostgreSQL", "(Debian package postgresql)")
        return
    with ThrowawayPostgres() as pg, tempfile.TemporaryDirectory() as folder:
        results, wall = run_benches(pg, folder)
        report(pg, folder, results, wall)


main()

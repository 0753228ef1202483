"""A station of 8 slots against 8 trimlex8-sim processes, in one trimlex9 process, against one
slot alone: each slot's pass (program and verify of a 32-byte image on the QM310, the verify of
the defined bytes only) within 1.01 x of the slot alone; the process's CPU at most 8 x that of
one slot; its resident memory at most 8 MB + 1 MB per slot; the event stream's latency, from
the instant an event line was stamped (a step's end) to its arrival at the reader of
--events=-, under 50 ms. Prints the medians of RUNS runs of each.
Usage: station_bench.py PATH-TO-trimlex9 PATH-TO-trimlex8-sim [SLOTS] [RUNS]
"""

import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

IMAGE = (":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
         ":00000001FF\r\n")
FAST_CONFIG = bytes(264) + bytes([0, 1, 1, 25, 0, 1, 0])


def line(name, value, goal):
    print("%-58s %14s   goal %s" % (name, value, goal))


def start_sims(sim, n):
    sims = []
    for _ in range(n):
        p = subprocess.Popen([sim], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        sims.append((p, p.stdout.readline().decode().strip()))
    return sims


def run(program, folder, paths):
    """One station run: the slots' pass times (s), the process's CPU (s) and peak RSS (KB), and
    the latencies of the step-end events (s)."""
    ports = [a for path in paths for a in ("--port", path)]
    command = [program, "program", "--device", "QM310", "--config", "FAST.CFG", "A.HEX",
               "--no-log", "--quiet", "--events=-", *ports]
    p = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    latencies, starts, ends = [], {}, {}
    for raw in p.stdout:
        arrived = time.time()
        e = json.loads(raw)
        stamped = datetime.datetime.strptime(e["time"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
            tzinfo=datetime.timezone.utc).timestamp()
        if e["event"] == "step-end":
            latencies.append(arrived - stamped)
        if e["event"] == "run-start":
            starts[e["slot"]] = stamped
        if e["event"] == "run-end":
            ends[e["slot"]] = stamped
            if e["exitCode"] != 0:
                raise SystemExit("slot %s failed: %s" % (e["slot"], e))
    _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("the station failed")
    passes = [ends[s] - starts[s] for s in starts]
    return passes, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, latencies


def main():
    program, sim = sys.argv[1], sys.argv[2]
    slots = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    sims = start_sims(sim, slots)
    try:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "A.HEX"), "w", newline="") as f:
                f.write(IMAGE)
            with open(os.path.join(folder, "FAST.CFG"), "wb") as f:
                f.write(FAST_CONFIG)
            paths = [path for _, path in sims]
            alone = [run(program, folder, paths[:1]) for _ in range(runs)]
            many = [run(program, folder, paths) for _ in range(runs)]
    finally:
        for p, _ in sims:
            p.terminate()
            p.wait()
    alone_pass = statistics.median(r[0][0] for r in alone)
    slowest = statistics.median(max(r[0]) for r in many)
    alone_cpu = statistics.median(r[1] for r in alone)
    many_cpu = statistics.median(r[1] for r in many)
    rss_mb = max(r[2] for r in many) / 1024
    latency = max(max(r[3]) for r in many)
    line("one slot alone: pass (median)", "%.3f s" % alone_pass, "")
    line("%d slots: slowest slot's pass / one slot alone" % slots, "%.4f x" % (slowest / alone_pass),
         "<= 1.01 x")
    line("%d slots: CPU of the process / one slot alone" % slots,
         "%.2f x" % (many_cpu / alone_cpu), "<= %d x" % slots)
    line("%d slots: CPU of the process" % slots, "%.3f s" % many_cpu, "")
    line("%d slots: peak resident memory" % slots, "%.1f MB" % rss_mb,
         "<= %d MB" % (8 + slots))
    line("%d slots: event latency, step end to its line (max)" % slots,
         "%.1f ms" % (1e3 * latency), "< 50 ms")


main()

"""Prints the production log's report figures, one line each with its goal: the log_bench
benchmark's JSON output (the reports in the process, the log opened each time), then the program
itself timed from spawn to reaping on the same log of 1,000,000 records (the median of five runs).
Usage: log_report.py LOG_BENCH.json PATH-TO-trimlex9 LOG.db
"""

import json
import os
import statistics
import subprocess
import sys
import time


def line(name, value, goal):
    print("%-58s %14s   goal %s" % (name, value, goal))


def program_ms(command, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def main():
    with open(sys.argv[1]) as f:
        benchmarks = json.load(f)["benchmarks"]
    binary, db = sys.argv[2], sys.argv[3]
    made_s = 0
    for b in benchmarks:
        if b.get("aggregate_name") != "median":
            continue
        if b["name"].startswith("BM_Summary"):
            line("log summary --by %s, 1,000,000 records (in process)" % b["label"],
                 "%.0f ms" % b["real_time"], "<= 1000 ms")
            per_record = b["bytes_per_record"]
            made_s = max(made_s, b["make_s"])
        elif b["name"].startswith("BM_ListOneLot"):
            line("log list of one lot (%d records, in process)" % b["records"],
                 "%.1f ms" % b["real_time"], "<= 50 ms")
            print("  query plan: %s" % b["label"])
    line("log summary --by day, the program", "%.0f ms" % program_ms(
        [binary, "log", "summary", "--log=" + db]), "<= 1000 ms")
    line("log list --lot LOT-0500, the program", "%.1f ms" % program_ms(
        [binary, "log", "list", "--lot", "LOT-0500", "--log=" + db]), "<= 50 ms")
    line("database size per record (3 steps each)", "%.0f bytes" % per_record, "(printed)")
    line("database size, 1,000,000 records", "%.0f MB" % (os.path.getsize(db) / 1e6), "(printed)")
    if made_s:
        line("making it: one transaction, prepared statements", "%.1f s" % made_s, "(printed)")


if __name__ == "__main__":
    main()

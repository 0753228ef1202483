"""Prints the figures of the transfer, virtual-time, pacing and log-write benchmarks (their JSON
output), one line each with its goal."""

import json
import sys

DEVICES = {"1": "4 KB (QM310)", "10": "48 KB (QM9X490)"}


def line(name, value, goal):
    print("%-58s %14s   goal %s" % (name, value, goal))


def main():
    with open(sys.argv[1]) as f:
        transfer = json.load(f)["benchmarks"]
    for b in transfer:
        _, run, device, _ = b["name"].split("/")
        what = "%s %s" % (run, DEVICES.get(device, device))
        if b.get("error_occurred"):
            line(what, "FAILED", b.get("error_message", ""))
            continue
        line("%s: %.1f s over the minimum of %.1f s" % (what, b["taken_ms"] / 1e3,
                                                      b["minimum_ms"] / 1e3),
             "%.4f" % b["ratio"], "1.00 to 1.01")
        if "ratio_to_line" in b:
            bound = "the wire bound" if run == "program" else "the line alone"
            line("%s: to %s" % (what, bound), "%.4f" % b["ratio_to_line"], "1.00 to 1.01")
    with open(sys.argv[2]) as f:
        virtual = json.load(f)["benchmarks"]
    for b in virtual:
        if b.get("aggregate_name") == "median":
            line("48 KB program + verify + read in virtual time (%.0f s virtual)" % b["virtual_s"],
                 "%.0f ms" % b["real_time"], "< 1000 ms")
    with open(sys.argv[3]) as f:
        pacing = json.load(f)["benchmarks"]
    spans = {}
    for b in pacing:
        if b.get("aggregate_name") != "median" or "trace:" not in b["name"]:
            continue
        traced = b["name"].split("trace:")[1][0] == "1"
        logged = "log:1" in b["name"]
        spans[(traced, logged)] = b["far_span_ms"]
        what = "traced" if traced else "untraced"
        if logged:
            what += ", log busy"
        line("1000 characters paced 1 ms over a pty, %s: far span" % what,
             "%.1f ms" % b["far_span_ms"], "999 character times (1040.6 ms)")
        line("  the same: drift of the time taken from the time asked",
             "%.2f %%" % b["drift_%"], "wire-bound (1.04 ms a character): 4.1 %")
    plain = spans.get((False, False))
    if plain and (True, False) in spans:
        line("  span with the trace / span without", "%.4f" % (spans[(True, False)] / plain),
             "1.000 (the trace changes no pause)")
    if plain and (False, True) in spans:
        line("  span with the log busy / span without", "%.4f" % (spans[(False, True)] / plain),
             "1.000 (the log changes no pause)")
    if len(sys.argv) > 4:
        with open(sys.argv[4]) as f:
            writes = json.load(f)["benchmarks"]
        for b in writes:
            if b.get("aggregate_name") == "median":
                line("one production log record written, synced (median)",
                     "%.2f ms" % b["real_time"], "<= 5 ms")
            elif "bytes_per_record" in b:
                line("  production log size per record (three steps)",
                     "%.0f bytes" % b["bytes_per_record"], "")

if __name__ == "__main__":
    main()

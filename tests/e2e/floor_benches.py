"""Benches of a floor: batch runs of the automatic sequence, chip after chip, each against a
simulator of its own, all of them writing one local production log and sending it to the
floor's server. Shared by the floor log's end-to-end test and its benchmark.

    runs = start_benches(folder, uri, env, benches=8, passes=5)
    for run in runs: run.wait()       # run.records: its JSON lines, run.stderr, run.code
"""

from rig import BatchRun, prepare


def start_benches(folder, log, env, benches, passes, extra=(), prefix="floor bench"):
    """`benches` benches, each `passes` chips of the automatic sequence against its own
    simulator; the operator's Enter between chips is given at once."""
    prepare(folder)
    return [BatchRun(folder, "auto", "--device", "QM310", "--config", "FAST.CFG", "--repeat",
                     "--json", "--quiet", "--log=" + log, "--bench", "%s %d" % (prefix, n),
                     "--operator", "ann", "--lot", "FLOOR-1", *extra, "A.HEX", env=env,
                     stdin=b"\n" * (passes - 1))
            for n in range(benches)]

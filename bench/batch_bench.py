"""Whole-process time of the batch `checksum` command on a 48 KB Intel HEX file (3,073 records of
16 bytes), start-up included, against srec_cat reading the same file, run in turn so that a drift
of the machine's speed touches both alike. Prints the medians and their ratio with its goal.
Usage: batch_bench.py PATH-TO-trimlex9 [RUNS]
"""

import os
import shutil
import statistics
import sys
import tempfile
import time


def hex_image(size):
    """Intel HEX of `size` bytes in records of 16 bytes and the end record."""
    lines = []
    for at in range(0, size, 16):
        data = bytes(((at + i) * 7 + 3) % 251 for i in range(16))
        body = bytes([16, at >> 8, at & 0xFF, 0]) + data
        lines.append(":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF))
    return "\r\n".join(lines + [":00000001FF", ""])


def wall_seconds(command):
    """From the spawn to the reaping of the process; spawned directly, with its output going to
    /dev/null, so that the harness adds as little as it can to either command."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed" % " ".join(command))
    return elapsed


def line(name, value, goal):
    print("%-58s %14s   goal %s" % (name, value, goal))


def main():
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    if shutil.which("srec_cat") is None:
        line("checksum of 48 KB vs srec_cat", "no srec_cat", "<= 0.5 x")
        return
    with tempfile.TemporaryDirectory() as folder:
        image = os.path.join(folder, "BIG.HEX")
        with open(image, "w", newline="") as f:
            f.write(hex_image(0xC000))
        ours = [program, "checksum", "--device", "QM9X490", image]
        theirs = [shutil.which("srec_cat"), image, "-intel", "-o", "/dev/null", "-intel"]
        wall_seconds(ours)
        wall_seconds(theirs)
        a, b = [], []
        for _ in range(runs):
            a.append(wall_seconds(ours))
            b.append(wall_seconds(theirs))
    ratios = [x / y for x, y in zip(a, b)]
    line("checksum of 48 KB, whole process (median)", "%.2f ms" % (1e3 * statistics.median(a)), "")
    line("srec_cat of the same file, whole process (median)",
         "%.2f ms" % (1e3 * statistics.median(b)), "")
    line("checksum / srec_cat, run in turn (median)", "%.2f x" % statistics.median(ratios),
         "<= 0.5 x")


main()

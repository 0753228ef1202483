"""The built program in a terminal, with the built-in simulated programmer: CPU time idle in the
main menu and while programming a 4 KB chip, the bytes the screen renderer writes to the
terminal per record streamed, and the peak resident memory. Prints one line per figure with its
goal. Usage: terminal_bench.py PATH-TO-trimlex9 [IDLE-SECONDS]
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
os.environ.setdefault("TRIMLEX9_BINARY", sys.argv[1] if len(sys.argv) > 1 else "")

from tmux_session import TmuxSession  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
SMALL_DEVICE = "QM310"  # 4 KB


def hex_image(size):
    """Intel HEX of `size` bytes of a pattern without 0xFF, so that every location is programmed."""
    lines = []
    for at in range(0, size, 16):
        data = bytes((a % 251) for a in range(at, at + 16))
        body = bytes([16, at >> 8, at & 0xFF, 0]) + data
        lines.append(":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF))
    return "\n".join(lines + [":00000001FF", ""])


def cpu_seconds(pid):
    """User and system time of the whole process (every thread), from /proc/PID/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def run_ns(pid, main_only=False):
    """Time on a CPU of every thread (or of the main thread alone), in nanoseconds: finer than
    the clock ticks of stat."""
    total = 0
    for tid in [str(pid)] if main_only else os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
            total += int(f.read().split()[0])
    return total


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class RunFailed(Exception):
    pass


class Session:
    """The program started on a hex image of `size` bytes, its terminal output copied to a file."""

    def __init__(self, directory, size):
        self.dir = directory
        with open(os.path.join(directory, "PROG.HEX"), "w") as f:
            f.write(hex_image(size))
        self.capture = os.path.join(directory, "terminal.out")
        argv = [os.path.abspath(sys.argv[1]), "--simulate", "/COM1", SMALL_DEVICE, "40PIN", "PROG.HEX"]
        self.tmux = TmuxSession(argv, directory, timeout=60)
        self.tmux._tmux("pipe-pane", "-o", "-t", "e2e", "cat >> '%s'" % self.capture)
        self.tmux.wait_for("COMPLETE", row=13, col=54, timeout=30)  # the lamp test is over
        self.pid = self.tmux.program_pid()

    def written(self):
        time.sleep(0.3)  # tmux passes the output on
        return os.path.getsize(self.capture) if os.path.exists(self.capture) else 0

    def program(self):
        """Programs the chip; returns (seconds, CPU seconds, CPU ns, main thread CPU ns,
        terminal bytes)."""
        bytes0, cpu0, ns0 = self.written(), cpu_seconds(self.pid), run_ns(self.pid)
        main0 = run_ns(self.pid, main_only=True)
        start = time.monotonic()
        self.tmux.send_keys("F2")
        self.tmux.wait_for("Are you sure ?", row=22, col=25)
        self.tmux.send_keys("Y", literal=True)
        self.tmux.wait_for("Programming", row=24, col=44)
        # At the end the COMPLETE (or FAIL) lamp lights and the progress on row 24 is cleared.
        deadline = time.monotonic() + 120
        while not self.finished():
            if time.monotonic() > deadline:
                raise RunFailed(self.outcome())
            time.sleep(0.02)
        if not self.lit(13):
            raise RunFailed(self.outcome())
        taken = time.monotonic() - start
        return (taken, cpu_seconds(self.pid) - cpu0, run_ns(self.pid) - ns0,
                run_ns(self.pid, main_only=True) - main0, self.written() - bytes0)

    def lit(self, row, screen=None):
        """The result lamp on `row` (13 COMPLETE, 15 FAIL) is lit."""
        screen = screen or self.tmux.screen()
        return screen.buffer[row - 1][48].data == "\u2588"

    def outcome(self):
        """What the screen says about a run that did not complete."""
        screen = self.tmux.screen()
        lamps = [name for row, name in ((9, "WORKING"), (11, "COMMS ERROR"), (13, "COMPLETE"),
                                        (15, "FAIL")) if self.lit(row, screen)]
        notes = [n for n in ("No Response", "PC Comms Error") if n in "".join(screen.display)]
        return "lit: %s; %s" % (", ".join(lamps) or "none", ", ".join(notes) or "no notice")

    def finished(self):
        screen = self.tmux.screen()
        return ((self.lit(13, screen) or self.lit(15, screen))
                and "Programming" not in screen.display[23])

    def close(self):
        self.tmux.close()


def line(name, value, goal):
    print("%-58s %14s   goal %s" % (name, value, goal))


def measure(size, idle_s, failures):
    """A session programming an image of `size` bytes, idle for `idle_s` seconds first: (idle
    CPU by ticks and by run time in percent, the programming figures, VmHWM in kB). A run that
    does not complete is noted in `failures` and tried again in a fresh session, twice at most."""
    for _ in range(3):
        with tempfile.TemporaryDirectory() as d:
            s = Session(d, size)
            try:
                cpu0, ns0, t0 = cpu_seconds(s.pid), run_ns(s.pid), time.monotonic()
                time.sleep(idle_s)
                wall = time.monotonic() - t0
                idle = ((cpu_seconds(s.pid) - cpu0) / wall * 100,
                        (run_ns(s.pid) - ns0) / 1e9 / wall * 100)
                run = s.program()
                return idle, run, peak_rss_kb(s.pid)
            except (RunFailed, AssertionError) as e:
                failures.append("%d-byte image: %s" % (size, str(e).split("\n")[0]))
            finally:
                s.close()
    raise SystemExit("programming failed three times: " + "; ".join(failures))


def main():
    idle_s = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    failures = []
    (idle_pct, idle_ns_pct), (taken4, cpu4, ns4, main4, bytes4), peak4 = measure(
        4096, idle_s, failures)
    _, (_, _, _, _, bytes2), peak2 = measure(2048, 0, failures)
    records4, records2 = 4096 // 32, 2048 // 32
    line("CPU idle in the main menu, %.0f s (stat ticks)" % idle_s, "%.2f %%" % idle_pct,
         "<= 0.5 %")
    line("CPU idle in the main menu (thread run time)", "%.3f %%" % idle_ns_pct, "<= 0.5 %")
    line("CPU programming 4 KB, %.1f s (stat ticks)" % taken4, "%.2f %%" % (cpu4 / taken4 * 100),
         "<= 3 %")
    line("CPU programming 4 KB (thread run time)", "%.2f %%" % (ns4 / 1e9 / taken4 * 100),
         "<= 3 %")
    line("  of which the program's main thread (not the simulator)",
         "%.2f %%" % (main4 / 1e9 / taken4 * 100), "(for information)")
    line("terminal bytes per streamed record (4 KB less 2 KB run)",
         "%.1f" % ((bytes4 - bytes2) / (records4 - records2)), "<= 100")
    line("terminal bytes per record, whole 4 KB run (incl. fixed screens)",
         "%.1f" % (bytes4 / (records4 + 1)), "(for information)")
    peak = max(peak4, peak2)
    line("peak resident memory (VmHWM)", "%d kB = %.1f MB" % (peak, peak / 1024), "<= 8 MB")
    line("programming runs that did not complete (tried again)", str(len(failures)), "0")
    for f in failures:
        print("  " + f)


if __name__ == "__main__":
    main()

"""Programming a whole chip through the real binary against trimlex8-sim on pseudo-terminals, every
run with a wire trace, and the figures of batch mode with their goals:
- batch `program` against F2 in the full-screen program (in tmux): the time from the chip
  command's first byte to the status query after the end record, as the traces show it;
- batch `program` from process start to the chip command's first byte, less the waits the
  handshake itself prescribes;
- eight batch runs at once against eight simulators: each run's time and CPU against one alone.
Usage: program_bench.py PATH-TO-trimlex9 [KB]   (KB 48, the default, or 4)
"""

import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
os.environ.setdefault("TRIMLEX9_BINARY", os.path.abspath(sys.argv[1]))

from rig import NO_DEVICE, QUIT_PROMPT, Sim  # noqa: E402
from terminal_bench import hex_image, line  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402
from trace_file import chip_exchange, end_us, read_trace  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
DEVICES = {4: "QM310", 48: "QM9X490"}
BENCHES = 8
CHAR_US = 1042  # one character at 9600 baud, 8N1
# The waits the batch program makes from its start to the chip command, in ms: after
# " RELEASEFAIL " and after "TERM READY" (the announcement), after LEDSTATUS (the status lamps),
# after " FIRMWARE" before the reply is read, the two quiet spells of 10 ms that end the reply,
# and the half second before the chip command.
ANNOUNCE_MS, STATUS_MS, FIRMWARE_MS, QUIET_MS, BEFORE_COMMAND_MS = 150, 1500, 50, 10, 500
FIRMWARE_POLL_MS = 5  # the firmware reply is read in steps of 5 ms while nothing waits


def exchange_us(trace):
    """From the chip command's first byte to the status query after the end record."""
    sent = chip_exchange(read_trace(trace))
    return sent[-1].us - sent[0].us


class Run:
    """One batch `program` of the image in `folder` against the simulator on `port`, spawned
    directly; `wait` reaps it and keeps its end time and resource use."""

    def __init__(self, folder, port, device, watch_start=False):
        self.trace = os.path.join(folder, "batch.trace")
        argv = [PROGRAM, "--com1=" + port, "--com2=" + NO_DEVICE, "program", "--device",
                device, "--no-verify", "--quiet", "--trace=" + self.trace,
                os.path.join(folder, "PROG.HEX")]
        self.start = time.monotonic()
        self.pid = os.posix_spawn(argv[0], argv, os.environ)
        # The trace's time 0 is the moment its file is made: watched for, it ties the trace to
        # the process start (on the same monotonic clock).
        self.trace_zero = self.watch_trace() if watch_start else None

    def watch_trace(self):
        deadline = self.start + 10
        while not os.path.exists(self.trace):
            if time.monotonic() > deadline:
                raise SystemExit("no wire trace appeared")
        return time.monotonic()

    def wait(self):
        """Reaps the run; a run that did not pass keeps its exit status and what the trace shows
        of the failure in `failure`."""
        _, status, usage = os.wait4(self.pid, 0)
        self.wall = time.monotonic() - self.start
        self.cpu = usage.ru_utime + usage.ru_stime
        code = os.waitstatus_to_exitcode(status)
        self.failure = None if code == 0 else "exit %d: %s" % (code, failure_seen(self.trace))
        if self.failure is None:
            self.exchange = exchange_us(self.trace)
        return self


def failure_seen(trace):
    """The last record sent before the programmer's first complaint, and the complaint."""
    lines = read_trace(trace)
    for i, l in enumerate(lines):
        if l.direction == "RX" and b"ERROR" in l.data:
            sent = [s for s in lines[:i] if s.direction == "TX"]
            before = sent[-1].data if sent else b""
            return "after %r came %r at %d us" % (before, l.data, l.us)
    return "no complaint in the trace"


def write_image(folder, size_kb):
    with open(os.path.join(folder, "PROG.HEX"), "w") as f:
        f.write(hex_image(size_kb * 1024))


def with_sim(work):
    sim = Sim()
    try:
        return work(sim)
    finally:
        sim.stop()


def screen_exchange_us(folder, device, records):
    """F2 in the full-screen program, confirmed; the trace's span of the chip command."""
    trace = os.path.join(folder, "screen.trace")

    def work(sim):
        argv = [PROGRAM, "--com1=" + sim.path, "--com2=" + NO_DEVICE, "--trace=" + trace,
                "PROG.HEX", device, "/COM1", "40PIN"]
        with TmuxSession(argv, folder, timeout=30) as s:
            s.wait_for("F10.Quit", row=23, col=56)
            s.press_until("F2", "Are you sure ?", row=22, col=25)
            s.send_keys("Y", literal=True)
            s.wait_for("Programming", row=24, col=44)
            # The progress field leaves row 24 when the programmer's status has come back.
            deadline = time.monotonic() + 60 + records * 0.25
            while "Programming" in s.row(24):
                if time.monotonic() > deadline:
                    raise SystemExit("F2 did not end:\n" + s.dump())
                time.sleep(0.05)
            if s.screen().buffer[12][48].data != "\u2588":
                raise SystemExit("F2 did not complete:\n" + s.dump())
            s.press_until("F10", QUIT_PROMPT, row=3, col=24)
            s.send_keys("Y", literal=True)
            s.wait_exit()
        return exchange_us(trace)

    return with_sim(work)


def start_overhead(run):
    """(ms from process start to the chip command's first byte, ms of it the handshake
    prescribes, ms of the rest the firmware reader's poll step, ms from process start to the
    first byte on the line): the prescribed part is each pause after a send, the sends' own line
    time, and the wait for the firmware reply to arrive."""
    lines = read_trace(run.trace)
    command = chip_exchange(lines)[0]
    sent = {l.data: l for l in lines if l.direction == "TX" and l.us < command.us}
    firmware = sent[b" FIRMWARE"]
    reply = [l for l in lines if l.direction == "RX" and firmware.us < l.us < command.us]
    last_cr = end_us(reply[-1]) - CHAR_US  # the tenth line ends at its CR; LF follows
    reading_from = end_us(firmware) + FIRMWARE_MS * 1000
    poll_lag = 0
    if last_cr > reading_from:
        step = FIRMWARE_POLL_MS * 1000
        poll_lag = -(last_cr - reading_from) % step
    prescribed = (sent[b" RELEASEFAIL "].span_us + sent[b"TERM READY"].span_us
                  + 2 * ANNOUNCE_MS * 1000 + sent[b"LEDSTATUS"].span_us + STATUS_MS * 1000
                  + max(last_cr, reading_from) - firmware.us + 2 * QUIET_MS * 1000
                  + BEFORE_COMMAND_MS * 1000)
    total = (run.trace_zero - run.start) * 1e6 + command.us
    first_byte = (run.trace_zero - run.start) * 1e6 + lines[0].us
    return total / 1e3, prescribed / 1e3, poll_lag / 1e3, first_byte / 1e3


def eight_at_once(root, device):
    """Eight batch runs started together, each against its own simulator."""
    sims = [Sim() for _ in range(BENCHES)]
    try:
        runs = []
        for i, sim in enumerate(sims):
            folder = os.path.join(root, "bench%d" % i)
            os.mkdir(folder)
            os.link(os.path.join(root, "PROG.HEX"), os.path.join(folder, "PROG.HEX"))
            runs.append((folder, sim.path))
        started = [Run(folder, port, device) for folder, port in runs]
        threads = [threading.Thread(target=r.wait) for r in started]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return started
    finally:
        for sim in sims:
            sim.stop()


def main():
    size_kb = int(sys.argv[2]) if len(sys.argv) > 2 else 48
    if size_kb not in DEVICES:
        raise SystemExit("program_bench.py: the image is 4 or 48 KB, not %d" % size_kb)
    device = DEVICES[size_kb]
    records = size_kb * 1024 // 32
    print("program benchmarks: a %d KB image on %s (%d records of 32 bytes)"
          % (size_kb, device, records))
    with tempfile.TemporaryDirectory() as root:
        write_image(root, size_kb)
        alone = with_sim(lambda sim: Run(root, sim.path, device, watch_start=True).wait())
        if alone.failure:
            raise SystemExit("batch program alone failed, " + alone.failure)
        screen = screen_exchange_us(root, device, records)
        runs = eight_at_once(root, device)
        total, prescribed, poll_lag, first_byte = start_overhead(alone)

    line("batch program, chip command to status query", "%.3f s" % (alone.exchange / 1e6), "")
    line("F2 in the full screen, the same span", "%.3f s" % (screen / 1e6), "")
    line("batch / F2", "%.4f x" % (alone.exchange / screen), "<= 1.005 x")
    line("batch start to chip command's first byte", "%.1f ms" % total, "")
    line("  of which the handshake's prescribed waits", "%.1f ms" % prescribed, "")
    line("  beyond them", "%.1f ms" % (total - prescribed), "<= 10 ms")
    line("    of which the firmware reader's 5 ms poll step", "%.1f ms" % poll_lag,
         "(for information)")
    line("    of which process start to the first byte on the line", "%.1f ms" % first_byte,
         "(for information)")
    line("one batch program alone, whole process", "%.3f s" % alone.wall, "")
    together = [r for r in runs if r.failure is None]
    line("%d batch programs at once against %d simulators: failed" % (BENCHES, BENCHES),
         str(BENCHES - len(together)), "0")
    for r in runs:
        if r.failure:
            print("    " + r.failure)
    if not together:
        return
    worst = max(together, key=lambda r: r.wall)
    line("  the slowest that passed, whole process",
         "%.3f s" % worst.wall, "")
    line("  slowest / alone", "%.4f x" % (worst.wall / alone.wall), "<= 1.01 x")
    line("  slowest chip command span / alone",
         "%.4f x" % (max(r.exchange for r in together) / alone.exchange), "<= 1.01 x")
    mean_cpu = sum(r.cpu for r in together) / len(together)
    line("CPU of one batch program alone (getrusage)", "%.3f s" % alone.cpu, "")
    line("  of its whole process, share of one core", "%.2f %%" % (alone.cpu / alone.wall * 100),
         "<= 1 %")
    line("CPU per instance of those at once, mean (getrusage)", "%.3f s" % mean_cpu,
         "as low as alone")
    line("  mean / alone", "%.2f x" % (mean_cpu / alone.cpu), "<= 1.0 x")
    line("  highest / alone", "%.2f x" % (max(r.cpu for r in together) / alone.cpu),
         "(for information)")


if __name__ == "__main__":
    main()

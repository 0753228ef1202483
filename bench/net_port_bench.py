"""The protocol's pauses through a terminal server, measured at the programmer's end: trimlex9
programs and verifies a 4 KB chip (QM310) against trimlex8-sim on a local pseudo-terminal, then
through ser2net on loopback (rfc2217:// and tcp://), and compares the wall time and the pauses the
simulator's side saw: the smallest gap between two characters of a record (the 9600 line spaces
them 1042 us) and the smallest pause between two records (30 ms after a record and 50 ms before
the next). A relay (a pseudo-terminal of its own between the line and the simulator's) stamps every
byte as it arrives; bytes that come in one read came together, as merged pieces would.
With --delays (as root) the same is measured, on a smaller image, across network namespaces that
the benchmark makes, joined by vde-wirefilter, which adds the delay and jitter that this kernel's
missing netem cannot: the path, the port's open (the round trip it measured, or its refusal) and
whether the pauses held.
Usage: net_port_bench.py BUILD-DIR [--delays]
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
BUILD = os.path.abspath(sys.argv[1])
os.environ.setdefault("TRIMLEX9_BINARY", os.path.join(BUILD, "trimlex9"))
os.environ.setdefault("TRIMLEX8_SIM", os.path.join(BUILD, "trimlex8-sim"))

import ser2net_server  # noqa: E402
from rig import FAST_CONFIG, NO_DEVICE, Sim, write_hex  # noqa: E402

PROGRAM = os.environ["TRIMLEX9_BINARY"]
CHAR_US = 1042
# The paths of --delays: wirefilter's -d, in ms each way (DELAYS="..." in the environment
# chooses others).
DELAYS = ("0", "1", "5", "10", "20", "25", "30", "40", "5+2", "10+5", "15+7", "20+10")
RECORD_PAUSE_US = 80_000  # 30 ms after a record and 50 ms before the next


class Relay:
    """A pseudo-terminal in front of the simulator's: what arrives on it is stamped and passed on,
    the simulator's replies come back. `arrivals` holds (monotonic us, bytes) per read."""

    def __init__(self, sim_path):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.sim = os.open(sim_path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.sim)
        self.arrivals = []
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            ready, _, _ = select.select([self.master, self.sim], [], [], 0.1)
            if self.master in ready:
                data = os.read(self.master, 4096)
                self.arrivals.append((time.monotonic_ns() // 1000, data))
                os.write(self.sim, data)
            if self.sim in ready:
                os.write(self.master, os.read(self.sim, 4096))

    def take(self):
        taken, self.arrivals = self.arrivals, []
        return taken

    def stop(self):
        self.running = False
        self.thread.join()
        for fd in (self.master, self.slave, self.sim):
            os.close(fd)


def pauses(arrivals):
    """The smallest character gap inside the records, the fastest record's time a character (its
    first to its last character over their number less one: what the programmer's burning
    needs), the smallest pause after a record (to the next byte, a record or a command) and the
    number of records, from the stamped arrivals of one chip command. A record is ':', its length in two hex digits, and 8 + 2 x length more."""
    stamped = [(t, b) for t, data in arrivals for b in data]
    char_gap, fastest, after_record, records = None, None, None, 0
    i = 0
    while i < len(stamped):
        if stamped[i][1] != ord(":") or i + 3 > len(stamped):
            i += 1
            continue
        try:
            length = 11 + 2 * int(bytes(b for _, b in stamped[i + 1:i + 3]), 16)
        except ValueError:
            i += 1
            continue
        times = [t for t, _ in stamped[i:i + length]]
        records += 1
        gaps = [b - a for a, b in zip(times, times[1:])]
        char_gap = min(gaps + ([char_gap] if char_gap is not None else []))
        spacing = (times[-1] - times[0]) // (len(times) - 1)
        fastest = spacing if fastest is None else min(fastest, spacing)
        if i + length < len(stamped):
            pause = stamped[i + length][0] - times[-1]
            after_record = pause if after_record is None else min(after_record, pause)
        i += length
    return char_gap, fastest, after_record, records


def run(folder, port, *arguments, netns=None):
    argv = [PROGRAM, "--com1=" + port, "--com2=" + NO_DEVICE, *arguments]
    if netns:
        argv = ["ip", "netns", "exec", netns, *argv]
    start = time.monotonic()
    done = subprocess.run(argv, cwd=folder, capture_output=True, timeout=600)
    return time.monotonic() - start, done.returncode, done.stderr.decode().strip()


def figures(label, relay, folder, port, commands, netns=None, reference=None):
    total, code, said = 0.0, 0, ""
    smallest = []
    for command in commands:
        took, code, said = run(folder, port, *command, netns=netns)
        total += took
        smallest.append(pauses(relay.take()))
        if code != 0:
            break
    char_gap, fastest, after = (min((s[k] for s in smallest if s[k] is not None), default=None)
                                for k in range(3))
    ratio = " (%.3f x local)" % (total / reference) if reference else ""
    print("%-28s exit %d %6.2f s%s  in a record: smallest gap %s us, fastest %s us a character "
          "(line %d); smallest pause between records %s us (protocol %d)"
          % (label, code, total, ratio, char_gap, fastest, CHAR_US, after, RECORD_PAUSE_US))
    if code != 0:
        print("    " + said.splitlines()[-1])
    return total


def loopback(folder, relay, commands):
    local = figures("local pseudo-terminal", relay, folder, relay.path, commands)
    for kind in ("rfc2217", "tcp"):
        server = ser2net_server.Ser2net(folder, relay.path, kind)
        try:
            figures("ser2net on loopback, " + kind, relay, folder, server.name(), commands,
                    reference=local)
        finally:
            server.stop()


def sh(*argv):
    subprocess.run(argv, check=True, capture_output=True)


class DelayedPath:
    """Two network namespaces joined by vde-wirefilter (-d DELAY[+JITTER] ms each way) between
    two vde switches, each with a tap in its namespace: the program in "npc" at 192.0.2.1, the
    server in "nps" at 192.0.2.2 (a documentation range that leads nowhere outside). Every
    process is ended by its PID; wirefilter and the switches read commands on standard input, so
    it stays open."""

    def __init__(self, folder, delay):
        self.processes = []
        for side in ("c", "s"):
            self.start("vde_switch", "-s", os.path.join(folder, "sw" + side), "-t", "np%s0" % side)
        self.wait_for(lambda: all(os.path.exists("/sys/class/net/np%s0" % side)
                                  for side in "cs"))
        self.start("wirefilter", "-v", "%s:%s" % (os.path.join(folder, "swc"),
                                                  os.path.join(folder, "sws")), "-d", delay)
        for ns, tap, address in (("npc", "npc0", "192.0.2.1"), ("nps", "nps0", "192.0.2.2")):
            sh("ip", "netns", "add", ns)
            sh("ip", "link", "set", tap, "netns", ns)
            sh("ip", "-n", ns, "addr", "add", address + "/24", "dev", tap)
            sh("ip", "-n", ns, "link", "set", tap, "up")
            sh("ip", "-n", ns, "link", "set", "lo", "up")

    def start(self, *argv):
        self.processes.append(subprocess.Popen(argv, stdin=subprocess.PIPE,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))

    @staticmethod
    def wait_for(done):
        for _ in range(250):
            if done():
                return
            time.sleep(0.02)
        raise RuntimeError("the path did not come up")

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait()
        for ns in ("npc", "nps"):
            subprocess.run(["ip", "netns", "del", ns], capture_output=True)


def serve_in(netns, folder, device, kind):
    """ser2net in `netns` on 192.0.2.2:4001."""
    config = os.path.join(folder, "delayed.yaml")
    accepter = ("telnet(rfc2217)," if kind == "rfc2217" else "") + "tcp,192.0.2.2,4001"
    with open(config, "w") as f:
        f.write("connection: &p\n  accepter: %s\n  connector: serialdev,%s,9600n81,local\n"
                "  options:\n    kickolduser: true\n    chardelay: false\n    mdns: false\n"
                % (accepter, device))
    server = subprocess.Popen(["ip", "netns", "exec", netns, "ser2net", "-n", "-u", "-c", config,
                               "-P", os.path.join(folder, "delayed.pid")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return server


def delays(folder, relay):
    small = [("program", "--device", "QM310", "--config", "FAST.CFG", "--no-log", "--no-verify",
              "SMALL.HEX")]
    chosen = os.environ.get("DELAYS")
    for delay in chosen.split() if chosen else DELAYS:
        path = DelayedPath(folder, delay)
        try:
            for kind in ("rfc2217", "tcp"):
                server = serve_in("nps", folder, relay.path, kind)
                try:
                    figures("delay %-6s ms, %s" % (delay, kind), relay, folder,
                            "%s://192.0.2.2:4001" % kind, small, netns="npc")
                finally:
                    server.terminate()
                    server.wait()
        finally:
            path.stop()


def main():
    with tempfile.TemporaryDirectory() as folder:
        write_hex(os.path.join(folder, "F4K.HEX"), {0: bytes((i * 7) & 0xFF for i in range(4096))})
        write_hex(os.path.join(folder, "SMALL.HEX"), {0: bytes(range(256))})
        with open(os.path.join(folder, "FAST.CFG"), "wb") as f:
            f.write(FAST_CONFIG)
        sim = Sim()
        relay = Relay(sim.path)
        try:
            if "--delays" in sys.argv:
                if not shutil.which("wirefilter"):
                    sys.exit("needs wirefilter (Debian: vde2)")
                delays(folder, relay)
            else:
                loopback(folder, relay, [("program", "--device", "QM310", "--no-log",
                                          "F4K.HEX")])
        finally:
            relay.stop()
            sim.stop()


if __name__ == "__main__":
    main()

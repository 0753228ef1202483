"""The live floor page over a log of 1,000,000 records (made by floor_page_bench, FLOOR_PAGE_DB):
the server's start to its first figures, the page's first paint in headless Chromium (goal:
under 1 s), how soon a record written to the log reaches 20 live pages, and the server's memory
over the run with 20 pages open and a record and a status change every second (goal: flat).

    floor_page_bench.py TRIMLEX9 LOG [SECONDS]      (default 120 s)

Run it with TZ=UTC-23 to have the page count a whole day of records (the local day then began
23 hours ago, whatever the time).
"""

import http.client
import os
import re
import sqlite3
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from browser import Browser  # noqa: E402

CLIENTS = 20


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def utc(t):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t)) + ".%03dZ" % int(t % 1 * 1000)


class Viewer(threading.Thread):
    """One live page: reads the event stream and notes when each figure arrived."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.arrivals = []
        self.stop = False

    def run(self):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        c.request("GET", "/events")
        r = c.getresponse()
        while not self.stop:
            line = r.fp.readline()
            if not line:
                break
            if line.startswith(b"data: "):
                self.arrivals.append((time.monotonic(), line))


def main():
    binary, log = sys.argv[1], sys.argv[2]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 120
    started = time.monotonic()
    server = subprocess.Popen([binary, "log", "serve", "--log=" + log, "--listen", "127.0.0.1:0"],
                              stdout=subprocess.PIPE)
    port = int(re.search(r":(\d+)/", server.stdout.readline().decode()).group(1))
    print("floor page: server up with its first figures in %.2f s" % (time.monotonic() - started))
    browser = Browser(1280, 1000)
    try:
        t0 = time.monotonic()
        browser.open("http://127.0.0.1:%d/" % port)
        browser.wait_for("document.body.dataset.updates >= 1", 10)
        print("floor page: first paint with the figures %.0f ms (goal: under 1000 ms)"
              % ((time.monotonic() - t0) * 1000))
    finally:
        browser.close()

    viewers = [Viewer(port) for _ in range(CLIENTS)]
    for v in viewers:
        v.start()
    db = sqlite3.connect(log, timeout=10)
    n = 0
    delays = []
    samples = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        written = time.monotonic()
        db.execute(
            "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port,"
            " device_path, firmware, device, package, operation, file, checksum, sha256, result,"
            " reason, version, job, job_sha256, cause, slot) VALUES (?, ?, 8600, 'BENCH-0',"
            " 'ann', 'LOT-0999', 'COM1', '/dev/ttyUSB0', '4.2', 'QM9X490', '40PIN', 'auto',"
            " 'A.HEX', '1A2B', 'ab', 'pass', '', '4.7', 'job-0999', 'job-0999', '', '1')",
            ("bench-%d-%06d" % (os.getpid(), n), utc(time.time())))
        db.execute("UPDATE bench_status SET step = ?, updated_ms = ? WHERE bench = 'BENCH-0'",
                   (("program", "verify")[n % 2], int(time.time() * 1000)))
        db.commit()
        n += 1
        # The first page's next figures after the write.
        v = viewers[0]
        while time.monotonic() < written + 5 and not any(a > written for a, _ in v.arrivals):
            time.sleep(0.01)
        got = [a for a, _ in v.arrivals if a > written]
        if got:
            delays.append(got[0] - written)
        if n % 10 == 1:
            samples.append(rss_kb(server.pid))
        time.sleep(max(0.0, written + 1.0 - time.monotonic()))
    samples.append(rss_kb(server.pid))
    for v in viewers:
        v.stop = True
    server.terminate()
    server.wait(timeout=20)
    events = min(len(v.arrivals) for v in viewers)
    delays.sort()
    print("floor page: %d live pages for %d s, a record a second: each page got %d updates at "
          "least; a record on the page after %.2f s median, %.2f s at most (goal: 2 s)"
          % (CLIENTS, seconds, events, delays[len(delays) // 2], delays[-1]))
    print("floor page: server memory with %d pages: %d KB after 1 s, %d KB after %d s, "
          "%d KB at most (goal: flat); every 10 s: %s"
          % (CLIENTS, samples[0], samples[-1], seconds, max(samples),
             " ".join(str(k) for k in samples)))


if __name__ == "__main__":
    main()

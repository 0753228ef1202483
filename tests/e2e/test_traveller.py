"""The lot traveller through the real binary, on a log of known contents made here with the
schema's own statements: the page loaded in headless Chromium and its DOM checked for the lot's
job, count, yield, the over-count flag, the Pareto order and every chip's row; the page printed
with --pdf; and a screenshot for the README (TRAVELLER_SCREENSHOT=PATH keeps it)."""

import html.parser
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

from tmux_session import binary

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CHROMIUM = shutil.which("chromium")
ENV = dict(os.environ, TZ="UTC0")
LOT = "L-2612A"
JOB_SHA = "9f" * 32
IMAGE_SHA = "3c" * 32
SIGNER = "ed25519:" + "7a" * 16
OPERATOR = "<ann & \"co\">"
# The lot's records in start order, one a minute from 07:00 UTC: (result, cause, fail address).
# 17 passed and 6 judged failures (verify-mismatch 3, program 2, faulty 1) for a lot of 12, and
# 4 records that judged no chip; the Pareto order is by count.
RECORDS = ([("pass", "", None)] * 10 + [("chip failed", "verify-mismatch", 0x1A2F)] * 3 +
           [("interrupted", "interrupted", None)] * 2 + [("link", "link-fault", None)] +
           [("socket", "empty-socket", None)] + [("pass", "", None)] * 7 +
           [("chip failed", "program", 0x0100)] * 2 + [("socket", "faulty", None)])


def migrations():
    with open(os.path.join(ROOT, "log", "schema.h")) as f:
        return re.findall(r'R"sql\((.*?)\)sql"', f.read(), re.S)


def make_log(path):
    db = sqlite3.connect(path)
    for n, sql in enumerate(migrations()):
        db.executescript(sql)
        db.execute("UPDATE schema_version SET version = ?", (n + 1,))
    rows = [(LOT, i, r) for i, r in enumerate(RECORDS)] + [("OTHER", 100 + i, ("pass", "", None))
                                                           for i in range(3)]
    for lot, i, (result, cause, address) in rows:
        # Three hours of the lot's records: 07:00 to 09:xx, 12 a hour.
        started = "2026-12-24T%02d:%02d:00.000Z" % (7 + i // 12, i % 12 * 5)
        db.execute(
            "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port,"
            " device_path, firmware, device, package, operation, file, checksum, sha256, result,"
            " fail_address, reason, version, job, job_sha256, serial, cause, slot, signer)"
            " VALUES (?, ?, 2100, ?, ?, ?, 'COM1', '/dev/ttyS0', '4.2', 'QM310', '40PIN', 'auto',"
            " 'A.HEX', '1A2B', ?, ?, ?, ?, '4.7', 'L2612A', ?, ?, ?, ?, ?)",
            ("id-%03d" % i, started, "B%d" % (i % 2 + 1), OPERATOR, lot, IMAGE_SHA, result,
             address, "VERIFY" if cause == "verify-mismatch" else "", JOB_SHA,
             1000 + i if result == "pass" else None, cause, str(i % 4 + 1), SIGNER))
    # Two holders of the lot's places, each row with the lot's count.
    for holder in ("h1", "h2"):
        db.execute("INSERT INTO lots VALUES (?, 'L2612A', ?, 12, '', 'B1', ?, 9, 9, 0, 0,"
                   " '2026-12-24T10:00:00.000Z')", (JOB_SHA, LOT, holder))
    db.commit()
    db.close()


class Dom(html.parser.HTMLParser):
    """Texts by element id, the tables' rows of cells, and the bars' attributes by class."""

    def __init__(self):
        super().__init__()
        self.text = {}
        self.open_ids = []  # [id, tag, depth]
        self.tables = {}
        self.table = None
        self.cell = None
        self.bars = {}

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for entry in self.open_ids:
            if entry[1] == tag:
                entry[2] += 1
        if a.get("id"):
            self.open_ids.append([a["id"], tag, 1])
            self.text[a["id"]] = ""
        if tag == "rect":
            self.bars.setdefault(a.get("class"), []).append(a)
        elif tag == "table":
            self.table = self.tables.setdefault(a.get("id"), [])
        elif tag == "tr" and self.table is not None:
            self.table.append([])
        elif tag in ("td", "th") and self.table is not None:
            self.cell = ""

    def handle_endtag(self, tag):
        for entry in list(self.open_ids):
            if entry[1] == tag:
                entry[2] -= 1
                if entry[2] == 0:
                    self.open_ids.remove(entry)
        if tag in ("td", "th") and self.cell is not None:
            self.table[-1].append(self.cell)
            self.cell = None
        elif tag == "table":
            self.table = None

    def handle_data(self, data):
        for entry in self.open_ids:
            self.text[entry[0]] += data
        if self.cell is not None:
            self.cell += data


def run(*args, env=ENV):
    return subprocess.run([binary(), "log", *args], env=env, capture_output=True, timeout=120)


BROWSER = [CHROMIUM or "chromium", "--headless", "--no-sandbox", "--disable-gpu",
           "--hide-scrollbars"]


@unittest.skipUnless(CHROMIUM, "needs chromium")
class Traveller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.log = os.path.join(cls.dir.name, "production.db")
        make_log(cls.log)
        cls.page = os.path.join(cls.dir.name, "traveller.html")
        cls.pdf = os.path.join(cls.dir.name, "traveller.pdf")
        cls.done = run("report", "--lot", LOT, "--html", cls.page, "--pdf", cls.pdf,
                       "--log=" + cls.log)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def dom(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        dumped = subprocess.run(BROWSER + ["--dump-dom", "file://" + self.page],
                                capture_output=True, timeout=60, check=True).stdout.decode()
        parsed = Dom()
        parsed.feed(dumped)
        return parsed

    def test_the_page_in_a_browser_has_the_lots_figures_and_every_chip(self):
        dom = self.dom()
        self.assertEqual(dom.text["lot"], LOT)
        self.assertEqual(dom.text["filters"], "Records: lot " + LOT)
        job = {row[0]: row[1:] for row in dom.tables["job"]}
        self.assertEqual(job["job"], ["L2612A"])
        self.assertEqual(job["job file SHA-256"], [JOB_SHA])
        self.assertEqual(job["image SHA-256"], [IMAGE_SHA])
        self.assertEqual(job["signer"], [SIGNER])
        self.assertEqual(job["records"], [str(len(RECORDS))])
        judged = sum(1 for r, c, _ in RECORDS if c in ("", "verify-mismatch", "program", "faulty"))
        passed = sum(1 for r, _, _ in RECORDS if r == "pass")
        self.assertEqual((judged, passed), (23, 17))
        figures = {k[4:]: v for k, v in dom.text.items() if k.startswith("fig-")}
        self.assertEqual(figures, {
            "count": "12", "done": "23 (191.7% of the count)", "left": "0", "passed": "17",
            "failed": "6", "yield": "73.9% (17 passed of 23 judged)", "interrupted": "2",
            "link-faults": "1", "empty-sockets": "1", "foreign-parts": "0",
            "records": str(len(RECORDS))})
        self.assertEqual(dom.text["over-count"],
                         "lot %s: 23 chips made, 11 more than its count of 12" % LOT)
        # The Pareto chart: most frequent first, each with its count and the share so far.
        self.assertEqual([(b["data-cause"], b["data-count"], b["data-cumulative"])
                          for b in dom.bars["cause-bar"]],
                         [("verify-mismatch", "3", "50.0"), ("program", "2", "83.3"),
                          ("faulty", "1", "100.0")])
        # Per hour of the judged chips: 07:00 has 10 passes and 2 failures, and so on.
        self.assertEqual([(b["data-period"], b["data-judged"], b["data-passed"])
                          for b in dom.bars["yield-bar"]],
                         [("2026-12-24 07:00", "12", "10"), ("2026-12-24 08:00", "8", "7"),
                          ("2026-12-24 09:00", "3", "0")])
        chips = dom.tables["chips"]
        self.assertEqual(chips[0], ["time", "bench", "slot", "operator", "serial", "result",
                                    "cause", "fail address"])
        self.assertEqual(len(chips) - 1, len(RECORDS))
        self.assertEqual(chips[1], ["2026-12-24 07:00:00", "B1", "1", OPERATOR, "1000", "pass",
                                    "", ""])
        self.assertEqual(chips[11], ["2026-12-24 07:50:00", "B1", "3", OPERATOR, "", "chip failed",
                                     "verify-mismatch", "1A2F"])
        self.assertEqual([row[6] for row in chips[1:]],
                         [c for _, c, _ in RECORDS])
        self.assertEqual(dom.tables["sign-off"], [["prepared by", "checked by", "date"],
                                                  ["", "", ""]])

    def test_the_page_prints_to_pdf_and_without_chromium_the_command_says_so(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        with open(self.pdf, "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")
        # No browser on the PATH: one line naming what is missing, the file status, no PDF.
        missing = os.path.join(self.dir.name, "missing.pdf")
        done = run("report", "--lot", LOT, "--pdf", missing, "--log=" + self.log,
                   env=dict(ENV, PATH="/nonexistent"))
        self.assertEqual(done.returncode, 3)
        self.assertEqual(done.stderr.decode().count("\n"), 1, done.stderr)
        self.assertIn("no chromium on the PATH", done.stderr.decode())
        self.assertFalse(os.path.exists(missing))
        # Neither a page nor a PDF to write: a usage error.
        self.assertEqual(run("report", "--lot", LOT, "--log=" + self.log).returncode, 2)
        # A symbolic link where the PDF goes is refused and left as it was.
        link = os.path.join(self.dir.name, "link.pdf")
        os.symlink(os.path.join(self.dir.name, "target"), link)
        done = run("report", "--lot", LOT, "--pdf", link, "--log=" + self.log)
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "target")))

    def test_a_screenshot_of_the_page(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        shot = os.environ.get("TRAVELLER_SCREENSHOT", os.path.join(self.dir.name, "shot.png"))
        subprocess.run(BROWSER + ["--window-size=1200,1500", "--screenshot=" + shot,
                                  "file://" + self.page], capture_output=True, timeout=60,
                       check=True)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()

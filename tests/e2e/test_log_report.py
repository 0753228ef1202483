"""The production log's reports through the real binary on a log of known contents, made here
with the schema's own statements: the HTML page loaded in headless Chromium, its DOM checked for
the two charts and the summary tables with the figures the database gives; the CSV export read
back by a CSV reader; and the logs the program refuses (none there, a newer schema)."""

import collections
import csv
import html.parser
import io
import json
import os
import pty
import re
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

from rig import VALIDATOR
from tmux_session import binary

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CHROMIUM = shutil.which("chromium")
# The program reads the log in UTC here, so that a record's day is its text's date.
ENV = dict(os.environ, TZ="UTC0")
REASONS = ["VERIFY", "BLANK", "EMPTY SOCKET", "PC COMMS ERROR", "<PROGRAM & \"CHECK\">"]
# The cause of a failed record by its result: a judged chip's, or (for a socket every other
# time, and a link) one that counts apart.
JUDGED = "cause IN ('verify-mismatch', 'faulty')"
# The CSV heading and the JSON records' names, those of the chip commands' records, for the
# columns of `operations` in the table's order.
FIELDS = ["logId", "start", "durationMs", "bench", "operator", "lot", "port", "devicePath",
          "firmware", "device", "package", "operation", "file", "checksum", "sha256", "result",
          "failAddress", "reason", "version", "job", "jobSha256", "serial", "cause",
          "slot", "signer"]


def migrations():
    with open(os.path.join(ROOT, "log", "schema.h")) as f:
        return re.findall(r'R"sql\((.*?)\)sql"', f.read(), re.S)


def make_log(path, version=None):
    """A log of 120 records over five days: five devices, three lots, two benches, the failures
    spread over the reasons; one device's name and one reason hold HTML's own characters."""
    db = sqlite3.connect(path)
    for n, sql in enumerate(migrations()):
        db.executescript(sql)
        db.execute("UPDATE schema_version SET version = ?", (n + 1,))
    if version is not None:
        db.execute("UPDATE schema_version SET version = ?", (version,))
    for i in range(120):
        failed = i % 7 == 3 or (i // 24 == 2 and i % 3 == 0)
        result = ("chip failed", "socket", "link")[i % 3] if failed else "pass"
        cause = {"pass": "", "chip failed": "verify-mismatch", "link": "link-fault",
                 "socket": ("faulty", "empty-socket")[i % 2]}[result]
        db.execute(
            "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port,"
            " device_path, firmware, device, package, operation, file, checksum, sha256, result,"
            " fail_address, reason, version, cause) VALUES (?, ?, 2100, ?, 'ann', ?, 'COM1',"
            " '/dev/ttyS0', '4.2', ?, '40PIN', 'auto', ?, '1A2B', 'ab', ?, ?, ?, '4.7', ?)",
            ("id-%03d" % i, "2026-12-%02dT%02d:%02d:00.000Z" % (20 + i // 24, i % 24, i % 60),
             "BENCH-%d" % (i % 2), "LOT-%d" % (i % 3), ("QM310", "QM9X490", "QM<3&4>")[i % 3],
             "/images/a,\"b\".hex" if i % 2 else "A.HEX", result,
             0x100 + i % 4 if failed else None, REASONS[i % 5] if failed else "", cause))
        db.execute("INSERT INTO steps VALUES (?, 1, 'blank', 'pass')", ("id-%03d" % i,))
    db.commit()
    db.close()


class Dom(html.parser.HTMLParser):
    """The elements the test reads: the charts' bars and the tables' rows of cells."""

    def __init__(self):
        super().__init__()
        self.svgs = []
        self.bars = collections.defaultdict(list)  # class -> attributes of each rect
        self.tables = {}  # id -> rows of cell texts
        self.table = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "svg":
            self.svgs.append(a.get("id"))
        elif tag == "rect":
            self.bars[a.get("class")].append(a)
        elif tag == "table":
            self.table = self.tables.setdefault(a.get("id"), [])
        elif tag == "tr" and self.table is not None:
            self.table.append([])
        elif tag in ("td", "th") and self.table is not None:
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.table[-1].append(self.cell)
            self.cell = None
        elif tag == "table":
            self.table = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def run(*args):
    return subprocess.run([binary(), "log", *args], env=ENV, capture_output=True, timeout=60)


class LogReport(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.log = os.path.join(self.dir.name, "production.db")
        make_log(self.log)
        self.db = sqlite3.connect(self.log)
        self.addCleanup(self.db.close)

    def judged(self):
        """The chips judged in the whole log, as a table cell shows the count."""
        return str(self.db.execute("SELECT count(*) FROM operations WHERE result = 'pass' OR "
                                   + JUDGED).fetchone()[0])

    def expected_rows(self, column):
        """Per group: label, tested, passed, failed, yield, as the page shows them. The chips
        tested are those judged: a record that counts apart is not one."""
        rows = self.db.execute(
            "SELECT %s AS g, sum(result = 'pass' OR %s), sum(result = 'pass') FROM operations"
            " GROUP BY g ORDER BY g" % (column, JUDGED)).fetchall()
        return [[g, str(n), str(p), str(n - p), "%.1f%%" % (100.0 * p / n)] for g, n, p in rows]

    @unittest.skipUnless(CHROMIUM, "needs chromium")
    def test_the_page_in_a_browser_has_the_charts_and_the_databases_figures(self):
        page = os.path.join(self.dir.name, "report.html")
        done = run("report", "--html", page, "--log=" + self.log)
        self.assertEqual(done.returncode, 0, done.stderr)
        browser = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars"]
        dom = subprocess.run(browser + ["--dump-dom", "file://" + page], capture_output=True,
                             timeout=60, check=True).stdout.decode()
        parsed = Dom()
        parsed.feed(dom)
        self.assertEqual(parsed.svgs[:2], ["yield-chart", "cause-chart"])
        days = self.expected_rows("substr(started_utc, 1, 10)")
        self.assertEqual([(b["data-period"], b["data-yield"]) for b in parsed.bars["yield-bar"]],
                         [(d[0], d[4][:-1]) for d in days])
        causes = self.db.execute(
            "SELECT cause, count(*) AS n FROM operations WHERE result != 'pass' AND %s"
            " GROUP BY cause ORDER BY n DESC, cause" % JUDGED).fetchall()
        self.assertEqual([(b["data-cause"], int(b["data-count"]))
                          for b in parsed.bars["cause-bar"]], causes)
        for table, column in (("summary-day", "substr(started_utc, 1, 10)"),
                              ("summary-device", "device"), ("summary-file", "file"),
                              ("summary-lot", "lot"), ("summary-bench", "bench")):
            rows = parsed.tables[table]
            self.assertEqual(rows[0][:5], [table[8:], "tested", "passed", "failed", "yield"])
            self.assertEqual([r[:5] for r in rows[1:-1]], self.expected_rows(column), table)
            self.assertEqual(rows[-1][:2], ["total", self.judged()], table)
        shot = os.environ.get("LOG_REPORT_SCREENSHOT", os.path.join(self.dir.name, "shot.png"))
        subprocess.run(browser + ["--window-size=1000,1800", "--screenshot=" + shot,
                                  "file://" + page], capture_output=True, timeout=60, check=True)
        with open(shot, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_csv_export_reads_back_field_for_field(self):
        done = run("export", "--csv", "--lot", "LOT-1", "--log=" + self.log)
        self.assertEqual(done.returncode, 0, done.stderr)
        text = done.stdout.decode()
        self.assertNotIn("\n", text.replace("\r\n", ""))  # every line ends in CR LF
        rows = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(rows[0], FIELDS + ["steps"])
        columns = [c[1] for c in self.db.execute("PRAGMA table_info(operations)")]
        self.assertEqual(len(columns), len(FIELDS))
        stored = self.db.execute(
            "SELECT * FROM operations WHERE lot = 'LOT-1' ORDER BY started_utc").fetchall()
        address = columns.index("fail_address")
        # The fail address in the list's form, four hex digits; every other field as stored.
        self.assertEqual([r[:-1] for r in rows[1:]],
                         [["" if v is None else "%04X" % v if i == address else str(v)
                           for i, v in enumerate(s)] for s in stored])
        self.assertEqual({r[-1] for r in rows[1:]}, {"blank:pass"})

    def test_json_lines_match_the_schema_and_the_database(self):
        lines = {}
        for name, command in (("list", ["list", "--json", "--device", "QM310"]),
                              ("export", ["export", "--json", "--bench", "BENCH-1"]),
                              ("summary", ["summary", "--json", "--by", "bench"])):
            done = run(*command, "--log=" + self.log)
            self.assertEqual(done.returncode, 0, done.stderr)
            lines[name] = [json.loads(l) for l in done.stdout.decode().splitlines()]
            for value in lines[name]:
                VALIDATOR.validate(value)
        for name, column, value in (("list", "device", "QM310"), ("export", "bench", "BENCH-1")):
            ids = [r[0] for r in self.db.execute(
                "SELECT id FROM operations WHERE %s = ? ORDER BY started_utc" % column, (value,))]
            self.assertEqual([r["logId"] for r in lines[name]], ids)
        # The JSON names are the CSV heading's (serial is absent for a chip without one).
        self.assertEqual(set(lines["export"][0]) - {"schemaVersion"},
                         set(FIELDS + ["steps"]) - {"serial"})
        failed = [r for r in lines["list"] if r["failAddress"] is not None]
        self.assertEqual({r["failAddress"] for r in failed}, {"0100", "0101", "0102", "0103"})
        self.assertEqual(lines["export"][0]["steps"], [{"seq": 1, "step": "blank", "result": "pass"}])
        self.assertEqual([[g["group"], str(g["tested"]), str(g["passed"]), str(g["failed"]),
                           "%.1f%%" % g["yield"]] for g in lines["summary"][:-1]],
                         self.expected_rows("bench"))
        self.assertEqual((lines["summary"][-1]["group"], str(lines["summary"][-1]["tested"])),
                         (None, self.judged()))
        # log.conf's limit names the bench whose link faults per hour rise above it, 3 faults in
        # 119 hours against the other's 2; the exit status stays 0.
        os.makedirs(os.path.join(self.dir.name, "trimlex9"))
        with open(os.path.join(self.dir.name, "trimlex9", "log.conf"), "w") as f:
            f.write("line_faults_per_hour = 0.02\n")
        done = subprocess.run([binary(), "log", "summary", "--by", "bench", "--log=" + self.log],
                              env=dict(ENV, XDG_CONFIG_HOME=self.dir.name), capture_output=True,
                              timeout=60)
        self.assertEqual((done.returncode, re.findall("^bench .*", done.stdout.decode(), re.M)),
                         (0, ["bench BENCH-1: 0.025 line faults per hour, above the limit of 0.02"]))

    def test_filters_and_summary_through_the_program(self):
        expected = self.db.execute(
            "SELECT lot, count(*) FROM operations WHERE result = 'chip failed' AND"
            " started_utc >= '2026-12-22' GROUP BY lot ORDER BY lot").fetchall()
        for word in ("chip failed", "failed"):
            with self.subTest(result=word):
                done = run("summary", "--by", "lot", "--result", word, "--since", "2026-12-22",
                           "--log=" + self.log)
                self.assertEqual(done.returncode, 0, done.stderr)
                lines = done.stdout.decode().splitlines()
                self.assertEqual(lines[0], "Summary by lot")
                self.assertEqual([l.split()[:3] for l in lines[2:-1]],
                                 [[lot, str(n), "0"] for lot, n in expected])
        # The list shows the fail address in the form the JSON and the CSV have.
        done = run("list", "--result", "failed", "--lot", "LOT-0", "--file", "A.HEX",
                   "--log=" + self.log)
        self.assertEqual(done.returncode, 0, done.stderr)
        heading, *lines = done.stdout.decode().splitlines()
        self.assertEqual(heading.split()[-4:], ["RESULT", "ADDR", "SERIAL", "REASON"])
        self.assertTrue(lines)
        self.assertLessEqual({l[heading.index("ADDR"):].split()[0] for l in lines},
                             {"0100", "0101", "0102", "0103"})
        self.assertEqual(run("list", "--result", "fail", "--log=" + self.log).returncode, 2)

    def test_an_export_the_disk_cannot_take_fails_with_exit_3(self):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([binary(), "log", "export", "--csv", "--log=" + self.log],
                                  env=ENV, stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 3)
        self.assertIn(b"cannot write the standard output", done.stderr)

    def test_control_characters_of_a_field_never_reach_a_terminal_or_the_page_raw(self):
        hostile = "B\x1b[2J\x07\r1"
        self.db.execute("UPDATE operations SET bench = ?", (hostile,))
        self.db.commit()
        shown = "B\\x1B[2J\\x07\\x0D1"

        def on_terminal(*command):
            """What the command writes to a terminal as its standard output."""
            main, side = pty.openpty()
            with subprocess.Popen([binary(), "log", *command, "--log=" + self.log], env=ENV,
                                  stdout=side, stderr=subprocess.PIPE) as done:
                os.close(side)
                out = b""
                while True:
                    try:
                        chunk = os.read(main, 65536)
                    except OSError:  # the terminal's other side closed
                        break
                    if not chunk:
                        break
                    out += chunk
                errors = done.stderr.read()
                done.wait(timeout=60)
            os.close(main)
            self.assertEqual(done.returncode, 0, errors)
            # The terminal ends each line with CR LF, and a CSV line has its own CR before.
            return re.sub("\r*\n", "\n", out.decode())

        for command in (["list"], ["summary", "--by", "bench"], ["export", "--csv"]):
            with self.subTest(command=command[0]):
                out = on_terminal(*command)
                self.assertIn(shown, out)
                raw = re.search("[\x00-\x09\x0b-\x1f\x7f]", out)
                self.assertFalse(raw, out[max(0, raw.start() - 40):raw.end() + 40] if raw else "")
        page = os.path.join(self.dir.name, "page.html")
        self.assertEqual(run("report", "--html", page, "--log=" + self.log).returncode, 0)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(shown, text)
        self.assertFalse(re.search("[\x00-\x09\x0b-\x1f\x7f]", text))
        # A file gets the fields as the log holds them.
        exported = run("export", "--csv", "--log=" + self.log)
        rows = list(csv.DictReader(io.StringIO(exported.stdout.decode(), newline="")))
        self.assertEqual({r["bench"] for r in rows}, {hostile})

    def test_a_log_it_cannot_read_is_refused_with_exit_3_and_left_as_it_was(self):
        newer = os.path.join(self.dir.name, "newer.db")
        make_log(newer, version=len(migrations()) + 1)
        other = os.path.join(self.dir.name, "other.db")  # another program's, no table of ours
        with sqlite3.connect(other) as db:
            db.execute("CREATE TABLE customers (name TEXT)")
        missing = os.path.join(self.dir.name, "gone", "missing.db")
        page = os.path.join(self.dir.name, "page.html")
        before = {}
        for path in (newer, other):
            with open(path, "rb") as f:
                before[path] = f.read()
        for path, message in ((missing, "no production log at " + missing),
                              (other, other + " is not a production log"),
                              (newer, "has schema version %d, newer than" % (len(migrations()) + 1))):
            for command in (["list"], ["summary"], ["export", "--json"], ["report", "--html", page],
                            ["serials"]):
                done = run(*command, "--log=" + path)
                self.assertEqual(done.returncode, 3, command)
                self.assertIn(message, done.stderr.decode())
                # Asked for JSON, the ending has its one line; else nothing is written.
                ended = [json.loads(line) for line in done.stdout.decode().splitlines()]
                for e in ended:
                    VALIDATOR.validate(e)
                self.assertEqual([(e["command"], e["result"], e["exitCode"]) for e in ended],
                                 [("log export", "file", 3)] if "--json" in command else [])
        self.assertFalse(os.path.exists(os.path.dirname(missing)))
        self.assertFalse(os.path.exists(page))
        for path, bytes_before in before.items():
            with open(path, "rb") as f:
                self.assertEqual(f.read(), bytes_before, path)

if __name__ == "__main__":
    unittest.main()

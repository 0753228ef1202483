"""The live floor page of `log serve` in headless Chromium over the DevTools protocol: the tiles,
lots and failures in the DOM against a log of known contents (names with HTML's own characters
shown as text), a record and a status change written into the log showing on the page without a
reload, and a screenshot for the README. Then what the server refuses: writes, another site's
name, files of its own, a page without its access token, more live pages than it takes, and an
address beyond this PC without a token."""

import datetime
import json
import os
import re
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from browser import CHROMIUM, Browser
from tmux_session import binary

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
ENV = dict(os.environ, TZ="UTC0")
GANG = "<b>Gang & Co</b>"
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def migrations():
    with open(os.path.join(ROOT, "log", "schema.h")) as f:
        return re.findall(r'R"sql\((.*?)\)sql"', f.read(), re.S)


def utc(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


def add_chip(db, n, at, bench, slot, result, cause, job, lot, reason=""):
    db.execute(
        "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port,"
        " device_path, firmware, device, package, operation, file, checksum, sha256, result,"
        " fail_address, reason, version, job, job_sha256, cause, slot) VALUES (?, ?, 3000, ?,"
        " 'ann', ?, 'COM1', '/dev/ttyS0', '4.2', 'QM9X490', '40PIN', 'auto', 'A.HEX', '1A2B',"
        " 'ab', ?, ?, ?, '4.7', ?, ?, ?, ?)",
        ("id-%04d" % n, utc(at), bench, lot, result, 0x1F0 if result != "pass" else None,
         reason, job, job, cause, slot))


def make_log(path, now):
    """Today's chips dated a little ahead of now, so that they stay in this hour and day however
    long the test runs; older chips two days back. LOT-12 made 17 good chips of its 12; LOT-40 has
    10 of 40; B1 passed 8 of its 10 judged chips and had a link fault."""
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode = WAL")
    for n, sql in enumerate(migrations()):
        db.executescript(sql)
        db.execute("UPDATE schema_version SET version = ?", (n + 1,))
    ahead = now + 600
    n = 0
    for i in range(17):
        add_chip(db, n, now - 2 * 86400 + i, "B0", "", "pass", "", "job12", "LOT-12")
        n += 1
    for i in range(10):
        failed = i in (3, 7)
        add_chip(db, n, ahead + i, "B1", "", "chip failed" if failed else "pass",
                 "verify-mismatch" if failed else "", "job40", "LOT-40",
                 "VERIFY <&>" if failed else "")
        n += 1
    add_chip(db, n, ahead + 20, "B1", "", "link", "link-fault", "job40", "LOT-40",
             "PC COMMS ERROR")
    add_chip(db, n + 1, ahead + 30, GANG, "1", "socket", "empty-socket", "", "", "EMPTY SOCKET")
    # A reason whose bytes are no UTF-8 (a programmer's garbled reply).
    db.execute("UPDATE operations SET reason = CAST(X'534F434B4554FF' AS TEXT) WHERE id = ?",
               ("id-%04d" % (n + 1),))
    for job, lot, count in (("job12", "LOT-12", 12), ("job40", "LOT-40", 40)):
        db.execute("INSERT INTO lots VALUES (?, ?, ?, ?, '', 'B1', 'h', 0, 0, 0, 0, '')",
                   (job, job, lot, count))
    ms = int(now * 1000)
    for bench, slot, step, result in (("B1", "", "program", "pass"), (GANG, "1", "verify", "socket"),
                                      (GANG, "2", "waiting", "pass")):
        db.execute("INSERT INTO bench_status VALUES (?, ?, ?, ?, ?, 'LOT-40', 'job40', ?)",
                   (bench, slot, step, ms - 5000, result, ms))
    db.commit()
    return db


class Served:
    """`log serve` on a free port of the loopback interface, ended by a termination signal (or
    killed at the test's cleanup when the test did not get that far)."""

    def __init__(self, test, log, *options):
        self.process = subprocess.Popen(
            [binary(), "log", "serve", "--log=" + log, "--listen", "127.0.0.1:0", *options],
            env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        test.addCleanup(self.reap)
        line = self.process.stdout.readline().decode()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.process.kill()
            raise RuntimeError("no address: %r %r" % (line, self.process.stderr.read()))
        self.url = "http://127.0.0.1:%s" % found.group(1)

    def get(self, path, method="GET", headers=None):
        request = urllib.request.Request(self.url + path, method=method, headers=headers or {})
        try:
            with OPENER.open(request, timeout=10) as r:
                return r.status, r.read().decode(), r.headers
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode(), e.headers

    def end(self):
        self.process.send_signal(signal.SIGTERM)
        _, err = self.process.communicate(timeout=20)
        return self.process.returncode, err.decode()

    def reap(self):
        if self.process.returncode is None:
            self.process.kill()
            self.process.communicate(timeout=20)


TILES = """JSON.stringify([...document.querySelectorAll('.tile')].map(t => ({
  bench: t.dataset.bench, slot: t.dataset.slot, title: t.querySelector('h3').firstChild.textContent,
  marked: t.className,
  fields: Object.fromEntries([...t.querySelectorAll('[data-field]')].map(
      f => [f.dataset.field, f.textContent]))})))"""
ROWS = """JSON.stringify([...document.querySelectorAll('#%s tbody tr')].map(r =>
  Object.fromEntries([...r.querySelectorAll('[data-field]')].map(
      f => [f.dataset.field, f.textContent]))))"""


class FloorPage(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.log = os.path.join(self.dir.name, "production.db")
        self.now = time.time()
        self.db = make_log(self.log, self.now)
        self.addCleanup(self.db.close)

    @unittest.skipUnless(CHROMIUM, "needs chromium")
    def test_the_page_shows_the_floor_and_follows_the_log_without_a_reload(self):
        served = Served(self, self.log)
        browser = Browser(1280, 1000)
        try:
            browser.open(served.url + "/")
            self.assertTrue(browser.wait_for("document.body.dataset.updates >= 1"))
            tiles = {(t["bench"], t["slot"]): t for t in json.loads(browser.evaluate(TILES))}
            # B0 worked two days ago only: no tile.
            self.assertEqual(set(tiles), {("B1", ""), (GANG, "1"), (GANG, "2")})
            b1 = tiles[("B1", "")]["fields"]
            self.assertEqual(b1["step"], "program")
            self.assertEqual(b1["lastResult"], "pass")
            self.assertEqual(b1["chipsThisHour"], "11")
            self.assertEqual(b1["yieldToday"], "80.0 % (8 of 10)")
            self.assertEqual(b1["lineFaultsToday"].split(" ")[0], "1")
            gang = tiles[(GANG, "1")]
            # The bench's name is text: no element of it reached the page.
            self.assertEqual(gang["title"], GANG)
            self.assertEqual(browser.evaluate("document.querySelectorAll('.tile b').length"), 0)
            self.assertIn("failed", gang["marked"])
            self.assertEqual(gang["fields"]["yieldToday"], "\u2013 (0 of 0)")
            self.assertEqual(tiles[(GANG, "2")]["fields"]["chipsThisHour"], "0")

            lots = json.loads(browser.evaluate(ROWS % "lots"))
            self.assertEqual([(l["lot"], l["done"], l["count"]) for l in lots],
                             [("LOT-12", "17", "12"), ("LOT-40", "8", "40")])
            self.assertEqual(lots[0]["toFinish"], "over its count by 5")
            self.assertEqual(lots[1]["yield"], "80.0 %")
            self.assertEqual(lots[1]["toFinish"], "4 h 0 min")  # 32 to go at 8 an hour
            failures = json.loads(browser.evaluate(ROWS % "failures"))
            self.assertEqual([(f["bench"], f["cause"]) for f in failures][:4],
                             [(GANG, "empty-socket"), ("B1", "link-fault"),
                              ("B1", "verify-mismatch"), ("B1", "verify-mismatch")])
            self.assertEqual(failures[2]["reason"], "VERIFY <&>")
            self.assertEqual(failures[0]["reason"], "SOCKET\ufffd")

            # A chip's record and the bench's next step, as a chip command writes them.
            browser.evaluate("window.stillThisPage = true")
            add_chip(self.db, 9000, self.now + 700, "B1", "", "pass", "", "job40", "LOT-40")
            self.db.execute("UPDATE bench_status SET step = 'verify', updated_ms = updated_ms + 1"
                            " WHERE bench = 'B1'")
            self.db.commit()
            self.assertTrue(browser.wait_for(
                "[...document.querySelectorAll('.tile')].some(t => t.dataset.bench === 'B1' &&"
                " t.querySelector('[data-field=step]').textContent === 'verify' &&"
                " t.querySelector('[data-field=chipsThisHour]').textContent === '12')", 10))
            self.assertTrue(browser.evaluate("window.stillThisPage === true"))
            shot = os.environ.get("FLOOR_PAGE_SCREENSHOT",
                                  os.path.join(self.dir.name, "floor.png"))
            browser.screenshot(shot)
            with open(shot, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

            # A lot's row leads to its traveller, the page `log report --lot` writes.
            browser.evaluate("document.querySelector('#lots tbody tr a').click()")
            self.assertTrue(browser.wait_for(
                "location.pathname === '/lot' && document.body !== null &&"
                " document.body.textContent.includes('LOT-12') &&"
                " document.body.textContent.includes('Sign-off')", 10))
        finally:
            browser.close()
        code, err = served.end()
        self.assertEqual((code, err), (0, ""))

    def test_what_the_server_refuses(self):
        served = Served(self, self.log)
        try:
            status, _, headers = served.get("/")
            self.assertEqual(status, 200)
            self.assertIn("script-src 'self'", headers["Content-Security-Policy"])
            for path, method, headers, expected in (
                    ("/data.json", "POST", {}, 405), ("/", "DELETE", {}, 405),
                    ("/", "GET", {"Host": "floor.example:8080"}, 421),
                    ("/../production.db", "GET", {}, 404), ("/production.db", "GET", {}, 404),
                    ("/lot", "GET", {}, 404)):
                self.assertEqual(served.get(path, method, headers)[0], expected, (path, method))
        finally:
            self.assertEqual(served.end()[0], 0)

        # Beyond this PC only with a token, from a file of root's that others cannot read.
        done = subprocess.run([binary(), "log", "serve", "--log=" + self.log, "--listen",
                               "0.0.0.0:0"], env=ENV, capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"--token-file", done.stderr)
        if os.geteuid() != 0:
            return
        token = "tok-" + "7" * 28
        token_file = os.path.join(self.dir.name, "token")
        with open(token_file, "w") as f:
            f.write(token + "\n")
        os.chmod(token_file, 0o644)
        done = subprocess.run([binary(), "log", "serve", "--log=" + self.log, "--token-file",
                               token_file], env=ENV, capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"read or written by others", done.stderr)
        os.chmod(token_file, 0o600)
        served = Served(self, self.log, "--token-file", token_file, "--clients", "1")
        try:
            self.assertEqual(served.get("/data.json")[0], 401)
            self.assertEqual(served.get("/data.json", headers={"Authorization": "Bearer x"})[0],
                             401)
            status, body, _ = served.get("/data.json",
                                         headers={"Authorization": "Bearer " + token})
            self.assertEqual(status, 200)
            self.assertEqual(json.loads(body)["lots"][0]["lot"], "LOT-12")
            # The token in the address once becomes the page's cookie.
            request = urllib.request.Request(served.url + "/?token=" + token)
            no_redirect = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                                      NoRedirect())
            with self.assertRaises(urllib.error.HTTPError) as seen:
                no_redirect.open(request, timeout=10)
            self.assertEqual(seen.exception.code, 303)
            cookie = seen.exception.headers["Set-Cookie"]
            self.assertIn("HttpOnly", cookie)
            cookie = cookie.split(";")[0]
            self.assertEqual(served.get("/", headers={"Cookie": cookie})[0], 200)
            # One live page at most: the second is told to come back later.
            first = OPENER.open(urllib.request.Request(served.url + "/events",
                                                       headers={"Cookie": cookie}), timeout=10)
            self.assertTrue(first.readline().startswith(b"retry:"))
            self.assertEqual(served.get("/events", headers={"Cookie": cookie})[0], 503)
            first.close()
        finally:
            self.assertEqual(served.end()[0], 0)


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


if __name__ == "__main__":
    unittest.main()

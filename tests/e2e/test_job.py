"""Production jobs through the real binary: a job written by `job new` and read by `job check`,
the exit status of a broken job, a lot run against trimlex8-sim that stops at its count with its
tally, an image changed between two chips, and the options a run of a job refuses. Every JSON
line is checked against the schema in docs/."""

import hashlib
import os
import signal
import sqlite3
import subprocess
import tempfile
import unittest

from rig import IMAGE, NO_DEVICE, BatchRun, json_lines, lines_until, prepare
from test_batch import TIMEOUT_S
from test_log_report import migrations
from tmux_session import binary


class Jobs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        prepare(self.dir.name)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def environment(self):
        """The program's environment: the production log in the test's folder."""
        return dict(os.environ, XDG_DATA_HOME=self.dir.name)

    def trimlex9(self, *arguments):
        """A command that needs no programmer (none is on either port)."""
        return subprocess.run([binary(), "--com1=" + NO_DEVICE, "--com2=" + NO_DEVICE, *arguments],
                              cwd=self.dir.name, env=self.environment(), capture_output=True,
                              timeout=TIMEOUT_S)

    def bench(self, *arguments, **run):
        """A command against a simulator of its own, started."""
        return BatchRun(self.dir.name, *arguments, env=self.environment(), test=self, **run)

    def new_job(self, device, count, *options):
        # The programmer's VERIFY of the defined locations: a read-back of the whole ROM of the
        # 32 KB part takes 77 s a chip, and these lots are about their places and tallies.
        done = self.trimlex9("job", "new", "LOT.toml", "A.HEX", "--device", device, "--config",
                             "FAST.CFG", "--verify=programmer", "--count", str(count), "--lot",
                             "L1", *options)
        self.assertEqual(done.returncode, 0, done.stderr.decode())

    def test_new_then_check_and_the_exit_status_of_a_broken_job(self):
        self.new_job("QM310", 3, "--name", "Door controller")
        with open(self.path("LOT.toml")) as f:
            sound = f.read()
        self.assertIn('verify = "defined"', sound)  # the settings' verify, as FAST.CFG has it
        self.assertIn('verify_by = "programmer"', sound)  # as --verify names it
        again = self.trimlex9("job", "new", "LOT.toml", "A.HEX", "--device", "QM310", "--count",
                              "3")
        self.assertEqual(again.returncode, 3, "an existing job is not overwritten")
        cases = (
            ("sound", sound, None, 0, "LOT.toml: lot L1 of 3 QM310 from A.HEX: sound"),
            ("unknown key", sound.replace("count = 3\n", "count = 3\nspeed = 1\n"), None, 2,
             "LOT.toml:6: speed: unknown key"),
            ("wrong type", sound.replace("count = 3", "count = true"), None, 2,
             "LOT.toml:5: count: an integer expected, not true or false"),
            ("changed image", sound, IMAGE.replace("0102", "0202", 1), 3,
             "LOT.toml:14: image.sha256: A.HEX differs from it"),
        )
        for what, job, image, code, message in cases:
            with self.subTest(what):
                self.write("LOT.toml", job)
                self.write("A.HEX", image or IMAGE)
                done = self.trimlex9("job", "check", "LOT.toml")
                self.assertEqual(done.returncode, code, done.stderr.decode())
                said = (done.stdout if code == 0 else done.stderr).decode()
                self.assertTrue(said.startswith(message), said)
                self.assertEqual(len(said.splitlines()), 1, said)

    def test_a_lot_stops_at_its_count_with_its_tally(self):
        # The chip of the first pass stays in the simulator's socket: the next ones fail their
        # blank check, and each counts as a failed chip of the lot.
        self.new_job("QM310", 3)
        done = self.bench("auto", "--job", "LOT.toml", "--repeat", "--json", stdin=b"\n" * 6).wait()
        self.assertEqual(done.code, 1, done.stderr)
        records = json_lines(done.stdout)
        self.assertEqual([(r["result"], r["tally"]) for r in records],
                         [("pass", {"passed": 1, "failed": 0, "left": 2}),
                          ("FAIL", {"passed": 1, "failed": 1, "left": 1}),
                          ("FAIL", {"passed": 1, "failed": 2, "left": 0})])
        self.assertEqual({(r["job"], r["lot"], r["device"]) for r in records},
                         {("A", "L1", "QM310")})
        self.assertIn("Lot L1 is complete: passed 1, failed 2, left 0", done.stderr)
        self.assertEqual(done.stderr.count("Next chip:"), 2)
        # The progress line.
        self.assertIn("program 100%  (passed 0, failed 0, left 3)", done.stderr)

    def test_a_changed_image_stops_the_lot_before_the_next_chip(self):
        self.new_job("QM9X400", 5)
        run = self.bench("auto", "--job", "LOT.toml", "--repeat", "--json", "--quiet", stdin=None)
        run.lines.append(run.process.stdout.readline())
        self.write("A.HEX", IMAGE.replace("0102", "0202", 1))
        run.enter()
        self.assertEqual(run.wait().code, 3, run.stderr)
        passed, stopped = json_lines(run.stdout)
        self.assertEqual(passed["tally"], {"passed": 1, "failed": 0, "left": 4})
        self.assertEqual((stopped["reason"], stopped["tally"]),
                         ("A.HEX changed: its SHA-256 is not the job's",
                          {"passed": 1, "failed": 0, "left": 4}))

    def test_a_run_of_a_job_refuses_what_would_change_it(self):
        self.new_job("QM310", 3)
        cases = (
            ("auto", "--device", "QM330"),
            ("auto", "--config", "FAST.CFG"),
            ("auto", "--secure"),
            ("auto", "A.HEX"),
            ("program", "--no-verify"),
            ("program", "--table", "T.ENC"),
            ("auto", "--lot", "L2"),
            ("auto", "--no-log"),
        )
        for command, *change in cases:
            with self.subTest(command=command, change=change):
                done = self.trimlex9(command, "--job", "LOT.toml", *change)
                self.assertEqual(done.returncode, 2, done.stderr.decode())
                self.assertIn("is not for a run of a job: LOT.toml fixes it", done.stderr.decode())
        # The host options' log settings may not take the lot away from its log either.
        for host in (("--no-log",), ("--lot=L2",)):
            done = subprocess.run([binary(), "--com1=" + NO_DEVICE, *host, "auto", "--job",
                                   "LOT.toml"], cwd=self.dir.name, env=self.environment(),
                                  capture_output=True, timeout=TIMEOUT_S)
            self.assertEqual(done.returncode, 2, done.stderr.decode())
        self.write("LOT.toml", "name = 1\n")
        self.assertEqual(self.trimlex9("auto", "--job", "LOT.toml").returncode, 2)

    def test_program_with_a_job_counts_its_chip(self):
        self.new_job("QM9X400", 2)
        done = self.bench("program", "--job", "LOT.toml", "--json", "--quiet").wait()
        self.assertEqual(done.code, 0, done.stderr)
        [record] = json_lines(done.stdout)
        self.assertEqual(record["tally"], {"passed": 1, "failed": 0, "left": 1})
        # Its place in the lot is kept: the chip counted.
        with sqlite3.connect(self.path("trimlex9/production.db")) as db:
            self.assertEqual(db.execute("SELECT sum(places), sum(done), sum(at_work) FROM lots")
                             .fetchone(), (1, 1, 0))

    def log_with(self, rows):
        """The production log where the program looks for it, holding one auto record per
        (result, reason, the job file's SHA-256)."""
        os.makedirs(self.path("trimlex9"), exist_ok=True)
        if os.path.exists(self.path("trimlex9/production.db")):
            os.remove(self.path("trimlex9/production.db"))
        db = sqlite3.connect(self.path("trimlex9/production.db"))
        for n, sql in enumerate(migrations()):
            db.executescript(sql)
            db.execute("UPDATE schema_version SET version = ?", (n + 1,))
        for i, (result, reason, job_sha256) in enumerate(rows):
            db.execute(
                "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port,"
                " device_path, firmware, device, package, operation, file, checksum, sha256,"
                " result, reason, version, job, job_sha256) VALUES (?, ?, 900, 'B1', 'ann', 'L1',"
                " 'COM1', '/dev/ttyS0', 'Rev 6.3', 'QM9X400', '40PIN', 'auto', 'A.HEX', '$D230',"
                " '', ?, ?, '4.7', 'A', ?)",
                ("id-%d" % i, "2026-12-24T06:%02d:00.000Z" % i, result, reason, job_sha256))
        db.commit()
        db.close()

    def test_a_lot_goes_on_from_the_chips_its_log_holds(self):
        self.new_job("QM9X400", 4)
        with open(self.path("LOT.toml"), "rb") as f:
            job = hashlib.sha256(f.read()).hexdigest()
        # An empty socket found no chip of the lot, and another job's record is not this lot's.
        self.log_with([("pass", "", job), ("chip failed", "FAIL", job),
                       ("socket", "EMPTY SOCKET", job), ("pass", "", "0" * 64), ("pass", "", job)])
        done = self.bench("auto", "--job", "LOT.toml", "--repeat", "--json", "--quiet",
                          stdin=b"\n" * 3).wait()
        self.assertEqual(done.code, 0, done.stderr)
        [record] = json_lines(done.stdout)
        self.assertEqual(record["tally"], {"passed": 3, "failed": 1, "left": 0})
        # A complete lot does no chip work: no programmer is needed to be told so.
        self.log_with([("pass", "", job)] * 3 + [("socket", "FAULTY DEVICE", job)])
        again = self.trimlex9("auto", "--job", "LOT.toml", "--repeat", "--json")
        self.assertEqual(again.returncode, 0, again.stderr.decode())
        self.assertIn("lot L1 is complete: passed 3, failed 1, left 0", again.stderr.decode())
        # With --json the ending has its line all the same.
        [complete] = json_lines(again.stdout)
        self.assertEqual((complete["result"], complete["lot"], complete["tally"]),
                         ("complete", "L1", {"passed": 3, "failed": 1, "left": 0}))

    def test_a_lot_interrupted_goes_on_with_the_same_command(self):
        self.new_job("QM9X400", 2)
        command = ("auto", "--job", "LOT.toml", "--repeat", "--json")
        run = self.bench(*command, stdin=None)
        # The first chip passes; the second is interrupted while it is verified.
        self.read_stderr_until(run, b"Next chip:")
        run.enter()
        self.read_stderr_until(run, b"program 100%")
        run.process.send_signal(signal.SIGINT)
        self.assertEqual(run.wait().code, 130)
        self.assertEqual([(r["result"], r["tally"]) for r in json_lines(run.stdout)],
                         [("pass", {"passed": 1, "failed": 0, "left": 1}),
                          ("interrupted", {"passed": 1, "failed": 0, "left": 1})])
        again = self.bench(*command, sim=run.sim, stdin=b"\n" * 3).wait()
        self.assertEqual(again.code, 0, again.stderr)
        self.assertEqual([r["tally"] for r in json_lines(again.stdout)],
                         [{"passed": 2, "failed": 0, "left": 0}])
        self.assertIn("Lot L1 is complete: passed 2, failed 0, left 0", again.stderr)
        with open(self.path("LOT.toml"), "rb") as f:
            job = hashlib.sha256(f.read()).hexdigest()
        db = sqlite3.connect(self.path("trimlex9/production.db"))
        self.addCleanup(db.close)
        self.assertEqual(db.execute("SELECT result, lot, job, job_sha256 FROM operations"
                                    " ORDER BY started_utc").fetchall(),
                         [(result, "L1", "A", job)
                          for result in ("pass", "interrupted", "pass")])

    def read_stderr_until(self, run, word):
        said = lines_until(run.process.stderr, lambda line: word in line)
        self.assertTrue(said and word in said[-1], b"".join(said))


if __name__ == "__main__":
    unittest.main()

"""The production log through the real binary against trimlex8-sim: the record of each kind of
batch chip operation and of a full-screen one, the faults of a log that cannot be written, and
eight benches writing one log at once. Every run names its log with --log in a folder of the
test; the rest of the runs keep theirs in the test run's folder (tmux_session sets it)."""

import os
import shutil
import signal
import sqlite3
import tempfile
import time
import unittest

from rig import BatchRun, Session, prepare

COLUMNS = ("id, started_utc, duration_ms, bench, operator, lot, port, device_path, firmware, "
           "device, package, operation, file, checksum, sha256, result, fail_address, reason, "
           "version")


def rows(db, sql, *parameters):
    with sqlite3.connect(db) as connection:
        connection.row_factory = sqlite3.Row
        return [dict(r) for r in connection.execute(sql, parameters)]


def steps_of(db, record_id):
    return [(r["step"], r["result"]) for r in
            rows(db, "SELECT step, result FROM steps WHERE operation_id = ? ORDER BY seq",
                 record_id)]


def open_files(pid):
    """The paths of the files the process has open now."""
    paths = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            paths.add(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:  # closed meanwhile
            pass
    return paths


def holds_open(pid, path, looks=5):
    """True when the process has `path` open at each of `looks` looks 10 ms apart."""
    for _ in range(looks):
        if path not in open_files(pid):
            return False
        time.sleep(0.01)
    return True


class ProductionLog(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="trimlex-log-")
        self.addCleanup(shutil.rmtree, self.dir)
        os.chmod(self.dir, 0o755)  # the unprivileged run reads its files here
        prepare(self.dir)
        self.db = self.path("log", "production.db")

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def start(self, command, *options, log=None, bench="bench 1", **run):
        log_options = ("--log=" + (log or self.db), "--bench", bench, "--operator", "ann",
                       "--lot", "L-7")
        return BatchRun(self.dir, command, "--config", "FAST.CFG", "--json", "--quiet",
                        *log_options, *options, **run)

    def test_each_batch_operation_has_its_record(self):
        cases = [
            ("blank", ("--device", "QM310"), "blank", "", False, [], {}),
            ("erase", ("--device", "QM9X400"), "erase", "", False, [], {}),
            ("program", ("--device", "QM310", "A.HEX"), "program", "A.HEX", True, [], {}),
            ("verify", ("--device", "QM310", "A.HEX"), "verify", "A.HEX", True, [],
             {"result": "chip failed", "reason": "FAIL", "fail_address": 0}),
            ("read", ("--device", "QM310", "OUT.HEX"), "read", "OUT.HEX", False, [], {}),
            ("secure", ("--device", "QM310", "--package", "44PIN"), "security", "", False, [],
             {"package": "44PIN"}),
            ("encrypt", ("--device", "QM310", "T.ENC"), "encryption", "T.ENC", False, [], {}),
        ]
        unlogged = self.path("unlogged.db")
        # --no-log, as a batch option or a host option, and the info command write nothing.
        quiet = [BatchRun(self.dir, "blank", "--device", "QM310", "--no-log", "--log=" + unlogged),
                 BatchRun(self.dir, "--no-log", "blank", "--device", "QM310", "--log=" + unlogged),
                 BatchRun(self.dir, "info", "--device", "QM310", "--log=" + unlogged)]
        runs = [self.start(command, *options) for command, options, *_ in cases]
        for run in quiet:
            self.assertEqual(run.wait().code, 0, run.stderr)
        self.assertFalse(os.path.exists(unlogged))
        for (command, _, operation, file, checksum, passes, expected), run in zip(cases, runs):
            with self.subTest(command):
                run.wait()
                self.assert_records(run, operation, file, checksum, passes, expected)
                self.assertEqual(run.code, 1 if command == "verify" else 0)
        self.assertEqual(rows(self.db, "SELECT count(*) AS n FROM operations")[0]["n"], 7)
        self.assertEqual(rows(self.db, "PRAGMA journal_mode")[0]["journal_mode"], "wal")

    def assert_records(self, run, operation, file, checksum, passes, expected):
        """Each JSON record of the run has its row with the same fields, and its steps."""
        self.assertEqual(len(run.records), max(1, len(passes)), run.stderr)
        for n, record in enumerate(run.records):
            self.assertEqual(record["log"], "written")
            [row] = rows(self.db, "SELECT %s FROM operations WHERE id = ?" % COLUMNS,
                         record["logId"])
            want = {"bench": "bench 1", "operator": "ann", "lot": "L-7", "port": "COM1",
                    "device_path": record["devicePath"], "firmware": "Rev 6.3",
                    "device": record["device"], "package": "40PIN",
                    "operation": operation, "file": file,
                    "checksum": record.get("checksum", ""),
                    "sha256": record.get("sha256", ""), "result": "pass",
                    "fail_address": None, "reason": "", "version": record["version"],
                    "duration_ms": record["durationMs"]}
            want.update(expected)
            if passes and passes[n] != passes[0]:
                want.update(result="chip failed", reason="FAIL", fail_address=0)
            self.assertEqual({k: row[k] for k in want}, want)
            self.assertRegex(row["started_utc"],
                             r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
            self.assertEqual(row["started_utc"][:19] + "Z", record["start"])
            self.assertEqual(bool(row["checksum"]), checksum or operation == "read")
            self.assertEqual(steps_of(self.db, record["logId"]),
                             passes[n] if passes else [])

    def test_a_log_that_cannot_be_written_never_changes_the_chip_work(self):
        """Each fault with a chip that passes (exit 6) and one with a chip that fails (its own
        exit status); the spooled records are taken in by the next run that can write."""
        def directory(db):
            os.makedirs(db)

        def not_a_database(db):
            with open(db, "wb") as f:
                f.write(b"not a database at all " * 400)

        lockers = []

        def locked(db):
            connection = sqlite3.connect(db, isolation_level=None)
            # The write lock on an empty database: once it ends, the log's tables may go in (a
            # table of the locker's own would make it another program's database).
            connection.execute("PRAGMA journal_mode = WAL")
            # An empty database holds its write lock as well: a log being written by another.
            connection.execute("BEGIN EXCLUSIVE")
            lockers.append(connection)

        unprivileged = (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
                        if os.geteuid() == 0 else [])
        # The disk fills up: no file of the log may grow past 16 KB.
        full_disk = ["prlimit", "--fsize=16384"]
        cases = [
            ("a directory in its place", directory, (), [], "spooled", 6),
            ("no database", not_a_database, (), [], "spooled", 6),
            ("locked", locked, (), [], "spooled", 6),
            ("the disk is full", None, (), full_disk, "spooled", 6),
            ("a read-only folder", None, (), unprivileged, "lost", 6),
            ("no database, the chip fails", not_a_database, ("--empty-socket",), [],
             "spooled", 5),
        ]
        # Without the tool a case needs (util-linux has both), that case alone is left out.
        for what, _, _, prefix, _, _ in list(cases):
            if prefix and shutil.which(prefix[0]) is None:
                cases.remove(next(c for c in cases if c[0] == what))
                with self.subTest(what):
                    self.skipTest("no %s here" % prefix[0])
        runs = []
        for n, (what, make, sim_options, prefix, kept, code) in enumerate(cases):
            folder = self.path("case%d" % n)
            os.makedirs(folder)
            os.chmod(folder, 0o755)
            db = os.path.join(folder, "production.db")
            if make:
                make(db)
            if not unprivileged and what == "a read-only folder":
                os.chmod(folder, 0o555)
            runs.append((db, self.start("blank", "--device", "QM310", log=db,
                                        sim_options=sim_options, prefix=prefix,
                                        sim_prefix=unprivileged if prefix is unprivileged
                                        else ())))
        for (what, _, _, _, kept, code), (db, run) in zip(cases, runs):
            with self.subTest(what):
                run.wait()
                self.assertEqual(run.code, code, run.stderr)
                [record] = run.records
                self.assertEqual(record["log"], kept)
                self.assertIn("trimlex9: production log %s not written (" % db, run.stderr)
                self.assertIn(record["logError"], run.stderr)
                self.assertEqual(record["exitCode"], code if code != 6 else 0)
                if kept == "spooled":
                    self.assertTrue(record["logError"].endswith(
                        "the record is kept in %s.spool" % db))
                else:
                    self.assertTrue(record["logError"].endswith(
                        "record %s is lost" % record["logId"]))
        for connection in lockers:
            connection.rollback()
            connection.close()
        # Mended: a directory or a file that is no database goes, the lock and the limit end.
        again = []
        for (what, _, _, _, kept, _), (db, first) in zip(cases, runs):
            if kept != "spooled":
                continue
            if os.path.isdir(db):
                os.rmdir(db)
            elif what.startswith("no database"):
                os.remove(db)
            again.append((db, first, self.start("blank", "--device", "QM310", log=db)))
        for db, first, run in again:
            with self.subTest(db):
                run.wait()
                self.assertEqual(run.code, 0, run.stderr)
                ids = {r["id"] for r in rows(db, "SELECT id FROM operations")}
                self.assertEqual(ids, {first.records[0]["logId"], run.records[0]["logId"]})
                self.assertEqual(os.path.getsize(db + ".spool"), 0)

    def test_a_link_or_fifo_at_a_log_file_is_refused_and_what_it_names_is_kept(self):
        """A run against a sound log, then a link at its spool to a file that is not the log's:
        the file stays as it was, with a log that can be written and one that cannot; a FIFO
        there is refused at once; a connection string that holds a password makes no file; a
        SIGTERM while a locked log is waited for ends the run with 143."""
        victim = self.path("victim.txt")
        with open(victim, "w") as f:
            f.write("root:x:0:0:root:/root:/bin/bash\n")
        sound, broken, fifo = self.path("p.db"), self.path("p2.db"), self.path("p3.db")
        # Beside them, a log that another program holds locked: that run waits for it after its
        # chip work, and a SIGTERM then still ends the run as a signal does.
        locked = self.path("p4.db")
        locker = sqlite3.connect(locked, isolation_level=None)
        locker.execute("PRAGMA journal_mode = WAL")
        locker.execute("BEGIN EXCLUSIVE")
        waits = self.start("blank", "--device", "QM310", log=locked)
        secret = BatchRun(self.dir, "blank", "--device", "QM310", "--json",
                          "--log=host=/tmp/sock password=s3cret")
        first = self.start("blank", "--device", "QM310", log=sound).wait()
        self.assertEqual(first.code, 0, first.stderr)
        os.symlink(victim, sound + ".spool")
        os.mkdir(broken)
        os.symlink(victim, broken + ".spool")
        os.mkdir(fifo)
        os.mkfifo(fifo + ".spool")
        runs = [self.start("blank", "--device", "QM310", log=db) for db in (sound, broken, fifo)]
        # The record's write holds the log open while it waits; the bench's status row only looks
        # at the log for a moment at each step, which is not the wait.
        while waits.process.poll() is None and not holds_open(waits.process.pid, locked):
            time.sleep(0.01)
        waits.process.send_signal(signal.SIGTERM)
        locker.rollback()  # the record then goes in
        locker.close()
        waits.wait()
        secret.wait()
        # The sound log takes the record past the link, which is said; the others lose it.
        for db, run in zip((sound, broken, fifo), runs):
            with self.subTest(db):
                run.wait()
                self.assertEqual(run.code, 0 if db == sound else 6, run.stderr)
                [record] = run.records
                self.assertEqual(record["log"], "written" if db == sound else "lost")
                reason = "a symbolic link" if db != fifo else "not a regular file"
                said = record["logWarning" if db == sound else "logError"]
                self.assertIn("%s.spool: %s" % (db, reason), said)
                self.assertIn(said, run.stderr)
        with open(victim) as f:
            self.assertEqual(f.read(), "root:x:0:0:root:/root:/bin/bash\n")
        self.assertTrue(os.path.islink(sound + ".spool"))
        self.assertEqual(len(rows(sound, "SELECT id FROM operations")), 2)
        self.assertEqual(waits.code, 143, waits.stderr)
        self.assertEqual((waits.records[0]["result"], waits.records[0]["log"]), ("pass", "written"))
        self.assertEqual(secret.code, 2, secret.stderr)
        self.assertIn("holds a password", secret.stderr)
        self.assertEqual([n for n in os.listdir(self.dir) if "s3cret" in n], [])

    def test_eight_benches_write_one_log_at_once(self):
        """Eight runs of the automatic sequence, five chips each: the first passes, the others
        fail their blank check (the simulator keeps the chip that was programmed)."""
        passes = 5
        runs = [self.start("auto", "--device", "QM310", "--repeat", "A.HEX", bench="bench %d" % n,
                           stdin=b"\n" * (passes - 1)) for n in range(8)]
        steps = ([[("blank", "pass"), ("program", "pass"), ("verify", "pass")]]
                 + [[("blank", "fail")]] * (passes - 1))
        for n, run in enumerate(runs):
            run.wait()
            self.assert_records(run, "auto", "A.HEX", True, steps, {"bench": "bench %d" % n})
        ids = [r["logId"] for run in runs for r in run.records]
        found = rows(self.db, "SELECT id, bench FROM operations")
        self.assertEqual(sorted(r["id"] for r in found), sorted(ids))
        self.assertEqual(len(set(ids)), 8 * passes)
        per_bench = rows(self.db, "SELECT bench, count(*) AS n FROM operations GROUP BY bench")
        self.assertEqual({r["bench"]: r["n"] for r in per_bench},
                         {"bench %d" % n: passes for n in range(8)})


class FullScreen(Session):
    def test_the_full_screen_spools_a_record_the_log_misses_and_names_it_at_the_end(self):
        """F1 with a folder in the log's place: the screen goes on as ever, the program names
        the record after its screen is closed, and the next run that can write takes it in."""
        prepare(self.dir.name)
        db = self.path("p.db")
        os.mkdir(db)
        s = self.start("/COM1", "QM310", "40PIN", "A.HEX", "--log=" + db, "--bench=B2",
                       "--operator", "cy", "--lot=L9")
        self.wait_ready(s)
        s.press_until("F1", "Blank Checking Device")
        self.wait_lamps(s, "COMPLETE")
        self.quit(s)
        s.wait_for("trimlex9: 1 record(s) not written to the production log %s (" % db)
        s.wait_for("kept in %s.spool" % db)
        os.rmdir(db)
        self.sim.stop()
        batch = BatchRun(self.dir.name, "blank", "--device", "QM310", "--log=" + db).wait()
        self.assertEqual(batch.code, 0, batch.stderr)
        row = rows(db, "SELECT %s FROM operations WHERE bench = 'B2'" % COLUMNS)[0]
        self.assertEqual({k: row[k] for k in ("bench", "operator", "lot", "port", "device_path",
                                              "device", "package", "operation", "result")},
                         {"bench": "B2", "operator": "cy", "lot": "L9", "port": "COM1",
                          "device_path": self.sim.path, "device": "QM310", "package": "40PIN",
                          "operation": "blank", "result": "pass"})
        self.assertEqual(rows(db, "SELECT count(*) AS n FROM operations")[0]["n"], 2)


if __name__ == "__main__":
    unittest.main()

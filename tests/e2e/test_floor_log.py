"""The floor log's sender against a real PostgreSQL server of the tests' own (pg_server.py): the
records of a bench's local log arrive once each, in order per bench, across a server stopped and
started again and a server that is down when sending starts; a wrong password, a refused
connection and a newer schema on the server are one line each while writing goes on; a URI with
a password is refused; the server's whole log copies into a log file for the reports. The sender runs in floor_probe, which writes the local log as a bench does
and prints, as JSON lines, what the sender said and what its calls cost the writer."""

import json
import os
import shutil
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

from pg_server import ThrowawayPostgres, server_bin
from tmux_session import binary

TIMEOUT_S = 60


def probe_binary():
    return os.environ.get("FLOOR_PROBE") or os.path.join(
        os.path.dirname(os.environ.get("TRIMLEX9_BINARY", "build/debug/trimlex9")), "floor_probe")


def have_server():
    try:
        server_bin()
        return True
    except RuntimeError:
        return False


@unittest.skipUnless(have_server(), "needs Debian's postgresql package")
class FloorLog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pg = ThrowawayPostgres()
        try:
            cls.pg.start()
        except BaseException:
            cls.pg.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.pg.cleanup()

    def setUp(self):
        if not self.pg.running:
            self.pg.start()
        self.dir = tempfile.mkdtemp(prefix="trimlex-floor-")
        self.log = os.path.join(self.dir, "production.db")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def probe(self, *options, uri=None, env=None, bench=None):
        """Runs floor_probe on this test's local log; its notices and its closing figures."""
        command = [probe_binary(), self.log, uri or self.pg.uri(), *options]
        if bench:
            command += ["--bench", bench]
        done = subprocess.run(command, env=env or self.pg.client_env(), capture_output=True,
                              text=True, timeout=TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [json.loads(line) for line in done.stdout.splitlines()]
        return [l["notice"] for l in lines if "notice" in l], lines[-1]

    def on_server(self, bench_prefix):
        """(bench, id, transaction) of the server's records of these benches, by start time."""
        return self.pg.admin_sql(
            "SELECT bench, id, xmin::text::bigint FROM operations WHERE bench LIKE '%s%%' "
            "ORDER BY bench, started_utc" % bench_prefix, "trimlex")

    def assert_once_in_order(self, bench_prefix, benches, per_bench):
        rows = self.on_server(bench_prefix)
        self.assertEqual(len(rows), benches * per_bench)
        self.assertEqual(len({r[1] for r in rows}), len(rows), "a record stored twice")
        for bench in {r[0] for r in rows}:
            mine = [int(r[2]) for r in rows if r[0] == bench]
            self.assertEqual(len(mine), per_bench, bench)
            # A later record of a bench never went in with an earlier transaction.
            self.assertEqual(mine, sorted(mine), bench)
        steps = self.pg.admin_sql(
            "SELECT count(*) FROM steps s JOIN operations o ON o.id = s.operation_id "
            "WHERE o.bench LIKE '%s%%'" % bench_prefix, "trimlex")
        self.assertEqual(int(steps[0][0]), 2 * benches * per_bench)

    def test_eight_benches_on_one_log_arrive_once_each(self):
        results = [None] * 8

        def bench(i):
            results[i] = self.probe("--write", "5", "--every", "20", "--drain", "20",
                                    bench="eight-%d" % i)

        threads = [threading.Thread(target=bench, args=(i,)) for i in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for notices, end in results:
            self.assertEqual(notices, [])
            self.assertEqual((end["waiting"], end["problem"]), (0, ""))
        self.assert_once_in_order("eight-", 8, 5)
        # Sending again finds nothing to send.
        notices, end = self.probe("--drain", "5")
        self.assertEqual((end["waiting"], end["sent"]), (0, 0))

    def test_a_server_stopped_and_started_again_gets_every_record_once(self):
        def away():
            time.sleep(0.6)
            self.pg.stop()
            time.sleep(2.0)
            self.pg.start()

        outage = threading.Thread(target=away)
        outage.start()
        notices, end = self.probe("--write", "50", "--every", "60", "--drain", "20",
                                  bench="outage")
        outage.join()
        self.assertEqual((end["waiting"], end["problem"]), (0, ""))
        self.assertEqual(len(notices), 2, notices)
        self.assertIn("does not take records", notices[0])
        self.assertEqual(notices[1], "the log server takes records again")
        # No write waited for the server: its calls take far less than one connection attempt.
        self.assertLess(end["call_ms_max"], 500)
        self.assert_once_in_order("outage", 1, 50)

    def test_a_bench_started_while_the_server_is_down_catches_up(self):
        self.pg.stop()
        notices, end = self.probe("--write", "30", "--drain", "1", bench="late")
        self.assertEqual(end["waiting"], 30)
        self.assertEqual(len(notices), 1, notices)
        # The count is the one the first attempt met, which may come before the last write.
        self.assertRegex(notices[0], r"\d+ records? waits? in the local log and go to the server "
                                     r"when it answers$")
        self.pg.start()
        notices, end = self.probe("--drain", "20")
        self.assertEqual((end["waiting"], end["sent"]), (0, 30))
        self.assert_once_in_order("late", 1, 30)

    def test_a_server_that_does_not_take_records_is_one_line_and_writing_goes_on(self):
        newer = "trimlex_newer"
        self.pg.admin_sql("DROP DATABASE IF EXISTS %s" % newer)
        self.pg.admin_sql("CREATE DATABASE %s OWNER bench" % newer)
        self.pg.admin_sql("CREATE TABLE schema_version (version INTEGER NOT NULL); "
                          "INSERT INTO schema_version VALUES (99); "
                          "ALTER TABLE schema_version OWNER TO bench", newer)
        cases = [
            ("wrong password", self.pg.uri(), self.pg.client_env("not-the-password"),
             "password authentication failed"),
            ("no server there", self.pg.uri().replace(self.pg.socket, self.dir),
             self.pg.client_env(), "failed"),
            ("newer schema", self.pg.uri().replace("/trimlex?", "/%s?" % newer),
             self.pg.client_env(), "schema version 99, newer than this program's"),
        ]
        for name, uri, env, words in cases:
            with self.subTest(name):
                # Two seconds of retries, and still one line.
                notices, end = self.probe("--write", "3", "--drain", "2", uri=uri, env=env,
                                          bench="refused-" + name)
                self.assertEqual(len(notices), 1, notices)
                self.assertIn(words, notices[0])
                self.assertNotIn("\n", notices[0])
                self.assertEqual(end["waiting"], 3)
                self.assertLess(end["call_ms_max"], 500)
                self.assertLess(end["stop_ms"], 1500)
                os.unlink(self.log)

    def test_the_whole_floor_log_copies_into_a_log_file_for_the_reports(self):
        self.probe("--write", "7", "--drain", "20", bench="copied")
        self.pg.admin_sql("UPDATE operations SET fail_address = 4660, result = 'chip failed' "
                          "WHERE id = (SELECT min(id) FROM operations WHERE bench = 'copied')",
                          "trimlex")
        copy = os.path.join(self.dir, "floor.db")
        done = subprocess.run([probe_binary(), copy, self.pg.uri(), "--copy"],
                              env=self.pg.client_env(), capture_output=True, text=True,
                              timeout=TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        server = self.pg.admin_sql(
            "SELECT (SELECT count(*) FROM operations), (SELECT count(*) FROM steps), "
            "(SELECT string_agg(id || ':' || coalesce(fail_address::text, '-'), ',' ORDER BY id) "
            "FROM operations)", "trimlex")[0]
        with sqlite3.connect(copy) as db:
            local = db.execute(
                "SELECT (SELECT count(*) FROM operations), (SELECT count(*) FROM steps), "
                "(SELECT group_concat(id || ':' || coalesce(fail_address, '-'), ',') FROM "
                "(SELECT id, fail_address FROM operations ORDER BY id))").fetchone()
        self.assertEqual([str(v) for v in local], server)
        self.assertIn(":4660", server[2])
        # The reports of the real program read the server the same way.
        summary = subprocess.run([binary(), "log", "summary", "--by", "bench", "--json",
                                  "--log", self.pg.uri()], env=self.pg.client_env(),
                                 capture_output=True, text=True, timeout=TIMEOUT_S)
        self.assertEqual(summary.returncode, 0, summary.stderr)
        groups = {g["group"]: g for g in map(json.loads, summary.stdout.splitlines())}
        self.assertEqual((groups["copied"]["tested"], groups["copied"]["failed"]), (7, 1))
        self.assertEqual(groups[None]["tested"], int(server[0]))
        refused = subprocess.run([binary(), "log", "list", "--log", self.pg.uri()],
                                 env=self.pg.client_env("not-the-password"),
                                 capture_output=True, text=True, timeout=TIMEOUT_S)
        self.assertEqual(refused.returncode, 3)
        self.assertIn("password authentication failed", refused.stderr)
        self.assertEqual(len(refused.stderr.splitlines()), 1, refused.stderr)
        # A file there already is left alone.
        again = subprocess.run([probe_binary(), copy, self.pg.uri(), "--copy"],
                               env=self.pg.client_env(), capture_output=True, text=True,
                               timeout=TIMEOUT_S)
        self.assertEqual(again.returncode, 1)
        self.assertIn("File exists", again.stdout)

    def test_a_uri_with_a_password_is_refused_without_repeating_it(self):
        for uri in ("postgresql://bench:hunter2@localhost/trimlex",
                    "postgresql:///trimlex?host=/tmp&password=hunter2"):
            for command in ([probe_binary(), self.log, uri],
                            [binary(), "log", "summary", "--log", uri]):
                with self.subTest(uri=uri, command=command[0]):
                    done = subprocess.run(command, capture_output=True, text=True,
                                          timeout=TIMEOUT_S)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn("holds a password", done.stderr)
                    self.assertNotIn("hunter2", done.stderr + done.stdout)
                    self.assertFalse(os.path.exists(self.log))


if __name__ == "__main__":
    unittest.main()

"""The floor log's sender against a real PostgreSQL server of the tests' own (pg_server.py): the
records of a bench's local log arrive once each, in order per bench, across a server stopped and
started again and a server that is down when sending starts; a wrong password, a refused
connection and a newer schema on the server are one line each while writing goes on; a URI with
a password is refused; the server's whole log copies into a log file for the reports. The sender runs in floor_probe, which writes the local log as a bench does
and prints, as JSON lines, what the sender said and what its calls cost the writer."""

import json
import os
import sqlite3
import subprocess
import threading
import time
import unittest
import urllib.request

from pg_server import OnServer, setUpModule, tearDownModule  # noqa: F401 (the file's server)
from tmux_session import binary
from floor_benches import start_benches
from rig import VALIDATOR, BatchRun

TIMEOUT_S = 60


def probe_binary():
    return os.environ.get("FLOOR_PROBE") or os.path.join(
        os.path.dirname(os.environ.get("TRIMLEX9_BINARY", "build/debug/trimlex9")), "floor_probe")


class OnLog(OnServer):
    """A test with the file's server running and a folder of its own with a log file in it."""

    def setUp(self):
        super().setUp()
        self.log = os.path.join(self.dir, "production.db")

    def on_server(self, bench_prefix):
        """(bench, id, transaction) of the server's records of these benches, by start time."""
        return self.pg.admin_sql(
            "SELECT bench, id, xmin::text::bigint FROM operations WHERE bench LIKE '%s%%' "
            "ORDER BY bench, started_utc" % bench_prefix, "trimlex")

    def assert_once_in_order(self, bench_prefix, benches, per_bench, steps=None):
        rows = self.on_server(bench_prefix)
        self.assertEqual(len(rows), benches * per_bench)
        self.assertEqual(len({r[1] for r in rows}), len(rows), "a record stored twice")
        for bench in {r[0] for r in rows}:
            mine = [int(r[2]) for r in rows if r[0] == bench]
            self.assertEqual(len(mine), per_bench, bench)
            # A later record of a bench never went in with an earlier transaction.
            self.assertEqual(mine, sorted(mine), bench)
        if steps is not None:
            found = self.pg.admin_sql(
                "SELECT count(*) FROM steps s JOIN operations o ON o.id = s.operation_id "
                "WHERE o.bench LIKE '%s%%'" % bench_prefix, "trimlex")
            self.assertEqual(int(found[0][0]), steps)
        return rows


class FloorSender(OnLog):
    """The sender in floor_probe, beside a writer of the local log."""

    def probe(self, *options, uri=None, env=None, bench=None):
        """Runs floor_probe on this test's local log; its notices and its closing figures."""
        command = [probe_binary(), self.log, uri or self.pg.uri(), *options]
        if bench:
            command += ["--bench", bench]
        done = subprocess.run(command, env=env or self.pg.client_env(), capture_output=True,
                              text=True, timeout=TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stderr)
        # What the sender says goes through its notices: no line of the client library's own
        # (a server's "terminating connection" warning) reaches standard error.
        self.assertEqual(done.stderr, "")
        lines = [json.loads(line) for line in done.stdout.splitlines()]
        return [l["notice"] for l in lines if "notice" in l], lines[-1]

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
        self.assert_once_in_order("eight-", 8, 5, steps=80)
        # Sending again finds nothing to send.
        notices, end = self.probe("--drain", "5")
        self.assertEqual((end["waiting"], end["sent"]), (0, 0))

    def test_a_server_stopped_and_started_again_gets_every_record_once(self):
        # Stopped the fast way and the immediate way (its backends warn the client they end).
        for mode in ("fast", "immediate"):
            with self.subTest(mode=mode):
                def away():
                    time.sleep(0.6)
                    self.pg.stop(mode)
                    time.sleep(2.0)
                    self.pg.start()

                outage = threading.Thread(target=away)
                outage.start()
                notices, end = self.probe("--write", "50", "--every", "60", "--drain", "20",
                                          bench="outage " + mode)
                outage.join()
                self.assertEqual((end["waiting"], end["problem"]), (0, ""))
                self.assertEqual(len(notices), 2, notices)
                self.assertIn("does not take records", notices[0])
                self.assertEqual(notices[1], "the log server takes records again")
                # No write waited for the server: its calls take far less than one connection
                # attempt.
                self.assertLess(end["call_ms_max"], 500)
                self.assert_once_in_order("outage " + mode, 1, 50, steps=100)

    def test_a_bench_started_while_the_server_is_down_catches_up(self):
        self.pg.stop()
        notices, end = self.probe("--write", "30", "--drain", "1", bench="late")
        self.assertEqual(end["waiting"], 30)
        self.assertEqual(len(notices), 1, notices)
        # The count is the one the first attempt met, which may come before the last write.
        self.assertRegex(notices[0], r"(1 record waits in the local log and goes|\d+ records wait "
                                     r"in the local log and go) to the server when it answers$")
        self.pg.start()
        notices, end = self.probe("--drain", "20")
        self.assertEqual((end["waiting"], end["sent"]), (0, 30))
        self.assert_once_in_order("late", 1, 30, steps=60)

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
        # A lot's places, which hold its count.
        self.pg.admin_sql("INSERT INTO lots VALUES ('%s', 'job', 'COPIED-LOT', 12, '', 'copied', "
                          "'h 1', 3, 2, 0, 0, 't')" % ("c" * 64), "trimlex")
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
        with sqlite3.connect(copy) as db:
            self.assertEqual(db.execute("SELECT lot, count, done FROM lots WHERE bench = 'copied'")
                             .fetchall(), [("COPIED-LOT", 12, 2)])
        # The reports of the real program read the server the same way.
        summary = subprocess.run([binary(), "log", "summary", "--by", "bench", "--json",
                                  "--log", self.pg.uri()], env=self.pg.client_env(),
                                 capture_output=True, text=True, timeout=TIMEOUT_S)
        self.assertEqual(summary.returncode, 0, summary.stderr)
        groups = {g["group"]: g for g in map(json.loads, summary.stdout.splitlines())}
        self.assertEqual((groups["copied"]["tested"], groups["copied"]["failed"]), (7, 1))
        # Every record of the server is in the total: a judged chip, or one counted apart (the
        # empty socket of the log sync test).
        self.assertEqual(groups[None]["tested"] + groups[None]["apart"], int(server[0]))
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

    def test_a_report_of_a_server_without_a_log_says_so_and_makes_nothing_there(self):
        self.pg.admin_sql("CREATE DATABASE no_log OWNER bench")
        uri = self.pg.uri().replace("/trimlex?", "/no_log?")
        page = os.path.join(self.dir, "page.html")
        for command in (["summary"], ["list"], ["export", "--csv"], ["report", "--html", page],
                        ["serials"]):
            with self.subTest(command=command[0]):
                done = subprocess.run([binary(), "log", *command, "--log", uri],
                                      env=self.pg.client_env(), capture_output=True, text=True,
                                      timeout=TIMEOUT_S)
                self.assertEqual(done.returncode, 3, done.stderr)
                self.assertIn("the log server holds no production log (it has no tables)",
                              done.stderr)
                self.assertEqual(done.stdout, "")
        self.assertEqual(self.pg.admin_sql("SELECT count(*) FROM pg_class c JOIN pg_namespace n "
                                           "ON n.oid = c.relnamespace WHERE n.nspname = 'public'",
                                           "no_log"), [["0"]])
        self.assertFalse(os.path.exists(page))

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


class FloorBenches(OnLog):
    """The real program: batch runs of the automatic sequence against simulators, each record
    written to the bench's embedded log (the default one) and sent on to the server."""

    def env(self, password=None):
        env = self.pg.client_env(password) if password else self.pg.client_env()
        return dict(env, XDG_DATA_HOME=self.dir, XDG_CONFIG_HOME=self.dir)

    def benches(self, benches, passes, prefix, env=None, extra=()):
        runs = start_benches(self.dir, self.pg.uri(), env or self.env(), benches, passes,
                             extra=extra, prefix=prefix)
        return [run.wait() for run in runs]

    def assert_chip_work_went_on(self, runs, passes):
        for run in runs:
            # The first chip passes; the simulator keeps it, so the next ones fail blank.
            self.assertEqual(run.code, 1, run.stderr)
            chips = [r for r in run.records if "command" in r]
            self.assertEqual([r["result"] for r in chips],
                             ["pass"] + ["FAIL"] * (passes - 1))
            self.assertEqual({r["log"] for r in chips}, {"written"},
                             [r.get("logError") for r in chips])
            for r in run.records:
                VALIDATOR.validate(r)

    def test_eight_benches_with_the_server_away_for_seconds_store_every_record_once(self):
        def arrived():
            try:
                return int(self.pg.admin_sql("SELECT count(*) FROM operations WHERE bench LIKE "
                                             "'eight benches%'", "trimlex")[0][0])
            except subprocess.CalledProcessError:  # no tables before the first bench's records
                return 0

        def away():
            # Stopped once the first passes are on the server, in the middle of the run.
            deadline = time.monotonic() + TIMEOUT_S
            while time.monotonic() < deadline and arrived() < 8:
                time.sleep(0.1)
            self.pg.stop()
            time.sleep(3)
            self.pg.start()

        outage = threading.Thread(target=away)
        outage.start()
        runs = self.benches(8, 5, "eight benches", extra=("--log-drain=30",))
        outage.join()
        self.assert_chip_work_went_on(runs, 5)
        rows = self.assert_once_in_order("eight benches", 8, 5)
        ids = sorted(r["logId"] for run in runs for r in run.records if "logId" in r)
        self.assertEqual(ids, sorted(r[1] for r in rows))
        ends = [run.records[-1] for run in runs]
        self.assertEqual({(e["logServer"], e["logWaiting"]) for e in ends}, {(self.pg.uri(), 0)})
        self.assertEqual(sum(e["logSent"] for e in ends), 40)
        lost = [run.stderr for run in runs if "does not take records" in run.stderr]
        self.assertTrue(lost, "no bench said the server was away")
        for text in lost:
            self.assertEqual(text.count("does not take records"), 1, text)

    def test_a_bench_started_while_the_server_is_down_catches_up_at_its_next_run(self):
        self.pg.stop()
        first, = self.benches(1, 2, "down", extra=("--log-drain=1",))
        self.assert_chip_work_went_on([first], 2)
        end = first.records[-1]
        self.assertEqual(end["logWaiting"], 2)
        self.assertIn("logError", end)
        self.assertIn("2 records are not on the log server", first.stderr)
        self.pg.start()
        second, = self.benches(1, 1, "up")
        self.assertEqual(second.records[-1]["logWaiting"], 0)
        self.assertEqual(second.records[-1]["logSent"], 3)
        self.assert_once_in_order("down", 1, 2, steps=4)

    def test_log_sync_sends_what_waits_without_chip_work(self):
        env = self.env()

        def synced(*options, log=self.pg.uri()):
            done = subprocess.run([binary(), "log", "sync", "--log=" + log, "--log-drain=1",
                                   *options], env=env, capture_output=True, text=True,
                                  stdin=subprocess.DEVNULL, timeout=TIMEOUT_S)
            if "--json" in options:
                [line] = [json.loads(l) for l in done.stdout.splitlines()]
                VALIDATOR.validate(line)
                return done, line
            return done, None

        self.pg.stop()
        # One quick record, written while the server is away: an empty socket's.
        done = BatchRun(self.dir, "blank", "--device", "QM310", "--json", "--log=" + self.pg.uri(),
                        "--bench", "sync", "--log-drain=0", sim_options=("--empty-socket",),
                        env=env, test=self).wait()
        self.assertEqual(done.code, 5, done.stderr)
        self.assertEqual(json.loads(done.stdout.splitlines()[-1])["logWaiting"], 1)
        # The server still away: the record waits, one line says so, and the exit status is 6.
        done, line = synced("--json")
        self.assertEqual(done.returncode, 6, done.stderr)
        self.assertEqual((line["result"], line["logWaiting"], line["logSent"]), ("waiting", 1, 0))
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertIn("1 record is not on the log server", done.stderr)
        self.pg.start()
        done, _ = synced()
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout,
                         "1 record sent to the log server %s, none waits\n" % self.pg.uri())
        self.assert_once_in_order("sync", 1, 1)
        done, line = synced("--json")
        self.assertEqual((done.returncode, line["result"], line["logSent"]), (0, "complete", 0))
        # No server named, or no log to send from: nothing is made, and the ending says why.
        for log, options, code, said in ((os.path.join(self.dir, "x.db"), [], 2, "no log server"),
                                         (self.pg.uri(), ["--log-drain=soon"], 2, "--log-drain"),
                                         (self.pg.uri(), [], 3, "no production log")):
            with self.subTest(log=log, options=options):
                env = self.env() if code != 3 else dict(self.env(), XDG_DATA_HOME=self.dir + "/no")
                done, line = synced("--json", *options, log=log)
                self.assertEqual((done.returncode, line["exitCode"]), (code, code), done.stderr)
                self.assertIn(said, done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "x.db")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "no")))

    def test_status_rows_reach_the_server_latest_wins_and_the_floor_page_reads_it(self):
        env = self.env()

        def chip():
            done = BatchRun(self.dir, "blank", "--device", "QM310", "--log=" + self.pg.uri(),
                            "--bench", "status", sim_options=("--empty-socket",), env=env,
                            test=self).wait()
            self.assertEqual(done.code, 5, done.stderr)

        def on_server():
            return self.pg.admin_sql("SELECT step, last_result, lot FROM bench_status WHERE "
                                     "bench = 'status' AND slot = ''", "trimlex")

        chip()
        # The bench's last word of its run: its command ended, after an empty socket.
        self.assertEqual(on_server(), [["stopped", "socket", ""]])
        # A row of a later change on the server is not undone by an older one sent late.
        self.pg.admin_sql("UPDATE bench_status SET step = 'later', updated_ms = 9000000000000 "
                          "WHERE bench = 'status'", "trimlex")
        chip()
        self.assertEqual(on_server()[0][0], "later")

        # The page of the server, read there by its own queries.
        served = subprocess.Popen([binary(), "log", "serve", "--log=" + self.pg.uri(),
                                   "--listen", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        try:
            url = served.stdout.readline().split(" is at ")[1].split(" ")[0]
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            page = json.load(opener.open(url + "data.json", timeout=10))
        finally:
            served.terminate()
            _, err = served.communicate(timeout=20)
        self.assertEqual((served.returncode, err), (0, ""))
        self.assertIsNone(page["problem"])
        [tile] = [t for t in page["tiles"] if t["bench"] == "status"]
        self.assertEqual((tile["step"], tile["chipsToday"], tile["judgedToday"]), ("later", 2, 0))
        self.assertEqual([f["cause"] for f in page["failures"] if f["bench"] == "status"],
                         ["empty-socket", "empty-socket"])

    def test_a_wrong_password_is_one_line_and_the_chip_work_goes_on(self):
        run, = self.benches(1, 2, "wrong password", env=self.env("not-the-password"),
                            extra=("--log-drain=2",))
        self.assert_chip_work_went_on([run], 2)
        self.assertEqual(run.stderr.count("password authentication failed"), 2, run.stderr)
        said = [l for l in run.stderr.splitlines() if "does not take records" in l]
        self.assertEqual(len(said), 1, run.stderr)
        self.assertEqual(run.records[-1]["logWaiting"], 2)

    def test_a_uri_with_a_password_stops_either_front_end_before_any_chip_work(self):
        uri = "postgresql://bench:hunter2@floor.example/trimlex"
        for command in ([binary(), "auto", "--device", "QM310", "--log", uri, "A.HEX"],
                        [binary(), "--log=" + uri],  # the full screen, before its terminal
                        [binary(), "--log=" + self.pg.uri(), "--log-drain=soon"]):
            with self.subTest(command=command[1:]):
                done = subprocess.run(command, env=self.env(), capture_output=True, text=True,
                                      stdin=subprocess.DEVNULL, timeout=TIMEOUT_S)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertNotIn("hunter2", done.stderr + done.stdout)


if __name__ == "__main__":
    unittest.main()

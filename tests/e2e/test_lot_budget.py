"""A lot's count is a budget every run of it shares, through the real binary against trimlex8-sim:
two runs on one local log, and two benches on one floor's server (a throw-away PostgreSQL server
of the tests' own, pg_server.py) whose server is stopped for a while as they work, each told a
lot of 4 and given more chips than that, make exactly 4 counted chips between them. The chips
are secured ones, which the lot counts (as failed) after a short pass. The unit tests of the
places on a server (LotPlacesOnServer in test_batch) run here too, against this file's server."""

import hashlib
import os
import sqlite3
import subprocess
import tempfile
import unittest

from pg_server import OnServer, setUpModule, tearDownModule  # noqa: F401 (the file's server)
from rig import BatchRun, json_lines, lines_until, prepare
from test_batch import TIMEOUT_S
from test_log_report import make_log
from tmux_session import binary

COUNT = 4


def new_job(folder, env, *options):
    prepare(folder)
    done = subprocess.run([binary(), "job", "new", "LOT.toml", "A.HEX", "--device", "QM310",
                           "--config", "FAST.CFG", "--count", str(COUNT), "--lot", "L1", *options],
                          cwd=folder, env=env, capture_output=True, timeout=TIMEOUT_S)
    assert done.returncode == 0, done.stderr


class Run(BatchRun):
    """A run of the lot's job, `auto --repeat`, against a simulator of its own with a secured
    chip (or `sim`'s). `enters` are given at once; with none, the test gives each with enter()."""

    def __init__(self, test, folder, env, *options, enters=None, sim=("--secured",), quiet=True):
        super().__init__(folder, "auto", "--job", "LOT.toml", "--repeat", "--json",
                         *(("--quiet",) if quiet else ()), *options, sim_options=sim, env=env,
                         stdin=None if enters is None else b"\n" * enters, test=test)

    def chip(self):
        """Waits for the record of the run's next chip."""
        line = self.process.stdout.readline()
        assert line, "the run ended: " + self.process.stderr.read().decode()
        self.lines.append(line)

    def working(self):
        """Waits for the first progress line: the run has its chip's place."""
        self.said = lines_until(self.process.stderr, lambda line: True)

    def wait(self):
        super().wait()
        self.records = [r for r in json_lines(self.stdout) if "command" in r]
        self.chips = [r for r in self.records if "steps" in r]
        return self


def counted(runs):
    """The chips the runs made that the lot counts: every one a secured chip."""
    chips = [c for run in runs for c in run.chips]
    assert all(c["reason"] == "SECURED" for c in chips), chips
    return len(chips)


class LocalLot(unittest.TestCase):
    def test_two_runs_on_one_log_make_the_lot_between_them(self):
        folder = tempfile.mkdtemp(prefix="trimlex-lot-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        env = dict(os.environ, XDG_DATA_HOME=folder)
        new_job(folder, env)
        os.mkdir(os.path.join(folder, "trimlex9"))
        make_log(os.path.join(folder, "trimlex9", "production.db"))  # records of other lots
        runs = [Run(self, folder, env, enters=2 * COUNT) for _ in range(2)]
        for run in runs:
            run.wait()
            self.assertIn(run.code, (0, 5), run.stderr)
            self.assertRegex(run.stderr.splitlines()[-1],
                             r"^Lot L1 (is complete|has no place left): ", run.stderr)
        self.assertEqual(counted(runs), COUNT, [r.stderr for r in runs])
        with sqlite3.connect(os.path.join(folder, "trimlex9", "production.db")) as db:
            self.assertEqual(db.execute("SELECT count(*) FROM operations WHERE job = 'A'")
                             .fetchone()[0], COUNT)
            self.assertEqual(db.execute("SELECT sum(places), sum(done), sum(at_work) FROM lots")
                             .fetchone(), (COUNT, COUNT, 0))


    def test_a_gang_programmer_is_refused_before_any_chip_work(self):
        # It fills every socket in one pass, and says not how many it has.
        folder = tempfile.mkdtemp(prefix="trimlex-lot-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        env = dict(os.environ, XDG_DATA_HOME=folder)
        new_job(folder, env)
        gang = Run(self, folder, env, enters=0, sim=("--gang",)).wait()
        self.assertEqual(gang.code, 2, gang.stderr)
        refused, = gang.records
        self.assertEqual((refused["reason"], "steps" in refused),
                         ("a gang programmer does not say how many sockets it fills: no --job",
                          False))
        with sqlite3.connect(os.path.join(folder, "trimlex9", "production.db")) as db:
            self.assertEqual(db.execute("SELECT coalesce(sum(places), 0) FROM lots").fetchone(),
                             (0,))


class FloorLot(OnServer):
    folder_prefix = "trimlex-floor-lot-"

    def setUp(self):
        super().setUp()
        new_job(self.dir, os.environ, "--log", self.pg.uri())

    def run_on(self, name, **kwargs):
        """A run of the job on the bench `name`: its local log is in a folder of its own."""
        folder = os.path.join(self.dir, name)
        os.makedirs(folder, exist_ok=True)
        env = dict(self.pg.client_env(), XDG_DATA_HOME=folder, XDG_CONFIG_HOME=folder)
        return Run(self, self.dir, env, "--bench", name, **kwargs)

    def test_two_benches_make_the_lot_between_them_while_their_server_is_away_a_while(self):
        a = self.run_on("bench-a", quiet=False)
        a.working()  # its place, and two held ahead
        b = self.run_on("bench-b", enters=COUNT)
        b.wait()  # the lot's last place
        a.chip()
        self.assertEqual(b.code, 5, b.stderr)
        self.assertIn("Lot L1 has no place left: passed 0, failed 1, left 0 (3 held by other "
                      "runs)", b.stderr)

        self.pg.stop()
        a.enter()
        a.chip()  # on a place held ahead, the server away
        a.enter()
        a.chip()
        self.pg.start()
        a.enter()  # the server back: the lot is complete
        a.wait()
        self.assertEqual(a.code, 5, a.stderr)
        said = [l for l in a.stderr.splitlines() if "gives no places now" in l]
        self.assertEqual(len(said), 1, a.stderr)
        self.assertRegex(said[0], r"^trimlex9: lot L1: the log server gives no places now "
                                  r"\(.+\); 1 held ahead by this bench$")
        self.assertIn("\nLot L1 is complete: passed 0, failed 3, left 0\n", a.stderr)
        self.assertEqual(counted([a, b]), COUNT)
        # The server's count stops a bench whose own log holds one chip of the lot.
        again = self.run_on("bench-b", enters=1).wait()
        self.assertEqual((again.code, again.chips), (0, []), again.stderr)
        # With no chip made the run ends as a lot found complete at its start: the lot's one line.
        self.assertEqual([(r["result"], r["lot"], r["tally"]["left"]) for r in again.records],
                         [("complete", "L1", 0)])
        self.assertIn("Lot L1 is complete: passed 0, failed 1, left 0", again.stderr)
        with open(os.path.join(self.dir, "LOT.toml"), "rb") as f:
            job = hashlib.sha256(f.read()).hexdigest()
        self.assertEqual(self.pg.admin_sql("SELECT sum(places), sum(done), sum(at_work) FROM lots "
                                           "WHERE job_sha256 = '%s'" % job, database="trimlex"),
                         [[str(COUNT), str(COUNT), "0"]])

    def test_the_places_on_a_server(self):
        tests = os.path.join(os.path.dirname(binary()), "tests", "test_batch")
        done = subprocess.run([tests, "--gtest_filter=LotPlacesOnServer.*"],
                              env=dict(self.pg.client_env(), TRIMLEX_TEST_PG_URI=self.pg.uri()),
                              capture_output=True, timeout=TIMEOUT_S)
        out = done.stdout.decode()
        self.assertEqual(done.returncode, 0, out + done.stderr.decode())
        self.assertNotIn("SKIPPED", out)
        self.assertIn("[  PASSED  ] 2 tests", out)


if __name__ == "__main__":
    unittest.main()

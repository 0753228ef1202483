"""Serial numbers handed out in blocks by the floor's server (a throw-away PostgreSQL server of
the tests' own, pg_server.py), through the real binary against trimlex8-sim: two benches of two
processes each, side by side, never give one number twice and use only numbers of their own
blocks; a bench whose server is stopped uses up the numbers left in its block, then stops before
the next chip, and once the server is back goes on after every number another bench got. A bench
is a folder of its own (XDG_DATA_HOME): its local log is trimlex9/production.db there."""

import os
import sqlite3
import subprocess
import unittest

from pg_server import OnServer, setUpModule, tearDownModule  # noqa: F401 (the file's server)
from rig import IMAGE, BatchRun, json_lines, lines_until, prepare, record
from tmux_session import binary

TIMEOUT_S = 300
# The erasable part: each pass of the automatic sequence erases the chip the last one left.
DEVICE = ("--device", "QM9X400")
# The programmer's VERIFY of the defined locations: a read-back of the 32 KB part takes 77 s a
# chip, and these runs are about the numbers, not the verify.
PROGRAMMERS_VERIFY = "--verify=programmer"
NO_NUMBER = "no number can be proved unused"


class Run(BatchRun):
    """One batch run of a bench against a simulator of its own, started; `chips` is how many
    chips its operator has (the Enters of `auto --repeat` given at once)."""

    def __init__(self, test, bench, command, scheme, chips=1, block=4):
        self.bench = bench
        repeat = ("--repeat",) if chips > 1 else ()
        super().__init__(test.dir, command, *DEVICE, *repeat, "--config", "FAST.CFG",
                         PROGRAMMERS_VERIFY, "--json",
                         "--log=" + test.pg.uri(), "--bench", bench, "--serial=0x7FF0:4:be:1000",
                         "--serial-name=" + scheme, "--serial-block=%d" % block, "A.HEX",
                         env=test.env(bench), stdin=b"\n" * (chips - 1), test=test)

    def wait(self):
        """The run's exit status, its chips' records (not the closing one) and its stderr."""
        super().wait()
        records = [r for r in json_lines(self.stdout) if "command" in r]
        # A run of the sequence stopped between two chips ends with a record that says why: no
        # chip's (it has no pass).
        passes = [r["command"] != "auto" or "pass" in r for r in records]
        self.chips = [r for r, chip in zip(records, passes) if chip]
        self.ending = [r for r, chip in zip(records, passes) if not chip]
        self.numbers = [r.get("serial") for r in self.chips]
        return self


def numbers_of(block):
    return range(block["first"], block["last"] + 1, block["step"])


class FloorSerial(OnServer):
    folder_prefix = "trimlex-floor-serial-"

    def setUp(self):
        super().setUp()
        prepare(self.dir)

    def env(self, bench):
        """A bench's environment: its folder (its local log) and the server's password file."""
        folder = os.path.join(self.dir, bench.replace(" ", "-"))
        os.makedirs(folder, exist_ok=True)
        return dict(self.pg.client_env(), XDG_DATA_HOME=folder, XDG_CONFIG_HOME=folder)

    def local_log(self, bench):
        return os.path.join(self.env(bench)["XDG_DATA_HOME"], "trimlex9", "production.db")

    def serials(self, log, env):
        done = subprocess.run([binary(), "log", "serials", "--log", log, "--json"], env=env,
                              capture_output=True, timeout=TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        return {s["name"]: s for s in json_lines(done.stdout)}

    def on_server(self, scheme):
        """The server's counter of `scheme`: next, handedOut and its blocks."""
        return self.serials(self.pg.uri(), self.pg.client_env())[scheme]

    def on_bench(self, bench, scheme):
        """The bench's local counter of `scheme`."""
        return self.serials(self.local_log(bench), self.env(bench))[scheme]

    def blocks_of(self, server, bench):
        return [b for b in server["blocks"] if b["bench"] == bench]

    def assertDisjoint(self, blocks):
        taken = [n for b in blocks for n in numbers_of(b)]
        self.assertEqual(len(taken), len(set(taken)), blocks)

    def assertHolds(self, sim, number):
        """A verify of the simulated chip against the file with `number` at $7FF0: it passes
        when the chip holds both (only the defined locations are compared)."""
        name = "EXPECT-%d.HEX" % number
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(record(0x7FF0, number.to_bytes(4, "big")) + IMAGE)
        done = BatchRun(self.dir, "verify", *DEVICE, "--config", "FAST.CFG", PROGRAMMERS_VERIFY,
                        "--quiet", name, sim=sim).wait()
        self.assertEqual(done.code, 0, done.stderr)

    def wait_for_block(self, run):
        """Waits until the server has handed the run's bench a block: the run says its chip's
        number only once it keeps the block, which the server had committed before."""
        run.said = lines_until(run.process.stderr, lambda line: line.startswith(b"Serial "))
        if not run.said or not run.said[-1].startswith(b"Serial "):
            self.fail("the server handed %s no block" % run.bench)

    def test_two_benches_of_two_processes_use_only_numbers_of_their_own_blocks(self):
        benches, chips = ("floor A", "floor B"), 3
        # Each bench's first run: its two processes make its log at the same moment.
        runs = [Run(self, bench, "auto", "floor", chips) for bench in benches for _ in range(2)]
        for run in runs:
            run.wait()
            self.assertEqual(run.code, 0, run.stderr)
            self.assertEqual([c["exitCode"] for c in run.chips], [0] * chips, run.stderr)
            self.assertEqual({c["serialName"] for c in run.chips}, {"floor"})
        numbers = [n for run in runs for n in run.numbers]
        self.assertEqual(len(set(numbers)), len(runs) * chips, numbers)
        server = self.on_server("floor")
        self.assertDisjoint(server["blocks"])
        handed = sum(len(numbers_of(b)) for b in server["blocks"])
        self.assertEqual(server["handedOut"], handed)
        # Blocks come one after the other from the counter: nothing lost between them.
        self.assertEqual(server["next"], 1000 + handed)
        for bench, mine in zip(benches, (runs[:2], runs[2:])):
            blocks = self.blocks_of(server, bench)
            own = {n for b in blocks for n in numbers_of(b)}
            for run in mine:
                self.assertLessEqual(set(run.numbers), own, (bench, server["blocks"]))
            local = self.on_bench(bench, "floor")
            self.assertEqual(local["server"], self.pg.uri())
            self.assertEqual((local["used"], local["burnt"], local["reserved"]),
                             (2 * chips, 0, 0))
            # The bench's numbers left: those of its blocks that no chip of it used.
            self.assertEqual(local["ahead"], len(own) - 2 * chips, (bench, blocks))
        self.assertHolds(runs[0].sim, runs[0].numbers[-1])

    def test_a_bench_uses_up_its_block_while_the_server_is_away_and_goes_on_after_it(self):
        first = Run(self, "outage first", "program", "outage")
        # Another bench takes the next block, once the first one has its own.
        self.wait_for_block(first)
        other = Run(self, "outage other", "program", "outage")
        for run in (first.wait(), other.wait()):
            self.assertEqual(run.code, 0, run.stderr)
        server = self.on_server("outage")
        self.assertEqual(sorted((b["first"], b["last"], b["step"], b["bench"])
                                for b in server["blocks"]),
                         [(1000, 1003, 1, "outage first"), (1004, 1007, 1, "outage other")])
        self.assertEqual((first.numbers, other.numbers), ([1000], [1004]))
        self.assertEqual(self.on_bench("outage first", "outage")["ahead"], 3)

        self.pg.stop()
        # A larger block this run: the bench holds fewer than half of it, so it asks the server
        # before the first chip, and is told no.
        away = Run(self, "outage first", "auto", "outage", chips=5, block=8).wait()
        self.assertEqual(away.code, 4, away.stderr)
        self.assertEqual(away.numbers, [1001, 1002, 1003], away.stderr)
        self.assertEqual([(e["exitCode"], e.get("serial")) for e in away.ending], [(4, None)])
        self.assertEqual([c["exitCode"] for c in away.chips], [0, 0, 0], away.stderr)
        said = [l for l in away.stderr.splitlines() if "gives no numbers now" in l]
        self.assertEqual(len(said), 1, away.stderr)
        self.assertRegex(said[0], r"^trimlex9: serial scheme outage: the log server gives no "
                                  r"numbers now \(.+\); 3 left in this bench's block$")
        # It stopped after the third chip's tally, before asking for another chip's work.
        self.assertIn(NO_NUMBER, away.stderr.rsplit("Tally:", 1)[1])
        self.assertEqual(away.stderr.count("Serial "), 3, away.stderr)
        # The chips done keep their records in the bench's log.
        with sqlite3.connect(self.local_log("outage first")) as db:
            kept = db.execute("SELECT serial FROM operations WHERE serial IS NOT NULL "
                              "ORDER BY serial").fetchall()
        self.assertEqual([n for (n,) in kept], [1000, 1001, 1002, 1003])
        local = self.on_bench("outage first", "outage")
        self.assertEqual((local["used"], local["burnt"], local["reserved"], local["ahead"]),
                         (4, 0, 0, 0))
        # With nothing left, a run stops before any chip work.
        none_left = Run(self, "outage first", "program", "outage").wait()
        self.assertEqual(none_left.code, 4, none_left.stderr)
        refused, = none_left.chips
        self.assertIn(NO_NUMBER, refused["reason"])
        self.assertEqual((refused["exitCode"], "serial" in refused, "steps" in refused),
                         (4, False, False), refused)
        self.assertIn(NO_NUMBER, none_left.stderr)
        self.assertNotIn("program 0%", none_left.stderr)

        self.pg.start()
        back = Run(self, "outage first", "program", "outage").wait()
        self.assertEqual(back.code, 0, back.stderr)
        self.assertEqual(back.numbers, [1008], back.stderr)
        server = self.on_server("outage")
        self.assertEqual(sorted((b["first"], b["last"])
                                for b in self.blocks_of(server, "outage first")),
                         [(1000, 1003), (1008, 1011)])
        self.assertDisjoint(server["blocks"])
        self.assertEqual((server["handedOut"], server["next"]), (12, 1012))


if __name__ == "__main__":
    unittest.main()

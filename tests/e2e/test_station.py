"""A station through the real binary against trimlex8-sim: two slots, each on a simulator of its
own behind its pseudo-terminal, driven by one command. Every slot's chip is programmed and
verified while the simulator of the other is killed during its work (that slot alone ends with a
link fault), and a lot's count holds across the slots. Every event stream is checked against
docs/station-events.schema.json, every JSON line against docs/batch-record.schema.json."""

import json
import os
import sqlite3
import subprocess
import tempfile
import time
import unittest

from check_events import check_events
from rig import BATCH_TIMEOUT_S, NO_DEVICE, VALIDATOR, Sim, json_lines, prepare
from tmux_session import binary

TIMEOUT_S = 60


class Station(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="trimlex-station-")
        self.addCleanup(self.dir.cleanup)
        prepare(self.dir.name)
        self.env = dict(os.environ, XDG_DATA_HOME=self.dir.name, XDG_CONFIG_HOME=self.dir.name)
        self.sims = []

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def start_sims(self, *options):
        for _ in range(2):
            sim = Sim(*options)
            self.addCleanup(sim.stop)
            self.sims.append(sim)

    def start(self, *arguments, stdin=b""):
        ports = [a for sim in self.sims for a in ("--port", sim.path)]
        process = subprocess.Popen(
            [binary(), "--com2=" + NO_DEVICE, *arguments, *ports, "--events=EV.jsonl", "--json"],
            cwd=self.dir.name, env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        process.stdin.write(stdin)
        process.stdin.close()
        process.stdin = None
        return process

    def events(self):
        with open(self.path("EV.jsonl")) as f:
            return f.read()

    def wait_event(self, found):
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            if os.path.exists(self.path("EV.jsonl")):
                for line in self.events().splitlines():
                    if line.endswith("}") and found(json.loads(line)):
                        return
            time.sleep(0.05)
        self.fail("no such event: " + self.events())

    def finish(self, process):
        out, err = process.communicate(timeout=BATCH_TIMEOUT_S)
        records = json_lines(out)
        for record in records if VALIDATOR else ():
            VALIDATOR.validate(record)
        return process.returncode, records, err.decode(), check_events(self.events())

    def test_each_slot_works_on_while_the_other_ones_simulator_is_killed(self):
        self.start_sims()
        process = self.start("program", "--device", "QM310", "--config", "FAST.CFG", "A.HEX")
        # The second slot's programmer goes (its cable pulled) as it begins to verify.
        self.wait_event(lambda e: e["slot"] == "2" and e["event"] == "step-start"
                        and e["step"] == "verify")
        self.sims[1].process.kill()
        code, records, said, events = self.finish(process)
        self.assertEqual(code, 4, said)
        by_slot = {r["slot"]: r for r in records}
        self.assertEqual(sorted(by_slot), ["1", "2"], records)
        self.assertEqual((by_slot["1"]["exitCode"], by_slot["1"]["port"]), (0, self.sims[0].path))
        self.assertEqual(by_slot["2"]["exitCode"], 4, said)
        self.assertEqual(by_slot["2"]["cause"], "link-fault", by_slot["2"])
        ends = {e["slot"]: e["exitCode"] for e in events if e["event"] == "run-end"}
        self.assertEqual(ends, {"1": 0, "2": 4})
        steps = [e["step"] for e in events if e["slot"] == "1" and e["event"] == "step-end"]
        self.assertEqual(steps, ["program", "verify"], events)
        with sqlite3.connect(self.path("trimlex9/production.db")) as db:
            self.assertEqual(sorted(db.execute("SELECT slot, result FROM operations")),
                             [("1", "pass"), ("2", "link")])

    def test_the_lots_count_holds_across_slots(self):
        # Secured chips: the lot counts each (failed) after a short pass, in one chip per socket.
        count = 4
        done = subprocess.run([binary(), "job", "new", "LOT.toml", "A.HEX", "--device", "QM310",
                               "--config", "FAST.CFG", "--count", str(count), "--lot", "L1"],
                              cwd=self.dir.name, env=self.env, capture_output=True,
                              timeout=TIMEOUT_S)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.start_sims("--secured")
        # More Enters than the lot has chips, given at once as a script would.
        process = self.start("auto", "--job", "LOT.toml", "--repeat", "--quiet",
                             stdin=b"\n" * (2 * count))
        code, records, said, events = self.finish(process)
        self.assertEqual(code, 5, said)
        chips = [r for r in records if "steps" in r]
        self.assertEqual(len(chips), count, said)
        self.assertEqual({r["slot"] for r in chips}, {"1", "2"})
        self.assertTrue(all(r["reason"] == "SECURED" for r in chips), chips)
        self.assertIn("Tally: passed 0, failed 4, left 0", said)
        with sqlite3.connect(self.path("trimlex9/production.db")) as db:
            self.assertEqual(db.execute("SELECT sum(places), sum(done), sum(at_work) FROM lots")
                             .fetchone(), (count, count, 0))
        self.assertEqual(len([e for e in events if e["event"] == "chip-result"]), count)


if __name__ == "__main__":
    unittest.main()

"""Serial numbers through the real binary against trimlex8-sim: the schemes refused before any
chip work; eight benches sharing one production log, chip after chip, every chip given a number
of its own with no gap, each simulated chip holding its number at the scheme's address; and a
program killed in the middle of a chip leaving that chip's number burnt."""

import os
import signal
import sqlite3
import subprocess
import tempfile
import unittest

from rig import IMAGE, NO_DEVICE, BatchRun, json_lines, lines_until, prepare, record
from tmux_session import binary
from test_log_report import migrations

TIMEOUT_S = 300
# The erasable part: each pass of the automatic sequence erases the chip the last one left.
DEVICE = ("--device", "QM9X400")
# The programmer's VERIFY of the defined locations: a read-back of the 32 KB part takes 77 s a
# chip, and these runs are about the numbers, not the verify.
PROGRAMMERS_VERIFY = "--verify=programmer"



class Serial(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.db = self.path("production.db")
        prepare(self.dir.name)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def trimlex9(self, *arguments):
        """A command that needs no programmer (none is on either port)."""
        return subprocess.run([binary(), "--com1=" + NO_DEVICE, "--com2=" + NO_DEVICE, *arguments],
                              cwd=self.dir.name, capture_output=True, timeout=TIMEOUT_S)

    def serials(self):
        done = self.trimlex9("log", "serials", "--log", self.db, "--json")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        return {t["name"]: t for t in json_lines(done.stdout)}

    def bench(self, *options, stdin=b""):
        """`auto` of A.HEX against a simulator of its own, started, with the operator's lines
        `stdin`."""
        return BatchRun(self.dir.name, "auto", *DEVICE, "--config", "FAST.CFG", PROGRAMMERS_VERIFY,
                        "--log", self.db, *options, "A.HEX", stdin=stdin, test=self)

    def holding(self, sim, serial_bytes):
        """A verify of the simulated chip against the file with `serial_bytes` at $7FF0, started:
        it passes when the chip holds both (only the defined locations are compared)."""
        name = "EXPECT-%s.HEX" % serial_bytes.hex()
        with open(self.path(name), "w") as f:
            f.write(record(0x7FF0, serial_bytes) + IMAGE)
        return BatchRun(self.dir.name, "verify", *DEVICE, "--config", "FAST.CFG", PROGRAMMERS_VERIFY,
                        "--quiet", name, sim=sim)

    def assertHolds(self, sim, serial_bytes):
        verify = self.holding(sim, serial_bytes).wait()
        self.assertEqual(verify.code, 0, verify.stderr)

    def test_schemes_that_cannot_be_used_are_refused_before_any_chip_work(self):
        # A counter whose numbers ran out, made by another program before this one starts (the
        # log made with the schema's own statements: the log commands make none).
        with sqlite3.connect(self.db) as db:
            for sql in migrations():
                db.executescript(sql)
            db.execute("UPDATE schema_version SET version = ?", (len(migrations()),))
            db.execute("INSERT INTO serial_schemes (name, scheme, next_number) "
                       "VALUES ('done', '0x7FF0:2:be:1:1:5', 6)")
        auto = ("auto", *DEVICE, "--json", "--log", self.db, "A.HEX")
        cases = (
            ("malformed", ("--serial=0x7FF0:4:be",), 2, "malformed serial scheme"),
            ("unknown form", ("--serial=0x7FF0:4:ascii:1",), 2, "FORMAT is"),
            ("outside the ROM", ("--serial=0x7FFE:4:be:1",), 2, "outside the device's ROM"),
            ("over the file's bytes", ("--serial=0x001E:4:be:1",), 2,
             "the file defines the byte at $001E"),
            ("a number too long", ("--serial=0x7FF0:2:dec:100",), 2, "does not fit in 2 bytes"),
            ("ran out", ("--serial=0x7FF0:2:be:1:1:5", "--serial-name=done"), 2,
             "has run out of numbers"),
            ("a serial option alone", ("--serial-name=x",), 2, "--serial"),
            # Allowed over the file's bytes, it goes on to the programmer, which is not there.
            ("overwrite", ("--serial=0x001E:4:be:1", "--serial-overwrite"), 4, "no such device"),
        )
        for what, options, code, message in cases:
            with self.subTest(what):
                done = self.trimlex9(*auto, *options)
                self.assertEqual(done.returncode, code, done.stderr.decode())
                self.assertIn(message, done.stderr.decode())
                # With --json every ending has its one line, of the schema.
                self.assertEqual([r["exitCode"] for r in json_lines(done.stdout)], [code])
        self.assertEqual(self.serials()["done"]["used"], 0)
        # A gang programmer would give every socket's chip the one number.
        gang = BatchRun(self.dir.name, *auto, "--serial=0x7FF0:4:be:1", sim_options=("--gang",))
        self.assertEqual(gang.wait().code, 2, gang.stderr)
        self.assertIn("a gang programmer programs one image into every socket", gang.stderr)
        self.assertNotIn("0x7FF0:4:be:1", self.serials())  # no number was taken

    def test_benches_sharing_a_log_never_give_one_number_twice(self):
        benches, chips = 8, 5
        scheme = ("--serial=0x7FF0:4:be:1000", "--serial-name=lot")
        # Every bench has its operator's lines at once, so the benches run side by side.
        runs = [self.bench("--repeat", "--json", *scheme, stdin=b"\n" * (chips - 1))
                for _ in range(benches)]
        for run in runs:
            self.assertEqual(run.wait().code, 0, run.stderr)
        records = [json_lines(run.stdout) for run in runs]
        checksum = self.trimlex9("checksum", *DEVICE, "--json", "A.HEX")
        file_sum = json_lines(checksum.stdout)[0]["checksum"]
        numbers, verifies = [], []
        for run, passes in zip(runs, records):
            self.assertEqual(len(passes), chips)
            # The file's checksum is the one loaded: the number went into a copy.
            self.assertEqual({p["checksum"] for p in passes}, {file_sum})
            for p in passes:
                self.assertIn("Serial %d: %s at $7FF0" % (
                    p["serial"], " ".join("%02X" % b for b in p["serial"].to_bytes(4, "big"))),
                    run.stderr)
            numbers += [p["serial"] for p in passes]
            # Each chip holds the last number at the scheme's address, beside the file.
            verifies.append(self.holding(run.sim, passes[-1]["serial"].to_bytes(4, "big")))
        for verify in verifies:
            self.assertEqual(verify.wait().code, 0, verify.stderr)
        # The verify tells a number apart: the chip holds no other.
        wrong = self.holding(runs[0].sim, (records[0][-1]["serial"] + 1).to_bytes(4, "big"))
        self.assertEqual(wrong.wait().code, 1)
        tally = self.serials()["lot"]
        # Each chip's record in the log holds its number, and the number names the record.
        with sqlite3.connect(self.db) as db:
            on_record = db.execute(
                "SELECT count(*) FROM serial_numbers s JOIN operations o ON o.id = s.operation_id"
                " AND o.serial = s.number WHERE s.name = 'lot' AND s.state = 'used'").fetchone()
        self.assertEqual(on_record[0], benches * chips)
        chip = records[3][2]
        listed = self.trimlex9("log", "list", "--log", self.db, "--json",
                               "--serial", str(chip["serial"]))
        self.assertEqual(listed.returncode, 0, listed.stderr.decode())
        self.assertEqual([(r["logId"], r["serial"]) for r in json_lines(listed.stdout)],
                         [(chip["logId"], chip["serial"])])
        # The list for a person shows the number in its SERIAL column.
        shown = self.trimlex9("log", "list", "--log", self.db, "--serial",
                              str(chip["serial"]))
        heading, line = shown.stdout.decode().splitlines()
        self.assertEqual(line[heading.index("SERIAL"):].split()[0], str(chip["serial"]))
        self.assertEqual(len(set(numbers)), benches * chips)
        self.assertEqual(sorted(numbers), list(range(1000, 1000 + benches * chips)))
        self.assertEqual((tally["used"], tally["burnt"], tally["reserved"], tally["next"]),
                         (benches * chips, 0, 0, 1000 + benches * chips))

    def test_a_chip_killed_in_the_middle_leaves_its_number_burnt(self):
        # Two numbers: the chip killed burns the first, the next chip takes the last.
        scheme = ("--serial=0x7FF0:3:bcd:500:1:501",)
        run = self.bench(*scheme)
        lines_until(run.process.stderr, lambda line: line.startswith(b"program"))
        run.process.send_signal(signal.SIGKILL)
        self.assertEqual(run.wait().code, -signal.SIGKILL)
        tally = self.serials()["0x7FF0:3:bcd:500:1:501"]
        self.assertEqual((tally["used"], tally["burnt"], tally["reserved"]), (0, 1, 0))
        # The numbers run out before the chip after: the run's last JSON line says so.
        again = BatchRun(self.dir.name, "auto", *DEVICE, "--config", "FAST.CFG", PROGRAMMERS_VERIFY,
                         "--json", "--log", self.db, "--repeat", *scheme, "A.HEX", sim=run.sim,
                         stdin=b"\n").wait()
        self.assertEqual(again.code, 2, again.stderr)
        passed, ended = json_lines(again.stdout)
        self.assertEqual((passed["serial"], passed["exitCode"]), (501, 0))
        self.assertEqual((ended["exitCode"], ended["reason"]),
                         (2, "serial scheme 0x7FF0:3:bcd:500:1:501 has run out of numbers"))
        self.assertHolds(run.sim, bytes([0x00, 0x05, 0x01]))


if __name__ == "__main__":
    unittest.main()

"""Batch commands through the real binary against trimlex8-sim on a pseudo-terminal: the exit
status of every kind of outcome, the JSON record of each operation, a chip read back into a file,
the encryption array, the passes of the automatic sequence, and a termination signal in the
middle of programming. Every JSON line a command writes is checked against the schema in docs/."""

import hashlib
import os
import re
import signal
import subprocess
import tempfile
import unittest

from rig import (DOCS, FAST_CONFIG, IMAGE, SCHEMA, TABLE, BatchRun, Sim, json_lines, lines_until,
                 prepare, record)
from tmux_session import binary

TIMEOUT_S = 120
REQUIRED = {"command", "device", "package", "port", "result", "exitCode", "start", "durationMs",
            "version"}


class Batch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        prepare(self.dir.name)
        with open(os.path.join(self.dir.name, "BAD.HEX"), "w") as f:
            f.write(":0400000012345678E9\r\n:00000001FF\r\n")
        with open(os.path.join(self.dir.name, "EMPTY.HEX"), "w") as f:
            f.write(":00000001FF\r\n")
        with open(os.path.join(self.dir.name, "BAD.ENC"), "w") as f:
            end = TABLE.index("\r")
            f.write(TABLE[:end - 2] + "00" + TABLE[end:])  # the first record's sum is wrong

    def run_batch(self, sim_options, *arguments, stdin=b"", runs=1):
        """The command `runs` times against one simulator; the last run's outcome."""
        return self.run_batches(sim_options, *[arguments] * runs, stdin=stdin)[-1]

    def run_batches(self, sim_options, *commands, stdin=b""):
        """Each command in turn against one simulator, whose chip keeps what the last one did."""
        sim = Sim(*sim_options)
        try:
            return [BatchRun(self.dir.name, *c, sim=sim, stdin=stdin).wait() for c in commands]
        finally:
            sim.stop()

    def rom_of(self, name, size):
        """The bytes a hex file defines over `size` locations, 0xFF elsewhere."""
        rom = bytearray(b"\xff" * size)
        with open(os.path.join(self.dir.name, name)) as f:
            for line in f:
                line = line.strip()
                if not line.startswith(":") or line[7:9] != "00":
                    continue
                raw = bytes.fromhex(line[1:])
                address = (raw[1] << 8) | raw[2]
                rom[address:address + raw[0]] = raw[4:4 + raw[0]]
        return bytes(rom)

    def test_encryption_table_in_use_programs_verifies_and_reads_plain_code(self):
        with open(os.path.join(self.dir.name, "ENC.CFG"), "wb") as f:
            f.write(FAST_CONFIG[:270] + bytes([1]))  # the settings enable encryption
        device = ("--device", "QM310", "--json")
        program, plain, raw, unkeyed, companion, lock = self.run_batches(
            (),
            ("program", *device, "--table", "T.ENC", "A.HEX"),
            ("read", *device, "--table", "T.ENC", "PLAIN.HEX"),
            ("read", *device, "RAW.HEX"),
            ("verify", *device, "--config", "FAST.CFG", "A.HEX"),
            ("program", *device, "--config", "ENC.CFG", "A.HEX"),
            ("auto", *device, "--lock", "A.HEX"))
        self.assertEqual(program.code, 0, program.stderr)
        [record] = json_lines(program.stdout)
        self.assertEqual(record["table"], "T.ENC")
        self.assertEqual(plain.code, 0, plain.stderr)
        self.assertEqual(self.rom_of("PLAIN.HEX", 4096), self.rom_of("A.HEX", 4096))
        self.assertEqual(raw.code, 0, raw.stderr)
        code, table = self.rom_of("A.HEX", 4096), self.rom_of("T.ENC", 32)
        self.assertEqual(self.rom_of("RAW.HEX", 4096),
                         bytes(~(b ^ table[a & 0x1F]) & 0xFF for a, b in enumerate(code)))
        self.assertEqual((unkeyed.code, json_lines(unkeyed.stdout)[0]["result"]), (1, "FAIL"))
        self.assertEqual(companion.code, 3)
        self.assertEqual(json_lines(companion.stdout)[0]["reason"], "A.ENC: File not found")
        self.assertEqual(lock.code, 2)

    def test_exit_status_tells_what_went_wrong(self):
        program = ("program", "--device", "QM310", "--no-verify", "--json", "A.HEX")
        cases = (
            ("pass", (), program, 0, "pass"),
            ("empty socket", ("--empty-socket",), program, 5, "EMPTY SOCKET"),
            ("faulty chip", ("--faulty-chip",), program, 5, "FAULTY DEVICE"),
            ("failing location", ("--fail-at=0005",), program, 1, "FAIL"),
            ("no programmer", ("--silent",), program, 4, "No Response"),
            # Noise garbles the program command (bytes 41 on are " NORVANE QM310/40 PROGRAM "):
            # the programmer never starts, and its status names no result; the screen would
            # show COMPLETE after the lamp test, but the chip is blank.
            ("a command the programmer never heard", ("--noise-in=burst=43:4",), program, 4,
             "no result in the programmer's status"),
            ("foreign part refused", ("--foreign-part",), program, 5, "foreign part refused"),
            ("foreign part allowed", ("--foreign-part",), program + ("--identify-off",), 0,
             "pass"),
            ("missing file", (), ("program", "--device", "QM310", "--json", "NONE.HEX"), 3,
             None),
            ("checksum error", (), ("program", "--device", "QM310", "--json", "BAD.HEX"), 3,
             None),
            ("a file with no data", (), ("auto", "--device", "QM310", "--json", "EMPTY.HEX"), 3,
             "EMPTY.HEX: No File in Buffer"),
            ("unknown option", (), ("program", "--device", "QM310", "--bogus", "A.HEX"), 2,
             None),
            ("unknown device", (), ("blank", "--device", "QM999"), 2, None),
        )
        # The verdict, the last line on standard error, of the chip work's endings.
        after = r" after \d+\.\d s: "
        verdicts = {
            "pass": r"program QM310: 32 bytes in \d+\.\d s: pass",
            "empty socket": "program QM310: empty socket" + after + "socket",
            "failing location":
                r"program QM310: program failed at \$0005 \(image byte \$06\)" + after
                + "chip failed",
            "no programmer": "program QM310: No Response" + after + "link",
            "foreign part refused": "program QM310: foreign part refused" + after + "socket",
            "a file with no data": "auto QM310: EMPTY.HEX: No File in Buffer" + after + "file",
        }
        for what, sim_options, arguments, code, result in cases:
            with self.subTest(what):
                done = self.run_batch(sim_options, *arguments)
                self.assertEqual(done.code, code, done.stderr)
                if what in verdicts:
                    said = done.stderr.splitlines()
                    self.assertRegex(said[-1], "^trimlex9: " + verdicts[what] + "$")
                if "--json" in arguments and code != 2:
                    [record] = json_lines(done.stdout)
                    self.assertLessEqual(REQUIRED, set(record), record)
                    self.assertEqual(record["exitCode"], code)
                    if result is not None:
                        self.assertEqual(record["result"], result)
                    if what == "failing location":
                        self.assertEqual(record["failAddress"], "0005")
                if code != 0:
                    self.assertTrue(done.stderr.strip(), "no message for %s" % what)

    def test_encrypt_programs_and_locks_the_array(self):
        cases = (
            ("pass", "QM310", "T.ENC", 1, 0, "pass"),
            ("a locked array takes no table", "QM310", "T.ENC", 2, 1, "ENCRYPTION"),
            ("checksum error", "QM310", "BAD.ENC", 1, 3,
             "BAD.ENC: Encryption File Checksum Error"),
            ("no table on an erasable part", "QM9X400", "T.ENC", 1, 2, None),
        )
        for what, device, table, runs, code, result in cases:
            with self.subTest(what):
                done = self.run_batch((), "encrypt", "--device", device, "--json", table,
                                      runs=runs)
                self.assertEqual(done.code, code, done.stderr)
                if result is not None:
                    self.assertEqual(json_lines(done.stdout)[-1]["result"], result)

    def test_auto_has_a_record_per_pass_with_its_steps(self):
        auto = ("auto", "--device", "QM310", "--config", "FAST.CFG", "--json", "--quiet")
        steps = ("blank", "program", "verify")
        cases = (
            ("one pass", (), auto, b"", 0, [("pass",) * 3], None),
            # The chip of the first pass is still in the socket: the second is not blank.
            ("two chips", (), auto + ("--repeat",), b"\n", 1,
             [("pass",) * 3, ("fail",)], "Tally: passed 1, failed 1, passes 2"),
            ("q ends the run", (), auto + ("--repeat",), b"q\n", 0, [("pass",) * 3],
             "Tally: passed 1, failed 0, passes 1"),
            # A socket that fails ends a single chip's pass; the gang goes on with the others.
            ("one socket fails", ("--fail-at=0005",), auto, b"", 1, [("fail",)], None),
            ("gang", ("--gang", "--fail-at=0005"), auto, b"", 1, [("fail", "pass", "pass")],
             None),
        )
        for what, sim_options, arguments, stdin, code, passes, tally in cases:
            with self.subTest(what):
                done = self.run_batch(sim_options, *arguments, "A.HEX", stdin=stdin)
                self.assertEqual(done.code, code, done.stderr)
                records = json_lines(done.stdout)
                self.assertEqual([[(s["step"], s["result"]) for s in r["steps"]]
                                  for r in records],
                                 [list(zip(steps, p)) for p in passes])
                self.assertEqual([r["pass"] for r in records], list(range(1, len(passes) + 1)))
                self.assertEqual(records[-1]["exitCode"], code)
                self.assertEqual(records[0]["gang"], "--gang" in sim_options)
                if tally is not None:
                    self.assertEqual(done.stderr.count("Next chip: put it in the socket"
                                                                " and press Enter (Ctrl-C ends the run)"),
                                     len(passes))
                    tallies = [line for line in done.stderr.splitlines()
                               if line.startswith("Tally:")]
                    self.assertEqual(tallies[-1], tally)

    def test_every_chip_command_writes_one_record_of_the_schema(self):
        cases = (
            ("info", ("--device", "QM310"), 0, {"socket": "chip"}),
            # The programmer, its firmware and gang mode need no device; the socket does.
            ("info", (), 0, {"firmware": "Rev 6.3"}),
            ("blank", ("--device", "QM310"), 0, {}),
            # A package is read in any case, as a device name is.
            ("blank", ("--device", "qm310", "--package", "44Pin"), 0, {"package": "44PIN"}),
            ("erase", ("--device", "QM9X400"), 0, {}),
            ("verify", ("--device", "QM310", "A.HEX"), 1, {"result": "FAIL", "failAddress": "0000"}),
            ("secure", ("--device", "QM310"), 0, {}),
        )
        for command, arguments, code, fields in cases:
            with self.subTest(command):
                done = self.run_batch((), command, *arguments, "--json", "--quiet")
                self.assertEqual(done.code, code, done.stderr)
                [record] = json_lines(done.stdout)
                self.assertEqual(record["command"], command)
                self.assertEqual(record["exitCode"], code)
                self.assertLessEqual(fields.items(), record.items())
                if command == "info":
                    self.assertEqual("socket" in record, "--device" in arguments)

    def test_a_read_chip_is_saved_and_not_overwritten_without_force(self):
        out = os.path.join(self.dir.name, "OUT.HEX")
        done = self.run_batch((), "read", "--device", "QM310", "--quiet", "--json", "OUT.HEX")
        self.assertEqual(done.code, 0, done.stderr)
        # Plain Intel HEX, as the standard tools take it: no header lines before the records.
        with open(out, newline="") as f:
            self.assertEqual(f.read(), ":00000001FF\r\n")
        # A blank chip reads as 0xFF throughout: 4096 bytes of 0xFF sum to $F000.
        [record] = json_lines(done.stdout)
        self.assertEqual(record["checksum"], "$F000")
        again = self.run_batch((), "read", "--device", "QM310", "--quiet", "--json", "OUT.HEX")
        self.assertEqual(again.code, 3, again.stderr)
        self.assertEqual(json_lines(again.stdout)[0]["exitCode"], 3)

    def test_checksum_writes_one_record_per_file_and_sums_the_whole_rom_of_the_device(self):
        # The buffer checksum is the byte sum over the device's whole ROM, 0xFF where the file
        # defines nothing: the same file sums differently on a device of another ROM size.
        data = sum(range(1, 33))
        for device, rom in (("QM310", 4096), ("QM9X490", 49152)):
            with self.subTest(device):
                done = subprocess.run([binary(), "checksum", "--device", device, "--json",
                                       "A.HEX", "BAD.HEX", "NONE.HEX"],
                                      cwd=self.dir.name, capture_output=True, timeout=TIMEOUT_S)
                self.assertEqual(done.returncode, 3, done.stderr.decode())
                good, bad, missing = json_lines(done.stdout)
                self.assertEqual(good["checksum"],
                                 "$%04X" % ((data + 0xFF * (rom - 32)) & 0xFFFF))
                self.assertEqual((good["result"], good["exitCode"], good["device"]),
                                 ("pass", 0, device))
                self.assertEqual([r["result"] for r in (bad, missing)], ["file", "file"])
                self.assertTrue(bad["checksum"].startswith("ERROR @ $"), bad)
                self.assertEqual(missing["checksum"], "----")
                # The ROM image as loaded is named by its SHA-256 over the device's whole ROM,
                # the file by its own, and the fill's rounding by the exact count.
                rom_image = bytes(range(1, 33)) + b"\xff" * (rom - 32)
                self.assertEqual(good["romSha256"], hashlib.sha256(rom_image).hexdigest())
                self.assertEqual(good["sha256"], hashlib.sha256(IMAGE.encode()).hexdigest())
                self.assertEqual((good["definedBytes"], good["fill"]), (32, 0))
                self.assertNotIn("romSha256", bad)
                self.assertNotIn("sha256", missing)

    def test_the_device_list_fits_the_schema_and_the_manual_page_shows_it(self):
        listed = subprocess.run([binary(), "devices", "--json"], capture_output=True,
                                timeout=TIMEOUT_S)
        self.assertEqual(listed.returncode, 0, listed.stderr.decode())
        [devices] = json_lines(listed.stdout)
        self.assertEqual(len(devices), 20)
        self.assertEqual([d["name"] for d in devices], SCHEMA["$defs"]["deviceName"]["enum"])
        table = subprocess.run([binary(), "devices"], capture_output=True, timeout=TIMEOUT_S)
        with open(os.path.join(DOCS, "trimlex9.1")) as f:
            manual = f.read()
        shown = re.search(r"^\.SH DEVICES\n(?:.*\n)*?\.nf\n((?:.*\n)*?)\.fi$", manual, re.M)
        self.assertIsNotNone(shown, "no device table in the manual page")
        self.assertEqual(shown.group(1), table.stdout.decode())

    def test_an_interrupt_stops_the_transfer_and_releases_the_port(self):
        big = os.path.join(self.dir.name, "BIG.HEX")
        with open(big, "w") as f:
            for address in range(0, 0x1000, 32):
                f.write(record(address, bytes((address + i) & 0xFF for i in range(32))))
            f.write(":00000001FF\r\n")
        # The interrupt comes once the transfer's progress shows; reading is stopped as ESC
        # stops it, and no file is written for a read cut short.
        for command, word, file in (("program", b"program", "BIG.HEX"),
                                    ("read", b"read 10%", "OUT.HEX")):
            with self.subTest(command):
                run = BatchRun(self.dir.name, command, "--device", "QM310", "--json", file,
                               test=self)
                lines_until(run.process.stderr, lambda line: word in line)
                run.process.send_signal(signal.SIGINT)
                self.assertEqual(run.wait().code, 130)
                [ending] = json_lines(run.stdout)
                self.assertEqual(ending["exitCode"], 130)
                if command == "read":
                    self.assertFalse(os.path.exists(os.path.join(self.dir.name, file)))
                again = subprocess.run([binary(), "--com1=" + run.sim.path, "info", "--device",
                                        "QM310"], cwd=self.dir.name, capture_output=True,
                                       timeout=TIMEOUT_S)
                self.assertEqual(again.returncode, 0, again.stderr.decode())

if __name__ == "__main__":
    unittest.main()

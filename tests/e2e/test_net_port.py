"""The programmer behind a terminal server: trimlex9 against the simulator through a real ser2net
(ser2net_server.py), raw TCP, Telnet with the COM port option and both in TLS. Chips are
programmed, verified and read through the server; a server that goes away mid-run, or another
client that takes the port, is a link fault (exit 4) with the serial device released."""

import fcntl
import os
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

import ser2net_server
from check_events import check_events
from rig import (BatchRun, Sim, TIMEOUT_S, TIOCGEXCL, binary, lines_until, prepare, write_hex)

FAST = ("--device", "QM310", "--config", "FAST.CFG", "--no-log")


@unittest.skipUnless(ser2net_server.available(), "needs ser2net and openssl")
class NetPort(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        prepare(self.dir.name)

    def serve(self, kind, tls=None):
        """A fresh simulator behind a ser2net of `kind`; both stop at the test's end."""
        sim = Sim()
        self.addCleanup(sim.stop)
        server = ser2net_server.Ser2net(self.dir.name, sim.path, kind, tls)
        self.addCleanup(server.stop)
        return sim, server

    def run_batch(self, sim, *arguments):
        run = BatchRun(self.dir.name, *arguments, sim=sim, test=self).wait()
        return run

    def assert_device_released(self, sim):
        """The simulator's device is free at once: it opens and locks, and is not left exclusive."""
        fd = os.open(sim.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            exclusive = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
            self.assertEqual(exclusive, 0)
        finally:
            os.close(fd)

    def test_program_verify_and_read_through_both_kinds(self):
        # rfc2217 named as COM1, raw TCP as a --port (one slot's port, as a station names it).
        for kind in ("rfc2217", "tcp"):
            with self.subTest(kind):
                sim, server = self.serve(kind)
                if kind == "rfc2217":
                    def port(command):
                        return ("--com1=" + server.name(), command, *FAST)
                else:
                    def port(command):
                        return (command, "--port", server.name(), *FAST)
                program = self.run_batch(sim, *port("program"), "--no-verify", "--json", "A.HEX")
                self.assertEqual(program.code, 0, program.stderr)
                self.assertEqual(program.records[-1]["devicePath"], server.name())
                # The programmer's own compare: the read-back reads the whole chip.
                verify = self.run_batch(sim, *port("verify"), "--verify=programmer", "A.HEX")
                self.assertEqual(verify.code, 0, verify.stderr)
                # A different image fails the verify at its first byte: the bytes really crossed.
                with open(os.path.join(self.dir.name, "B.HEX"), "w") as f:
                    f.write(":0100000002FD\r\n:00000001FF\r\n")
                other = self.run_batch(sim, *port("verify"), "--verify=programmer", "B.HEX")
                self.assertEqual(other.code, 1, other.stderr)
                # A read of a few records, stopped by an interrupt: the connection is given up
                # at once and the server lets the device go.
                read = BatchRun(self.dir.name, *port("read"), "OUT.HEX", sim=sim, test=self)
                lines_until(read.process.stderr, lambda line: b"read 10%" in line)
                read.process.send_signal(signal.SIGINT)
                self.assertEqual(read.wait().code, 130, read.stderr)
                self.wait_released(sim)
                if kind == "tcp":
                    # The same port as a station's slot: its events name the server's port.
                    slot = self.run_batch(sim, "program", "--port", server.name(),
                                          "--events=SLOT.jsonl", *FAST, "--no-verify", "A.HEX")
                    self.assertEqual(slot.code, 0, slot.stderr)
                    with open(os.path.join(self.dir.name, "SLOT.jsonl")) as f:
                        events = check_events(f.read())
                    self.assertEqual({(e["slot"], e["port"]) for e in events},
                                     {("1", server.name())})
                    self.assertEqual(events[-1]["exitCode"], 0)

    def wait_released(self, sim):
        end = time.monotonic() + TIMEOUT_S
        while True:
            try:
                return self.assert_device_released(sim)
            except (BlockingIOError, AssertionError):
                if time.monotonic() > end:
                    raise
                time.sleep(0.05)

    def test_a_server_that_goes_or_a_client_that_takes_the_port_is_a_link_fault(self):
        # Programming stops after a few records: the server is stopped (rfc2217), or another
        # client connects and the server hands it the port (tcp).
        big = os.path.join(self.dir.name, "BIG.HEX")
        write_hex(big, {0: bytes(range(256)) * 16})
        for kind in ("rfc2217", "tcp"):
            with self.subTest(kind):
                sim, server = self.serve(kind)
                run = BatchRun(self.dir.name, "--com1=" + server.name(), "program", *FAST,
                               "--json", "BIG.HEX", sim=sim, test=self)
                lines_until(run.process.stderr, lambda line: b"program" in line)
                time.sleep(0.5)
                started = time.monotonic()
                if kind == "rfc2217":
                    server.stop()
                else:
                    other = socket.create_connection(("127.0.0.1", server.port))
                    self.addCleanup(other.close)
                run.wait()
                self.assertEqual(run.code, 4, run.stderr)
                self.assertEqual(run.records[-1]["exitCode"], 4)
                self.assertLess(time.monotonic() - started, 5, "the fault was met at once")
                if kind == "rfc2217":
                    self.wait_released(sim)

    def test_tls_ports_check_the_servers_certificate(self):
        certificates = ser2net_server.Certificates(self.dir.name)
        for kind in ("rfc2217", "tcp"):
            with self.subTest(kind):
                sim, server = self.serve(kind, certificates)
                trusted = self.run_batch(sim, "--com1=" + server.name(certificates.ca), "program",
                                         *FAST, "--no-verify", "A.HEX")
                self.assertEqual(trusted.code, 0, trusted.stderr)
                for ca in (certificates.other_ca, None):  # the host's own authorities: no
                    untrusted = self.run_batch(sim, "--com1=" + server.name(ca), "info", *FAST)
                    self.assertEqual(untrusted.code, 4, untrusted.stderr)
                    self.assertIn(server.name(ca) + ": the server's certificate is not trusted",
                                  untrusted.stderr)

    def test_a_port_nobody_serves_is_named_with_the_reason(self):
        port = ser2net_server.free_port()
        for name, reason in (("tcp://127.0.0.1:%d" % port, "the server refused the connection"),
                             ("rfc2217://no-such-host.invalid:4001", "no such host")):
            run = subprocess.run([binary(), "info", "--port", name, *FAST], cwd=self.dir.name,
                                 capture_output=True, timeout=TIMEOUT_S)
            self.assertEqual(run.returncode, 4, run.stderr)
            self.assertIn(name + ": " + reason, run.stderr.decode())
        bad = subprocess.run([binary(), "info", "--port", "tcp://127.0.0.1", *FAST],
                             cwd=self.dir.name, capture_output=True, timeout=TIMEOUT_S)
        self.assertEqual(bad.returncode, 2, bad.stderr)
        self.assertIn("HOST:PORT", bad.stderr.decode())


if __name__ == "__main__":
    unittest.main()

"""The program on a terminal: start-up without a programmer, the way out, and the terminal
given back in the state it was found."""

import os
import signal
import tempfile
import unittest

from tmux_session import SilentLine, TmuxSession, binary

NO_DEVICE = "/nonexistent/trimlex-e2e-port"


class StartAndQuit(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_no_programmer_then_quit_leaves_with_zero_and_restores_the_terminal(self):
        line = SilentLine()
        self.addCleanup(line.close)
        argv = [binary(), "--com1=" + line.path, "--com2=" + NO_DEVICE, "/COM1", "QM310", "40PIN"]
        with TmuxSession(argv, self.dir.name) as s:
            s.wait_for("Type ? for Help", row=1)
            s.wait_for(" Enter File Name :", row=22)
            s.send_keys("Escape")  # no start-up file
            s.wait_for("Attend to TRIMLEX8", row=22, col=1, timeout=20)
            s.wait_for(" No Response from TRIMLEX8 ", row=3, col=19)
            # any plain key leads to the quit question
            s.press_until("x", " Exit to DOS Y/N  ", row=3, col=24, literal=True)
            s.send_keys("Y", literal=True)
            self.assertEqual(s.wait_exit(), 0, s.dump())
            s.assert_terminal_given_back(self)

    def test_a_port_that_does_not_open_is_named_with_the_reason(self):
        for device, reason in (("/dev/null", "not a serial device"),
                               ("/dev/tty", "the terminal this program runs in"),
                               (NO_DEVICE, "no such device")):
            argv = [binary(), "--com1=" + device, "--com2=" + NO_DEVICE, "/COM1"]
            with self.subTest(device=device), TmuxSession(argv, self.dir.name) as s:
                s.wait_for("COM1 %s: %s" % (device, reason), row=22, col=10)
                s.wait_for(" Select a Port with Space Bar and Enter ", row=21, col=10)
                s.send_keys("C-c")
                self.assertEqual(s.wait_exit(), 130, s.dump())
                s.assert_terminal_given_back(self)

    def test_a_terminal_type_that_cannot_show_the_screen_is_named_before_anything_is_drawn(self):
        program = [binary(), "--com1=" + NO_DEVICE, "--com2=" + NO_DEVICE]
        cases = (
            (["TERM=dumb"], "TERM=dumb names a terminal without cursor addressing"),
            (["TERM=no-such-terminal"], "no usable terminal description for TERM=no-such-terminal"),
            (["TERM=x\033[2J"], "no usable terminal description for TERM=x\\x1B[2J"),
            (["-u", "TERM"], "no terminal description: TERM is not set"),
        )
        for environment, problem in cases:
            with self.subTest(environment=environment), \
                    TmuxSession(["env", *environment, *program], self.dir.name) as s:
                self.assertEqual(s.wait_exit(), 1, s.dump())
                screen = s.screen()
                self.assertEqual(screen.display[0].rstrip(), "trimlex9: " + problem, s.dump(screen))
                self.assertEqual(screen.display[1].rstrip(), "[program exit 1]", s.dump(screen))
                self.assertEqual("".join(screen.display[2:]).strip(), "", s.dump(screen))

    def test_interrupt_restores_the_terminal_and_exits_130(self):
        argv = [binary(), "--com1=" + NO_DEVICE, "--com2=" + NO_DEVICE]
        with TmuxSession(argv, self.dir.name) as s:
            s.wait_for("Type ? for Help", row=1)
            s.send_keys("C-c")
            self.assertEqual(s.wait_exit(), 130, s.dump())
            s.assert_terminal_given_back(self)

    def test_signals_restore_the_terminal(self):
        argv = [binary(), "--com1=" + NO_DEVICE, "--com2=" + NO_DEVICE]
        for sig, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGSEGV, 139),
                            (signal.SIGABRT, 134)):
            with self.subTest(signal=sig.name), TmuxSession(argv, self.dir.name) as s:
                s.wait_for("Type ? for Help", row=1)
                os.kill(s.program_pid(), sig)
                self.assertEqual(s.wait_exit(), status, s.dump())
                s.assert_terminal_given_back(self)


if __name__ == "__main__":
    unittest.main()

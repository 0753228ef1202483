"""A person working chips with an image given on the command line: program, verify and read back,
the automatic production sequence, the programmer lost in the middle of programming, and the
program told to terminate while it programs or shows help."""

import os
import signal
import unittest

from rig import IMAGE_4K, QUIT_PROMPT, Session, write_hex

STEP_LINE = "             Blank     Program      Verify"


class ChipWork(Session):
    def start_with_image(self, runs=IMAGE_4K):
        write_hex(self.path("IMAGE.HEX"), runs)
        s = self.start("IMAGE.HEX", "QM310", "/COM1", "40PIN")
        self.wait_ready(s)
        s.wait_for("Buffer Contains : IMAGE.HEX", row=25)
        return s

    def checksum(self, s):
        line = s.row(25)
        return line[line.index("CheckSum : ") + 11:].split()[0]

    def program(self, s):
        s.press_until("F2", "Are you sure ?", row=22, col=25)
        s.send_keys("Y", literal=True)
        s.wait_for("Programming", row=24, col=44)

    def test_program_verify_and_read_back(self):
        s = self.start_with_image()
        loaded = self.checksum(s)
        self.assertRegex(loaded, r"^\$[0-9A-F]{4}$", s.dump())

        self.program(s)
        self.wait_lamps(s, "COMPLETE")
        s.wait_for("Buffer Contains : IMAGE.HEX", row=25)  # the progress field gives the status line back

        s.press_until("F3", "Verifying", row=24, col=46)
        self.wait_lamps(s, "COMPLETE")
        s.wait_for("Buffer Contains : IMAGE.HEX", row=25)

        s.press_until("F7", "Reading", row=24, col=48)
        s.wait_for("Master ROM Contents", row=25)
        self.wait_lamps(s, "COMPLETE")
        self.assertEqual(self.checksum(s), loaded, s.dump())
        self.quit(s)
        self.assert_port_released()

    def assert_terminate_signal_releases_terminal_and_port(self, s):
        os.kill(s.program_pid(), signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 143, s.dump())
        s.assert_terminal_given_back(self)
        self.assert_port_released()

    def test_terminate_signal_while_programming_releases_terminal_and_port(self):
        s = self.start_with_image()
        self.program(s)
        self.assert_terminate_signal_releases_terminal_and_port(s)

    def test_terminate_signal_with_a_help_window_open_releases_terminal_and_port(self):
        s = self.start_with_image()
        s.press_until("?", " Help ", row=2, col=21, literal=True)
        self.assert_terminate_signal_releases_terminal_and_port(s)

    def test_automatic_sequence_one_good_pass_then_quit(self):
        s = self.start_with_image()
        s.press_until("F5", "Program security bit ?", row=21, col=30)
        s.send_keys("N", literal=True)
        s.wait_for("Start Program Sequence ?", row=21, col=30)
        s.press_until("Y", STEP_LINE, row=22, col=1, literal=True)
        s.wait_for(" Verify ", row=22, col=36)  # the step being run is highlighted
        # After the pass the next chip is asked for, with the result of this one on the panel.
        s.wait_for("Start Program Sequence ?", row=21, col=30, timeout=60)
        self.wait_lamps(s, "COMPLETE")
        s.send_keys("Q", literal=True)
        self.wait_menu(s)
        self.quit(s)

    def test_programmer_lost_while_programming(self):
        s = self.start_with_image({0x0000: bytes(range(256)) * 8})  # 64 paced records
        self.program(s)
        s.wait_for(":20", row=24, col=56)
        self.sim.stop()
        s.wait_for(" PC Comms Error. ", row=11, col=22)
        s.wait_for(QUIT_PROMPT, row=3, col=24)
        # Staying on finds nobody: the notice and its three ways out; any plain key asks again.
        s.send_keys("N", literal=True)
        s.wait_for(" No Response from TRIMLEX8 ", row=3, col=19)
        s.wait_for("Attend to TRIMLEX8", row=22, col=1)
        s.press_until("x", QUIT_PROMPT, row=3, col=24, literal=True)
        s.send_keys("Y", literal=True)
        self.assertEqual(s.wait_exit(), 0, s.dump())
        s.assert_terminal_given_back(self)


if __name__ == "__main__":
    unittest.main()

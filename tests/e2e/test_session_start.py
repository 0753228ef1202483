"""A person starting the program against the programmer: the lamp test and the menu, a programmer
that restarts while the menu waits, and settings saved in TRIMLEX9.CFG and found at the next
start."""

import os
import unittest

from rig import Session

CONFIG = "TRIMLEX9.CFG"
VERIFY_ALL_AT = 264
PROMPT_ON_EXIT_AT = 269


class StartUp(Session):
    def test_lamp_test_then_complete_and_the_menu_then_quit(self):
        s = self.start("/COM1", "QM310", "40PIN")
        s.wait_for(" Enter File Name :", row=22, col=1)
        s.send_keys("Escape")  # no start-up file
        self.wait_lamp_test(s)
        self.wait_ready(s)
        screen = s.screen()
        self.assertEqual(screen.display[20].rstrip(),
                         " F1.Blank      F2.Program    F3.Verify    F4.Security  F5. Auto",
                         s.dump(screen))
        self.assertEqual(screen.display[22].rstrip(),
                         " F6.Read File  F7.Read ROM   F8.Buffer    F9.Setup     F10.Quit",
                         s.dump(screen))
        self.assertEqual(screen.display[1][67:72], "COM 1", s.dump(screen))
        self.quit(s)

    def test_programmer_reset_while_idle_repeats_the_handshake(self):
        s = self.start("/COM1", "QM310", "40PIN")
        s.wait_for(" Enter File Name :", row=22, col=1)
        s.send_keys("Escape")
        self.wait_ready(s)
        self.sim.announce_reset()
        # The handshake lights every lamp again for a second, and the menu waits once more.
        self.wait_lamp_test(s)
        self.wait_menu(s)
        self.quit(s)


class Configuration(Session):
    def open_configuration(self, s):
        self.wait_menu(s)
        s.press_until("F9", "F3.Configuration", row=22, col=39)
        s.press_until("F3", "Save Configuration", row=15)

    def test_saved_settings_are_shown_and_used_at_the_next_start(self):
        s = self.start("/COM1", "QM310", "40PIN")
        s.wait_for(" Enter File Name :", row=22, col=1)
        s.send_keys("Escape")
        self.wait_ready(s)
        self.open_configuration(s)
        s.wait_for("All Locations", row=8, col=35)
        s.wait_for("Prompt - Quit(Y/N)", row=12, col=35)
        s.send_keys("F", literal=True)
        s.wait_for("Defined Locations", row=8, col=35)
        s.send_keys("A", literal=True)  # the port is chosen at start-up no more: COM1
        s.wait_for("1", row=3, col=35)
        s.send_keys("B", literal=True)  # device 1, QM310
        s.wait_for("QM310", row=4, col=35)
        s.send_keys("S", literal=True)
        self.wait_menu(s)
        self.quit(s)
        s.close()

        with open(self.path(CONFIG), "rb") as f:
            record = f.read()
        self.assertEqual(len(record), 271)
        self.assertEqual(record[0:4], b"\x01\x00\x01\x00")  # port 1, device 1
        self.assertEqual(record[VERIFY_ALL_AT], 0)
        self.assertEqual(record[PROMPT_ON_EXIT_AT], 1)

        # Port and device come from the file: the next start asks only for the package.
        s = self.start()
        s.wait_for("Select a Package with Space Bar and Enter", row=21)
        self.assertNotIn("Select a Port", s.dump())
        s.send_keys("Enter")
        s.wait_for(" Enter File Name :", row=22, col=1)
        s.send_keys("Escape")
        self.wait_ready(s)
        self.open_configuration(s)
        screen = s.wait_for("Defined Locations", row=8, col=35)
        self.assertEqual(screen.display[2][34:35], "1", s.dump(screen))
        self.assertEqual(screen.display[3][34:39], "QM310", s.dump(screen))
        s.send_keys("Q", literal=True)
        self.quit(s)
        self.assertEqual(os.path.getsize(self.path(CONFIG)), 271)


if __name__ == "__main__":
    unittest.main()

"""Terminals unlike the usual one: made too small while the program works (the work goes on
behind the notice to enlarge it, and the screen comes back whole), and one without an alternate
screen (the shell's next line finds the screen cleared)."""

import time
import unittest

from rig import LAMP_ROWS, QUIT_PROMPT, Session, write_hex

NOTICE = "Please enlarge the terminal to 80 x 25"
HOLD_S = 3.0  # how long the terminal stays too small


class TooSmall(Session):
    def percent(self, screen):
        """The progress of programming; -1 before the first record."""
        field = screen.display[24][56:59].strip()
        return int(field) if field else -1

    def wait_percent(self, s, at_least):
        """Waits until the programming progress shows at least `at_least`; returns the screen,
        the progress and the time."""
        deadline = time.monotonic() + 30
        while True:
            screen = s.screen()
            if self.percent(screen) >= at_least:
                return screen, self.percent(screen), time.monotonic()
            if time.monotonic() > deadline:
                self.fail("the progress stopped below %d%%:\n%s" % (at_least, s.dump(screen)))
            time.sleep(0.05)

    def test_programming_keeps_its_pace_behind_the_notice_and_the_screen_comes_back_whole(self):
        write_hex(self.path("FULL.HEX"), {0: bytes(range(256)) * 8})  # 2 KB, none of it blank
        s = self.start("FULL.HEX", "QM310", "/COM1", "40PIN")
        self.wait_ready(s)
        s.press_until("F2", "Are you sure ?", row=22, col=25)
        s.send_keys("Y", literal=True)
        s.wait_for("Percent Sent", row=25, col=43)
        _, first, first_at = self.wait_percent(s, 2)
        before, shrunk, shrunk_at = self.wait_percent(s, first + 5)
        pace = (shrunk - first) / (shrunk_at - first_at)  # percent per second

        s.resize(60, 20)
        s.wait_for(NOTICE, row=1, col=1)
        time.sleep(HOLD_S)
        s.resize(80, 25)
        after = s.wait_for("Type ? for Help", row=1)
        back_at = time.monotonic()

        # Half the pace is allowed for the sampling; a program that waited gained one record.
        self.assertGreaterEqual(self.percent(after) - shrunk, pace * (back_at - shrunk_at) / 2,
                                s.dump(after))
        working = LAMP_ROWS["WORKING"] - 1
        for y in range(23):  # rows 24 and 25 show the record and the progress
            want, got = before.display[y], after.display[y]
            if y == working:  # the lamp blinks while records go out
                want, got = want[:48] + want[51:], got[:48] + got[51:]
            self.assertEqual(got, want, "row %d:\n%s" % (y + 1, s.dump(after)))
        self.wait_lamps(s, "COMPLETE", timeout=60)
        self.quit(s)



class NoAlternateScreen(Session):
    def test_quit_leaves_the_screen_cleared_and_the_shell_at_the_top(self):
        s = self.start("/COM1", "QM310", "40PIN", environment=["TERM=vt100"])
        s.wait_for(" Enter File Name :", row=22, col=1)
        s.send_keys("Escape")  # no start-up file
        self.wait_menu(s)  # a terminal without colours: the lamps' label colours do not show
        s.press_until("Escape", QUIT_PROMPT, row=3, col=24)
        s.send_keys("Y", literal=True)
        self.assertEqual(s.wait_exit(), 0, s.dump())
        screen = s.screen()
        self.assertEqual(screen.display[0].rstrip(), "[program exit 0]", s.dump(screen))
        self.assertEqual("".join(screen.display[1:]).strip(), "", s.dump(screen))
        s.assert_terminal_given_back(self)


if __name__ == "__main__":
    unittest.main()

"""Runs the built program in a detached tmux session of 80 x 25 and reads its screen.

Each session uses a fresh tmux socket (a socket name reused right after kill-server fails), no
configuration file, and TERM=tmux-256color. The screen is read with capture-pane and parsed
with pyte; waits poll it every 20 ms until the expected text shows or a time-out fails with the
screen in the message.
"""

import itertools
import os
import shlex
import subprocess
import tempfile
import time
import tty
import uuid

import pyte

# Every program these tests start, in tmux or not, keeps its production log and reads its
# settings in a folder of this test run, never in the user's own.
_XDG = tempfile.TemporaryDirectory(prefix="trimlex-e2e-xdg-")
os.environ["XDG_DATA_HOME"] = os.path.join(_XDG.name, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(_XDG.name, "config")

COLS, ROWS = 80, 25
POLL_S = 0.02
EXIT_MARK = "[program exit "
_counter = itertools.count()


def binary():
    path = os.environ.get("TRIMLEX9_BINARY")
    if not path:
        raise RuntimeError("TRIMLEX9_BINARY must name the built program")
    return path


class TmuxSession:
    def __init__(self, argv, cwd, timeout=10.0):
        self.timeout = timeout
        self.socket = "trimlex-e2e-%d-%d-%s" % (os.getpid(), next(_counter), uuid.uuid4().hex[:8])
        # After the program a shell line reports its exit status and cat keeps the pane, so the
        # terminal the program left behind can be inspected and typed into. The shell outlives
        # a Ctrl-C meant for the program (a trap, unlike an ignored signal, is not inherited).
        command = 'sh -c \'trap : INT; "$@"; echo "%s$?]"; exec cat\' sh %s' % (EXIT_MARK, shlex.join(argv))
        self._tmux("new-session", "-d", "-s", "e2e", "-x", str(COLS), "-y", str(ROWS),
                   "-e", "TERM=tmux-256color", "-c", cwd, command)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def _tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        if result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")

    # Keys: tmux key names ("Enter", "Escape", "F10", "C-c") or, with literal=True, text.
    def send_keys(self, *keys, literal=False):
        self._tmux("send-keys", "-t", "e2e", *(("-l",) if literal else ()), *keys)

    def resize(self, cols, rows):
        """The user drags the terminal window to cols x rows."""
        self._tmux("resize-window", "-t", "e2e", "-x", str(cols), "-y", str(rows))

    def screen(self):
        text = self._tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        if text.endswith("\n"):
            text = text[:-1]  # a line end after the last row would scroll the first away
        screen = pyte.Screen(COLS, ROWS)
        pyte.Stream(screen).feed(text.replace("\n", "\r\n"))
        return screen

    def row(self, y):
        return self.screen().display[y - 1]

    def dump(self, screen=None):
        screen = screen or self.screen()
        return "\n".join("%2d|%s|" % (i + 1, line) for i, line in enumerate(screen.display))

    def pane(self, fmt):
        return self._tmux("display-message", "-p", "-t", "e2e", fmt).strip()

    def wait_for(self, text, row=None, col=None, timeout=None):
        """Waits until `text` shows (on `row`, at `col` when given); returns the screen."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            screen = self.screen()
            lines = screen.display if row is None else [screen.display[row - 1]]
            for line in lines:
                at = line.find(text)
                if at >= 0 and (col is None or at == col - 1):
                    return screen
            ended = text != EXIT_MARK and any(EXIT_MARK in line for line in screen.display)
            if ended or time.monotonic() > deadline:
                where = "" if row is None else " on row %d" % row
                why = "the program ended" if ended else "time-out"
                raise AssertionError("%r did not show%s (%s); the screen:\n%s"
                                     % (text, where, why, self.dump(screen)))
            time.sleep(POLL_S)

    def press_until(self, key, text, row=None, col=None, literal=False, timeout=None):
        """Presses `key` until `text` shows. A waiting screen flushes the keyboard when it starts,
        so a key pressed a moment too early is dropped, as it would be for a person; the key is
        pressed again after each second without the expected screen."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            self.send_keys(key, literal=literal)
            try:
                return self.wait_for(text, row=row, col=col, timeout=1.0)
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def wait_exit(self, timeout=None):
        """Waits until the program has ended; returns its exit status."""
        screen = self.wait_for(EXIT_MARK, timeout=timeout)
        for line in screen.display:
            at = line.find(EXIT_MARK)
            if at >= 0:
                return int(line[at + len(EXIT_MARK):].split("]", 1)[0])
        raise AssertionError("no exit status on the screen:\n" + self.dump(screen))

    def program_pid(self):
        """The process id of the program (the child of the pane's shell)."""
        shell = self.pane("#{pane_pid}")
        with open("/proc/%s/task/%s/children" % (shell, shell)) as f:
            return int(f.read().split()[0])

    def alternate_screen_on(self):
        return self.pane("#{alternate_on}") == "1"

    def cursor_visible(self):
        return self.pane("#{cursor_flag}") == "1"

    def assert_terminal_given_back(self, test):
        """After the program: the normal screen, a visible cursor, and typed text echoed."""
        test.assertFalse(self.alternate_screen_on(), self.dump())
        test.assertTrue(self.cursor_visible(), self.dump())
        self.send_keys("typed-after-exit", literal=True)
        self.wait_for("typed-after-exit")


class SilentLine:
    """A pseudo-terminal with nobody answering behind it: a port that opens but no programmer."""

    def __init__(self):
        self.master, slave = os.openpty()
        tty.setraw(slave)  # a fresh slave echoes
        self.path = os.ttyname(slave)
        os.close(slave)

    def close(self):
        os.close(self.master)

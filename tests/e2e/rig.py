"""What the end-to-end sessions share: the simulated programmer on a pseudo-terminal, the program
started against it (a full-screen session, or a batch command), the main-screen checks, the JSON
lines of batch commands checked against the schema in docs/, the image and settings the batch
runs use, and Intel HEX files written and read back.

The simulator binary is named by TRIMLEX8_SIM, or found beside the program.
"""

import fcntl
import json
import os
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from tmux_session import POLL_S, TmuxSession, binary

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
with open(os.path.join(DOCS, "batch-record.schema.json")) as schema_file:
    SCHEMA = json.load(schema_file)
try:
    import jsonschema
    jsonschema.Draft202012Validator.check_schema(SCHEMA)
    VALIDATOR = jsonschema.Draft202012Validator(SCHEMA,
                                                format_checker=jsonschema.FormatChecker())
except ImportError:  # the files that need it are left out then; the others check no schema
    VALIDATOR = None

NO_DEVICE = "/nonexistent/trimlex-e2e-port"
# The asan binaries are slow to start and to draw: every wait is generous, none is a fixed sleep.
TIMEOUT_S = 20.0
FULL_LAMP = "\u2588" * 3   # three 0xDB cells
DIM_LAMP = "\u2591" * 3    # three 0xB0 cells
LAMP_ROWS = {"WORKING": 9, "COMMS ERROR": 11, "COMPLETE": 13, "FAIL": 15}
QUIT_PROMPT = " Exit to DOS Y/N  "
TIOCGEXCL = 0x80045440  # _IOR('T', 0x40, int): is the terminal in exclusive mode?
BATCH_TIMEOUT_S = 300  # the longest a batch run may take, a lot of chips at 9600 baud


def sim_binary():
    return os.environ.get("TRIMLEX8_SIM") or os.path.join(os.path.dirname(binary()), "trimlex8-sim")


class Sim:
    """trimlex8-sim serving one pseudo-terminal, started under `prefix` (as another user); `path`
    is the /dev/pts name it printed."""

    def __init__(self, *options, prefix=()):
        self.process = subprocess.Popen([*prefix, sim_binary(), *options], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        line = self.process.stdout.readline().decode().strip()
        if not line.startswith("/dev/"):
            self.process.kill()
            raise RuntimeError("trimlex8-sim gave no device: %r %r"
                               % (line, self.process.stderr.read()))
        self.path = line

    def announce_reset(self):
        self.process.send_signal(signal.SIGUSR1)

    def stop(self):
        """Stops the programmer and closes the line, as pulling the cable would."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=TIMEOUT_S)
        self.process.stdout.close()
        self.process.stderr.close()


class BatchRun:
    """One batch command against a simulator, started at once in `folder`: the program (under
    `prefix`) on COM1 = the simulator, COM2 leading nowhere, with `arguments`. The simulator is
    `sim`, which the caller keeps, else one of its own (`sim_options`, under `sim_prefix`). The
    operator's lines `stdin` go in at once; with stdin=None the test gives them with enter().
    With `test` the run is ended and its own simulator stopped at the test's cleanup, so that the
    test may still use the simulator after `wait`; without, `wait` stops it. `wait` gives the exit
    status `code`, `stdout`, its JSON lines `records` (each checked against the schema) and
    `stderr`, what the test read of them as it ran (`lines`, `said`) first."""

    def __init__(self, folder, *arguments, sim=None, sim_options=(), sim_prefix=(), prefix=(),
                 env=None, stdin=b"", test=None):
        self.test = test
        self.own_sim = sim is None
        self.sim = sim or Sim(*sim_options, prefix=sim_prefix)
        if test and self.own_sim:
            test.addCleanup(self.sim.stop)
        self.process = subprocess.Popen(
            [*prefix, binary(), "--com1=" + self.sim.path, "--com2=" + NO_DEVICE, *arguments],
            cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=env)
        if test:
            test.addCleanup(self.reap)  # before its simulator stops
        self.lines = []  # the lines of stdout read while it ran
        self.said = []   # the lines of stderr read while it ran
        if stdin is not None:
            self.process.stdin.write(stdin)
            self.close_stdin()

    def close_stdin(self):
        if self.process.stdin:
            self.process.stdin.close()
            self.process.stdin = None

    def enter(self):
        self.process.stdin.write(b"\n")
        self.process.stdin.flush()

    def reap(self):
        """A run a failed test left going ends here, its pipes closed."""
        if self.process.returncode is None:
            self.process.kill()
            self.process.communicate(timeout=BATCH_TIMEOUT_S)

    def wait(self):
        self.close_stdin()
        out, err = self.process.communicate(timeout=BATCH_TIMEOUT_S)
        if self.own_sim and not self.test:
            self.sim.stop()
        self.code = self.process.returncode
        self.stdout = b"".join(self.lines) + out
        self.records = [json.loads(line) for line in self.stdout.decode().splitlines()
                        if line.startswith("{")]
        for record in self.records if VALIDATOR else ():
            VALIDATOR.validate(record)
        self.stderr = (b"".join(self.said) + err).decode()
        return self


class Session(unittest.TestCase):
    """A test case with a temporary current directory and a simulated programmer per test."""

    sim_options = ()

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.sim = Sim(*self.sim_options)
        self.addCleanup(self.sim.stop)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def start(self, *arguments, environment=()):
        """The program on COM1 = the simulator (COM2 leads nowhere) with its own arguments, and
        with variables such as "TERM=vt100" set in its environment."""
        argv = ["env", *environment, binary(), "--com1=" + self.sim.path, "--com2=" + NO_DEVICE,
                *arguments]
        session = TmuxSession(argv, self.dir.name, timeout=TIMEOUT_S)
        self.addCleanup(session.close)
        return session

    def wait_lamps(self, s, lit, timeout=None):
        """Waits until only the lamp labelled `lit` shows full blocks (all others dim, every label
        in place); its label is then drawn white."""
        def lamps(screen):
            return {label: (screen.display[row - 1][48:51], screen.display[row - 1][53:53 + len(label)])
                    for label, row in LAMP_ROWS.items()}
        want = {label: (FULL_LAMP if label == lit else DIM_LAMP, label) for label in LAMP_ROWS}
        deadline = time.monotonic() + (timeout or TIMEOUT_S)
        while lamps(screen := s.screen()) != want:
            if time.monotonic() > deadline:
                self.fail("only the %s lamp did not light; the screen:\n%s" % (lit, s.dump(screen)))
            time.sleep(POLL_S)
        self.assertEqual(screen.buffer[LAMP_ROWS[lit] - 1][53].fg, "white", s.dump(screen))

    def wait_lamp_test(self, s):
        """The programmer announced itself: all four lamps lit for a second, then COMPLETE."""
        screen = s.wait_for(FULL_LAMP, row=LAMP_ROWS["FAIL"], col=49)
        for row in LAMP_ROWS.values():
            self.assertEqual(screen.display[row - 1][48:51], FULL_LAMP, s.dump(screen))
        self.wait_lamps(s, "COMPLETE")

    def wait_ready(self, s):
        """After start-up: the menu waits for a key with COMPLETE lit."""
        self.wait_menu(s)
        self.wait_lamps(s, "COMPLETE")

    def wait_menu(self, s, timeout=None):
        """The main menu bar on rows 21 and 23: the program waits for a command key."""
        s.wait_for("F10.Quit", row=23, col=56, timeout=timeout)
        s.wait_for("F1.", row=21, col=2, timeout=timeout)

    def quit(self, s):
        self.wait_menu(s)
        s.press_until("F10", QUIT_PROMPT, row=3, col=24)
        s.send_keys("Y", literal=True)
        self.assertEqual(s.wait_exit(), 0, s.dump())
        s.assert_terminal_given_back(self)

    def assert_port_released(self):
        """Another program can take the serial device at once: it opens, locks, and is not
        left in exclusive mode."""
        fd = os.open(self.sim.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            exclusive = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
            self.assertEqual(exclusive, 0, "the serial device was left in exclusive mode")
        finally:
            os.close(fd)


def lines_until(stream, found):
    """The lines of `stream` up to the first for which `found` holds, that one included, or to
    its end: each read blocks until a line comes, and a program that ends unsaid ends it."""
    lines = []
    for line in iter(stream.readline, b""):
        lines.append(line)
        if found(line):
            break
    return lines


def _record(address, kind, data):
    body = bytes([len(data), address >> 8, address & 0xFF, kind]) + bytes(data)
    return ":%s%02X" % (body.hex().upper(), -sum(body) & 0xFF)


def record(address, data):
    """The Intel HEX data record of `data` at `address`, its line end included."""
    return _record(address, 0, data) + "\r\n"


def json_lines(stdout):
    """The JSON values of a command's standard output, one a line, each checked against the
    schema."""
    values = [json.loads(line) for line in stdout.decode().splitlines()]
    for value in values:
        VALIDATOR.validate(value)
    return values


def write_hex(path, runs):
    """Writes {address: bytes} as an Intel HEX file of 16-byte data records and the end record."""
    lines = []
    for start, data in sorted(runs.items()):
        for at in range(0, len(data), 16):
            lines.append(_record(start + at, 0, data[at:at + 16]))
    lines.append(_record(0, 1, b""))
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def read_hex(path, header_lines=0):
    """The bytes of a file's data records as {address: value}. After the first `header_lines`
    lines every line must be a record ending in CR LF, the last one the end record; a record with
    a wrong checksum or length fails."""
    image = {}
    with open(path, newline="") as f:
        lines = f.readlines()[header_lines:]
    if not lines or lines[-1] != ":00000001FF\r\n":
        raise AssertionError("%s does not end with the end record" % path)
    for line in lines:
        if not line.startswith(":") or not line.endswith("\r\n"):
            raise AssertionError("%r in %s is not a record line" % (line, path))
        body = bytes.fromhex(line[1:-2])
        if sum(body) & 0xFF or len(body) != body[0] + 5:
            raise AssertionError("bad record %r in %s" % (line, path))
        if body[3] == 0:
            address = body[1] << 8 | body[2]
            for i, value in enumerate(body[4:-1]):
                image[address + i] = value
    return image


def as_image(runs):
    return {start + i: value for start, data in runs.items() for i, value in enumerate(data)}


# A 4 KB image for the 4 KB devices: a few runs spread over the ROM, up to its last byte.
IMAGE_4K = {
    0x0000: bytes(range(0x40)),
    0x0800: bytes((0xA5 ^ i) for i in range(0x30)),
    0x0FE0: b"TRIMLEX end of ROM..............",
}
# The image of the batch runs (32 bytes from address 0), their encryption table (32 bytes from
# address 0), and settings that verify only the defined locations, so that a pass takes seconds.
IMAGE = record(0, range(0x01, 0x21)) + ":00000001FF\r\n"
TABLE = record(0, range(0x10, 0x30)) + ":00000001FF\r\n"
FAST_CONFIG = bytes(264) + bytes([0, 1, 1, 25, 0, 1, 0])


def prepare(folder):
    """The image A.HEX, the table T.ENC and the settings FAST.CFG of the batch runs, in `folder`."""
    for name, data in (("A.HEX", IMAGE.encode()), ("T.ENC", TABLE.encode()),
                       ("FAST.CFG", FAST_CONFIG)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

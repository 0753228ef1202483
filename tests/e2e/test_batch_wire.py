"""The batch `program` command puts the same bytes on the line, with the same pauses, as F2 in the
full-screen program: one image programmed both ways into a fresh simulated programmer, each run
writing a wire trace."""

import unittest

from rig import IMAGE_4K, BatchRun, Session, write_hex
from trace_file import chip_exchange, read_trace, records

# A pseudo-terminal has no baud timing and the two front ends draw differently between records:
# the record stream's length may differ by this share of it, and no more.
STREAM_TOLERANCE = 0.03
TIMEOUT_S = 120


class BatchWire(Session):
    def program_in_screen(self):
        s = self.start("--trace=" + self.path("screen.trace"), "IMAGE.HEX", "QM310", "/COM1",
                       "40PIN")
        self.wait_ready(s)
        s.press_until("F2", "Are you sure ?", row=22, col=25)
        s.send_keys("Y", literal=True)
        s.wait_for("Programming", row=24, col=44)
        self.wait_lamps(s, "COMPLETE", timeout=TIMEOUT_S)
        self.quit(s)
        return chip_exchange(read_trace(self.path("screen.trace")))

    def program_in_batch(self):
        done = BatchRun(self.dir.name, "program", "--device", "QM310", "--no-verify", "--quiet",
                        "--trace=batch.trace", "IMAGE.HEX").wait()
        self.assertEqual(done.code, 0, done.stderr)
        return chip_exchange(read_trace(self.path("batch.trace")))

    def test_program_sends_what_f2_sends_with_the_same_pauses(self):
        write_hex(self.path("IMAGE.HEX"), IMAGE_4K)
        screen = self.program_in_screen()
        batch = self.program_in_batch()

        self.assertEqual(b"".join(line.data for line in batch),
                         b"".join(line.data for line in screen))
        spans = {}
        for name, exchange in (("screen", screen), ("batch", batch)):
            stream = records(exchange)
            spans[name] = {
                "command to first record": stream[0].us - exchange[0].us,
                "first record to end record": stream[-1].us - stream[0].us,
                "end record to status query": exchange[-1].us - stream[-1].us,
            }
        for part, want in spans["screen"].items():
            with self.subTest(part):
                self.assertAlmostEqual(spans["batch"][part], want,
                                       delta=STREAM_TOLERANCE * want + 5000, msg=spans)


if __name__ == "__main__":
    unittest.main()

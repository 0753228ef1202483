"""Reads the wire trace the program writes with --trace=FILE and picks out the exchange of one
chip command.

Each line is `TIME DIR +SPAN HEX.. |TEXT|`: TIME the microseconds from the start of the trace to
the line's first byte, DIR TX (sent by the PC) or RX, SPAN the microseconds from its first byte to
its last, then the bytes in hex and as text. The hex fields end where the text begins (" |"), and
are the bytes themselves; the text is not needed.
"""

from collections import namedtuple

TraceLine = namedtuple("TraceLine", "us direction span_us data")

STATUS_QUERY = b"LEDSTATUS"
END_RECORD = b":00000001FF"


def read_trace(path):
    lines = []
    with open(path, encoding="ascii") as f:
        for text in f:
            head = text.partition(" |")[0].split()
            if len(head) < 4 or head[1] not in ("TX", "RX") or not head[2].startswith("+"):
                raise AssertionError("%r in %s is not a trace line" % (text, path))
            lines.append(TraceLine(int(head[0]), head[1], int(head[2][1:]),
                                   bytes(int(h, 16) for h in head[3:])))
    return lines


def chip_exchange(lines, verb=b" PROGRAM "):
    """The lines the PC sent from the chip command (" NORVANE name/40 PROGRAM ") through the
    status query that follows the end record, in their order."""
    sent = [line for line in lines if line.direction == "TX"]
    start = next((i for i, line in enumerate(sent)
                  if line.data.startswith(b" NORVANE ") and line.data.endswith(verb)), None)
    if start is None:
        raise AssertionError("no chip command%r in the trace" % verb)
    ended = False
    for i in range(start, len(sent)):
        ended = ended or sent[i].data.endswith(END_RECORD)
        if ended and sent[i].data == STATUS_QUERY:
            return sent[start:i + 1]
    raise AssertionError("the trace holds no status query after the end record")


def records(exchange):
    """The record lines of an exchange (the end record included)."""
    return [line for line in exchange if line.data.startswith(b":")]


def end_us(line):
    return line.us + line.span_us

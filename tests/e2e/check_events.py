"""Checks a station's event stream against docs/station-events.schema.json: every line one event
of the schema, the sequence numbers 1, 2, 3, ... in the order of the lines, and each slot's run
starting with run-start and ending with run-end. Used by the end-to-end tests, and run by the
in-process station tests on the stream they wrote: `check_events.py FILE` exits 0 when it holds.
"""

import json
import os
import sys

import jsonschema

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
with open(os.path.join(DOCS, "station-events.schema.json")) as schema_file:
    SCHEMA = json.load(schema_file)
jsonschema.Draft202012Validator.check_schema(SCHEMA)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def check_events(text):
    """The events of the stream `text`, checked; raises on the first fault."""
    events = [json.loads(line) for line in text.splitlines()]
    per_slot = {}
    for n, event in enumerate(events, 1):
        VALIDATOR.validate(event)
        if event["seq"] != n:
            raise ValueError("line %d has seq %d" % (n, event["seq"]))
        per_slot.setdefault(event["slot"], []).append(event["event"])
    for slot, kinds in per_slot.items():
        if kinds[0] != "run-start" or kinds[-1] != "run-end" or kinds.count("run-end") != 1:
            raise ValueError("slot %s: %s ... %s" % (slot, kinds[0], kinds[-1]))
    return events


if __name__ == "__main__":
    with open(sys.argv[1]) as stream:
        check_events(stream.read())

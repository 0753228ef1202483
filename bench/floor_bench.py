"""The floor log's sender against a throw-away PostgreSQL server (tests/e2e/pg_server.py):
- catch-up: 10,000 records written while no sender ran reach the server, from the start of the
  sender to the last commit;
- the writer's cost: a bench writes records to its local log one synced transaction each, with
  no sender, with a sender and the server well, with every statement of the server delayed
  500 ms (pg_sleep in a trigger), and with the server stopped. The time per record (the write
  and the calls it makes on the sender) must not change with the server.
- the chip work's time per pass: the real program's automatic sequence, chip after chip against
  a simulator, with its records sent to the server, the server well, slow and stopped, against
  the same run with the embedded log alone (no server named).
Usage: floor_bench.py PATH-TO-floor_probe [RECORDS] [PATH-TO-trimlex9]
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from pg_server import ThrowawayPostgres, have_server  # noqa: E402

SLOW = """
CREATE OR REPLACE FUNCTION trimlex_slow() RETURNS trigger AS $$
BEGIN PERFORM pg_sleep(0.5); RETURN NULL; END $$ LANGUAGE plpgsql;
CREATE TRIGGER slow_operations BEFORE INSERT ON operations
  FOR EACH STATEMENT EXECUTE FUNCTION trimlex_slow();
CREATE TRIGGER slow_steps BEFORE INSERT ON steps
  FOR EACH STATEMENT EXECUTE FUNCTION trimlex_slow();
"""
FAST = "DROP TRIGGER slow_operations ON operations; DROP TRIGGER slow_steps ON steps;"


def line(name, value, goal):
    print("%-58s %14s   goal %s" % (name, value, goal))


def probe(program, pg, log, *options):
    done = subprocess.run([program, log, pg.uri(), *options], env=pg.client_env(),
                          capture_output=True, text=True, check=True, timeout=600)
    return json.loads(done.stdout.splitlines()[-1])


def catch_up(program, pg, folder, records):
    log = os.path.join(folder, "catch-up.db")
    probe(program, pg, log, "--no-send", "--write", str(records), "--bench", "catch-up")
    end = probe(program, pg, log, "--drain", "60")
    if end["waiting"] != 0:
        raise SystemExit("catch-up left %d records: %s" % (end["waiting"], end["problem"]))
    stored = pg.admin_sql("SELECT count(*) FROM operations WHERE bench = 'catch-up'", "trimlex")
    line("catch-up of %d queued records" % records, "%.2f s" % (end["drain_ms"] / 1000),
         "<= 5 s (%s stored)" % stored[0][0])


def per_record(program, pg, folder, records, rounds=3):
    """Milliseconds per record of the writer under each condition of the server, the conditions
    taken in turn for `rounds` rounds so that a drift of the machine touches all alike."""
    conditions = [
        ("no sender", ("--no-send",), lambda: None, lambda: None),
        ("server well", (), lambda: None, lambda: None),
        ("server slow", (), lambda: pg.admin_sql(SLOW, "trimlex"),
         lambda: pg.admin_sql(FAST, "trimlex")),
        ("server stopped", (), pg.stop, pg.start),
    ]
    figures = {name: [] for name, *_ in conditions}
    for r in range(rounds):
        for name, options, before, after in conditions:
            log = os.path.join(folder, "%s-%d.db" % (name.replace(" ", "-"), r))
            before()
            end = probe(program, pg, log, "--write", str(records), "--drain", "0", "--bench",
                        name, *options)
            after()
            figures[name].append((end["loop_ms"] / records, end["call_ms_max"]))
    base = statistics.median(per for per, _ in figures["no sender"])
    for name, runs in figures.items():
        per = statistics.median(p for p, _ in runs)
        line("writer, %s: ms per record" % name, "%.3f" % per,
             "= no sender: %+.1f %% (longest sender call %.3f ms)"
             % (100 * (per - base) / base, max(c for _, c in runs)))


def pass_times(pg, folder, passes, rounds=2):
    """Milliseconds a pass of the automatic sequence takes (the records' durationMs, a run of
    `passes` chips: the first programmed, the others failing their blank check), the median of
    the runs under each condition of the server, the conditions in turn for `rounds` rounds."""
    from floor_benches import start_benches
    conditions = [
        ("embedded log alone", None, lambda: None, lambda: None),
        ("server well", pg.uri(), lambda: None, lambda: None),
        ("server slow", pg.uri(), lambda: pg.admin_sql(SLOW, "trimlex"),
         lambda: pg.admin_sql(FAST, "trimlex")),
        ("server stopped", pg.uri(), pg.stop, pg.start),
    ]
    figures = {name: [] for name, *_ in conditions}
    for r in range(rounds):
        for name, uri, before, after in conditions:
            run_folder = os.path.join(folder, "%s-%d" % (name.replace(" ", "-"), r))
            os.mkdir(run_folder)
            env = dict(pg.client_env(), XDG_DATA_HOME=run_folder, XDG_CONFIG_HOME=run_folder)
            before()
            run, = [b.wait() for b in start_benches(
                run_folder, uri or os.path.join(run_folder, "production.db"), env, 1, passes,
                extra=("--log-drain=0",), prefix=name)]
            after()
            figures[name].append(sum(rec["durationMs"] for rec in run.records
                                     if "durationMs" in rec) / passes)
    base = statistics.median(figures["embedded log alone"])
    for name, times in figures.items():
        per = statistics.median(times)
        line("pass of the automatic sequence, %s: ms" % name, "%.1f" % per,
             "within 1 %% of the embedded log alone: %+.2f %%" % (100 * (per - base) / base))


def main():
    program = sys.argv[1]
    records = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    trimlex9 = sys.argv[3] if len(sys.argv) > 3 else None
    if trimlex9:
        os.environ.setdefault("TRIMLEX9_BINARY", os.path.abspath(trimlex9))
    if not have_server():
        line("floor log", "no PostgreSQL", "(Debian package postgresql)")
        return
    # The local logs on the disk the program's own would be on, not in a memory file system.
    with ThrowawayPostgres() as pg, tempfile.TemporaryDirectory(dir=os.path.expanduser("~")) \
            as folder:
        catch_up(program, pg, folder, records)
        per_record(program, pg, folder, 500)
        if trimlex9:
            pass_times(pg, folder, 6)


if __name__ == "__main__":
    main()

"""The live floor page against a floor's PostgreSQL server of 1,000,000 records (a throw-away
server of tests/e2e/pg_server.py, filled by the server itself in one statement per table, as
floor_page_bench fills a log file): one look at the page's figures (goal: under 50 ms; the
floor_page_bench figure `BM_FloorPageLook/server`) and the page's first paint in headless
Chromium (goal: under 1 s), the page reading the server directly.

    floor_page_server_bench.py TRIMLEX9 FLOOR_PAGE_BENCH
"""

import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from browser import Browser  # noqa: E402
from pg_server import ThrowawayPostgres  # noqa: E402


def migrations():
    with open(os.path.join(HERE, "..", "log", "schema.h")) as f:
        return re.findall(r'R"sql\((.*?)\)sql"', f.read(), re.S)


# 100 days of chips up to now, one every 8.64 s, of 8 benches of 4 slots; 1,000 lots of 1,000
# records, the last 8 open; 3 % failed.
FILL = """
INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port, device_path,
  firmware, device, package, operation, file, checksum, sha256, result, fail_address, reason,
  version, job, job_sha256, cause, slot)
SELECT 'id-' || lpad(g::text, 7, '0'),
  to_char(to_timestamp(%(start)d + g * 8.64) AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  8600, 'BENCH-' || (g %% 8), 'ann', 'LOT-' || lpad((g / 1000)::text, 4, '0'), 'COM1',
  '/dev/ttyUSB0', '4.2', 'QM9X490', '40PIN', 'auto', 'A.HEX', '1A2B', 'ab',
  CASE WHEN (g * 2654435761) %% 100 < 3 THEN 'chip failed' ELSE 'pass' END,
  CASE WHEN (g * 2654435761) %% 100 < 3 THEN g %% 4096 END,
  CASE WHEN (g * 2654435761) %% 100 < 3 THEN 'VERIFY' ELSE '' END, '4.7',
  'job-' || lpad((g / 1000)::text, 4, '0'), 'job-' || lpad((g / 1000)::text, 4, '0'),
  CASE WHEN (g * 2654435761) %% 100 < 3 THEN 'verify-mismatch' ELSE '' END,
  ((g / 8) %% 4 + 1)::text
FROM generate_series(0, 999999) g;
INSERT INTO lots SELECT 'job-' || lpad(l::text, 4, '0'), 'job-' || lpad(l::text, 4, '0'),
  'LOT-' || lpad(l::text, 4, '0'), CASE WHEN l >= 992 THEN 2000 ELSE 970 END, '', 'BENCH-0', 'h',
  CASE WHEN l >= 992 THEN 900 ELSE 970 END, CASE WHEN l >= 992 THEN 900 ELSE 970 END, 0, 1,
  to_char(to_timestamp(%(start)d + l * 8640) AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
FROM generate_series(0, 999) l;
INSERT INTO bench_status SELECT 'BENCH-' || b, s::text, 'program', %(ms)d, 'pass', 'LOT-0999',
  'job-0999', %(ms)d FROM generate_series(0, 7) b, generate_series(1, 4) s;
ANALYZE;
"""


def main():
    trimlex9, page_bench = sys.argv[1], sys.argv[2]
    with ThrowawayPostgres() as pg:
        env = pg.client_env()
        schema = "".join(sql + "UPDATE schema_version SET version = %d;\n" % (n + 1)
                         for n, sql in enumerate(migrations()))
        now = int(time.time())
        started = time.monotonic()
        subprocess.run(["psql", pg.uri(), "-XAtq", "-v", "ON_ERROR_STOP=1", "-c",
                        schema + FILL % {"start": now - 100 * 86400, "ms": now * 1000}],
                       env=env, check=True, capture_output=True, timeout=600)
        print("floor page on a server: 1,000,000 records made in %.0f s"
              % (time.monotonic() - started))
        env = dict(env, FLOOR_PAGE_SERVER=pg.uri(), TZ="UTC-23")
        done = subprocess.run([page_bench, "--benchmark_filter=server"], env=env,
                              capture_output=True, text=True, timeout=600)
        for line in done.stdout.splitlines():
            if "BM_FloorPageLook" in line:
                print("floor page on a server: " + " ".join(line.split()))
        server = subprocess.Popen([trimlex9, "log", "serve", "--log=" + pg.uri(), "--listen",
                                   "127.0.0.1:0"], env=env, stdout=subprocess.PIPE)
        try:
            port = int(re.search(r":(\d+)/", server.stdout.readline().decode()).group(1))
            browser = Browser(1280, 1000)
            try:
                t0 = time.monotonic()
                browser.open("http://127.0.0.1:%d/" % port)
                browser.wait_for("document.body.dataset.updates >= 1", 10)
                print("floor page on a server: first paint with the figures %.0f ms (goal: under "
                      "1000 ms)" % ((time.monotonic() - t0) * 1000))
            finally:
                browser.close()
        finally:
            server.terminate()
            server.wait(timeout=20)


if __name__ == "__main__":
    main()

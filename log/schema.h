#pragma once
// The production log's tables. One row of `operations` is one chip operation of either front end
// (an automatic-sequence pass is one row, its steps are rows of `steps`). The same statements
// create the log in the embedded database and on a database server, so they keep to the types
// both understand. The version lives in the database (`schema_version`); `kMigrations[n]` takes
// a log of version n to version n + 1, and a program refuses a log newer than it knows.

#include <array>
#include <iterator>
#include <string_view>

namespace trimlex::prodlog {

// What ended an operation, as the log and its reports name it.
inline constexpr std::array<std::string_view, 5> kResults = {"pass", "chip failed", "socket",
                                                             "link", "interrupted"};

inline constexpr std::string_view kMigrations[] = {
    // 0 -> 1: the first log.
    R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version (version) VALUES (0);
CREATE TABLE operations (
  id           TEXT PRIMARY KEY,   -- UUID, made where the operation ran
  started_utc  TEXT NOT NULL,      -- ISO 8601 UTC with milliseconds: 2026-12-25T01:02:03.456Z
  duration_ms  BIGINT NOT NULL,
  bench        TEXT NOT NULL,
  operator     TEXT NOT NULL,
  lot          TEXT NOT NULL,      -- empty when no lot was named
  port         TEXT NOT NULL,      -- COM1 or COM2
  device_path  TEXT NOT NULL,
  firmware     TEXT NOT NULL,
  device       TEXT NOT NULL,      -- the device keyword: QM9X490
  package      TEXT NOT NULL,      -- 40PIN or 44PIN
  operation    TEXT NOT NULL,      -- blank erase program verify read security encryption auto
  file         TEXT NOT NULL,      -- empty for an operation without a file
  checksum     TEXT NOT NULL,      -- the buffer checksum as the status line shows it
  sha256       TEXT NOT NULL,      -- of the file's bytes; empty without a file
  result       TEXT NOT NULL,      -- one of kResults
  fail_address BIGINT,             -- where the programmer gave one
  reason       TEXT NOT NULL,      -- in the programmer's and the screens' own words
  version      TEXT NOT NULL       -- of this program
);
CREATE TABLE steps (
  operation_id TEXT NOT NULL REFERENCES operations (id),
  seq          INTEGER NOT NULL,   -- 1, 2, ... in the order the steps ran
  step         TEXT NOT NULL,      -- blank erase program verify security encryption
  result       TEXT NOT NULL,      -- pass, fail, or interrupted for a step cut off
  PRIMARY KEY (operation_id, seq)
);
CREATE INDEX operations_started ON operations (started_utc);
CREATE INDEX operations_lot ON operations (lot, started_utc);
CREATE INDEX operations_device ON operations (device, started_utc);
CREATE INDEX operations_file ON operations (file, started_utc);
CREATE INDEX operations_bench ON operations (bench, started_utc);
)sql",
    // 1 -> 2: the production job an operation ran for (its name, empty outside a job) and
    // the SHA-256 of the job file; a lot resumes by counting the records of its job.
    R"sql(
ALTER TABLE operations ADD COLUMN job TEXT NOT NULL DEFAULT '';
ALTER TABLE operations ADD COLUMN job_sha256 TEXT NOT NULL DEFAULT '';
CREATE INDEX operations_job ON operations (job_sha256, started_utc);
)sql",
    // 2 -> 3: serial numbers. One counter per scheme name, and a row per number handed out,
    // reserved before its chip is programmed and settled when the chip's result is known; a
    // record of a serialized chip holds its number.
    R"sql(
CREATE TABLE serial_schemes (
  name         TEXT PRIMARY KEY,   -- --serial-name, else the scheme's text
  scheme       TEXT NOT NULL,      -- ADDR:LEN:FORMAT:FIRST[:STEP[:LAST]] as first given
  next_number  BIGINT NOT NULL     -- the counter's next number; -1 once the numbers ran out
);
CREATE TABLE serial_numbers (
  name         TEXT NOT NULL REFERENCES serial_schemes (name),
  number       BIGINT NOT NULL,
  state        TEXT NOT NULL,      -- reserved used burnt free (a failed chip's, for the next)
  holder       TEXT NOT NULL,      -- the process that reserved it: host boot-id pid start-time
  reserved_utc TEXT NOT NULL,
  operation_id TEXT,               -- the chip's operation, once recorded
  PRIMARY KEY (name, number)
);
CREATE INDEX serial_numbers_state ON serial_numbers (state, name, number);
ALTER TABLE operations ADD COLUMN serial BIGINT;
CREATE INDEX operations_serial ON operations (serial);
)sql",
    // 3 -> 4: which records a database server has confirmed, kept in the bench's local log so
    // that a record reaches each server once, whenever that server answers. `server` is the
    // connection URI as the bench names it. On a server the table stays empty.
    R"sql(
CREATE TABLE floor_sent (
  server TEXT NOT NULL,
  id     TEXT NOT NULL,              -- operations.id
  PRIMARY KEY (server, id)
);
)sql",
    // 4 -> 5: serial numbers of a floor. The floor's server keeps the counter and hands its
    // numbers to the benches a block at a time; a bench keeps its blocks in its local log and
    // reserves its chips' numbers from them. `server` says where a counter lives: '' in this
    // database, else the URI of the server whose blocks feed it.
    R"sql(
ALTER TABLE serial_schemes ADD COLUMN server TEXT NOT NULL DEFAULT '';
CREATE TABLE serial_blocks (
  server       TEXT NOT NULL,      -- on a bench the server's URI; on the server ''
  name         TEXT NOT NULL,      -- the counter
  first_number BIGINT NOT NULL,
  last_number  BIGINT NOT NULL,    -- the block's numbers: first, first + step, ... up to last
  step         BIGINT NOT NULL,
  next_number  BIGINT NOT NULL,    -- on a bench the block's next number, -1 once used up
  bench        TEXT NOT NULL,      -- the bench it was handed to
  holder       TEXT NOT NULL,      -- the process that took it
  taken_utc    TEXT NOT NULL,
  PRIMARY KEY (server, name, first_number)
);
)sql",
    // 5 -> 6: why an operation did not pass, beside the programmer's words: one of the keywords
    // of ops/causes.h ('' for a pass). Rows before it take the cause their result, reason,
    // failed step or operation names (an empty socket the sequence called FAIL stays a failed
    // blank check: the row cannot tell), and the failed step of an interrupted operation
    // becomes the interrupted step it was.
    R"sql(
ALTER TABLE operations ADD COLUMN cause TEXT NOT NULL DEFAULT '';
UPDATE steps SET result = 'interrupted' WHERE result = 'fail' AND operation_id IN
  (SELECT id FROM operations WHERE result = 'interrupted');
UPDATE operations SET cause = CASE
  WHEN result = 'link' THEN 'link-fault'
  WHEN result = 'interrupted' THEN 'interrupted'
  WHEN reason = 'EMPTY SOCKET' THEN 'empty-socket'
  WHEN reason = 'FAULTY DEVICE' THEN 'faulty'
  WHEN reason = 'foreign part refused' THEN 'foreign-part'
  WHEN reason = 'SECURED' THEN 'secured'
  WHEN reason = 'ENCRYPTION' THEN 'encryption'
  ELSE coalesce(
    (SELECT CASE step WHEN 'blank' THEN 'blank-check' WHEN 'erase' THEN 'erase'
                      WHEN 'program' THEN 'program' WHEN 'verify' THEN 'verify-mismatch'
                      ELSE 'security' END
       FROM steps WHERE steps.operation_id = operations.id AND steps.result = 'fail'
       ORDER BY seq LIMIT 1),
    CASE operation WHEN 'blank' THEN 'blank-check' WHEN 'erase' THEN 'erase'
                   WHEN 'verify' THEN 'verify-mismatch' WHEN 'read' THEN 'read'
                   WHEN 'security' THEN 'security' WHEN 'encryption' THEN 'encryption'
                   ELSE 'program' END)
  END
WHERE result <> 'pass';
)sql",
    // 6 -> 7: the places of production lots. A lot's count is a budget shared by every run of
    // it, on one PC or on every bench of a floor: a run takes a chip's place before the chip's
    // work and keeps it when the chip counts, else gives it back. One row per holder: in a
    // bench's log for a lot counted there (`server` ''), or for the places a floor's server gave
    // it (`server` that URI); on the server, one row per holder of every bench. The holder
    // "earlier runs" holds the bench's chips of the lot counted before places were kept.
    R"sql(
CREATE TABLE lots (
  job_sha256   TEXT NOT NULL,      -- the job file's SHA-256: the lot's key
  job          TEXT NOT NULL,      -- the job's name
  lot          TEXT NOT NULL,      -- the lot's name
  count        BIGINT NOT NULL,    -- the chips the lot holds
  server       TEXT NOT NULL,      -- on a bench '' or the URI of the server giving the places
  bench        TEXT NOT NULL,
  holder       TEXT NOT NULL,      -- the run: host boot-id pid start-time
  places       BIGINT NOT NULL,    -- places the holder has taken: done + at_work + held ahead
  done         BIGINT NOT NULL,    -- of them, chips that counted
  at_work      BIGINT NOT NULL,    -- of them, chips being worked on now
  server_knows INTEGER NOT NULL,   -- on a bench, places of a server: 1 once it holds these figures
  updated_utc  TEXT NOT NULL,
  PRIMARY KEY (job_sha256, server, bench, holder)
);
)sql",
    // 7 -> 8: the slot of a station that ran the operation ('' for a command on one port), and
    // the fingerprint of the key that signed the job it ran for ('' for an unsigned job or none).
    R"sql(
ALTER TABLE operations ADD COLUMN slot TEXT NOT NULL DEFAULT '';
ALTER TABLE operations ADD COLUMN signer TEXT NOT NULL DEFAULT '';
)sql",
    // 8 -> 9: what each bench and slot is doing now, one row each, rewritten at every step of its
    // chip work and sent on to the floor's server, where the latest `updated_ms` wins. Times are
    // UTC milliseconds since the epoch.
    R"sql(
CREATE TABLE bench_status (
  bench        TEXT NOT NULL,
  slot         TEXT NOT NULL,      -- '' for a command on one port
  step         TEXT NOT NULL,      -- the step under way (program, verify...), waiting, stopped
  since_ms     BIGINT NOT NULL,    -- when that step began
  last_result  TEXT NOT NULL,      -- of the last chip, one of kResults; '' before the first
  lot          TEXT NOT NULL,      -- the lot's name, '' outside a lot
  job_sha256   TEXT NOT NULL,      -- the job's, '' outside a job
  updated_ms   BIGINT NOT NULL,
  PRIMARY KEY (bench, slot)
);
)sql",
};

// The version this program writes and reads.
inline constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

}  // namespace trimlex::prodlog

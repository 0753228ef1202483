"""Released jobs through the real binary on a bench that trusts the engineer's key: the signed
job runs on trimlex8-sim and its records name the signer; the job edited between two chips
stops the lot; a job signed by another key, a chip command outside a job, the full screen and a
trust folder that breaks its rule are refused. No byte of the secret key shows in any output, trace or log of the runs.

The trust folder is the one this build was made with (the test build's own, under the build
tree): the test makes it fresh and removes it, and runs alone, since a bench that trusts a key
refuses the chip commands of every other test."""

import base64
import os
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

from rig import NO_DEVICE, BatchRun, json_lines, lines_until, prepare
from test_batch import TIMEOUT_S
from tmux_session import binary

TRUST_DIR = os.environ.get("TRIMLEX9_TRUST_DIR", "")


def build_tree():
    return os.path.dirname(os.path.dirname(os.path.abspath(binary())))


@unittest.skipUnless(TRUST_DIR and os.path.abspath(TRUST_DIR).startswith(build_tree() + os.sep),
                     "the program was built with a trust folder outside its build tree")
@unittest.skipUnless(os.geteuid() == 0, "the trust folder must belong to root: run as root")
class SignedJobs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        prepare(self.dir.name)
        self.said = []  # every output of every command, for the look for the secret key
        for name in ("alice", "bob"):
            self.run_ok("key", "new", name)
        self.run_ok("job", "new", "LOT.toml", "A.HEX", "--device", "QM310", "--config",
                    "FAST.CFG", "--verify=programmer", "--count", "2", "--lot", "L1")
        self.run_ok("job", "sign", "LOT.toml", "--key", "alice.key")
        shutil.rmtree(TRUST_DIR, ignore_errors=True)
        os.mkdir(TRUST_DIR, 0o755)
        self.addCleanup(shutil.rmtree, TRUST_DIR, True)
        shutil.copy(self.path("alice.pub"), os.path.join(TRUST_DIR, "alice.pub"))
        os.chmod(os.path.join(TRUST_DIR, "alice.pub"), 0o644)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def environment(self):
        return dict(os.environ, XDG_DATA_HOME=self.dir.name)

    def trimlex9(self, *arguments):
        """A command that needs no programmer; its standard input is no terminal."""
        done = subprocess.run([binary(), "--com1=" + NO_DEVICE, "--com2=" + NO_DEVICE, *arguments],
                              cwd=self.dir.name, env=self.environment(), capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT_S)
        self.said += [done.stdout, done.stderr]
        return done

    def run_ok(self, *arguments):
        done = self.trimlex9(*arguments)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        return done

    def bench(self, *arguments, **run):
        return BatchRun(self.dir.name, *arguments, env=self.environment(), test=self, **run)

    def secret_forms(self):
        """The secret key's seed and libsodium's 64-byte secret (seed and public key), in hex
        and in base64."""
        with open(self.path("alice.key")) as f:
            lines = dict(line.split(" ", 1) for line in f.read().splitlines()[1:])
        seed = base64.b64decode(lines["seed"].split()[1])
        public = base64.b64decode(lines["public"].split(":")[1])
        self.assertEqual(len(seed), 32)
        forms = []
        for secret in (seed, seed + public):
            forms += [secret.hex().encode(), secret.hex().upper().encode(),
                      base64.b64encode(secret), base64.b64encode(secret).rstrip(b"=")]
        return forms

    def test_a_trusting_bench_runs_the_released_job_only(self):
        self.assertIn("valid, trusted", self.run_ok("job", "check", "LOT.toml").stdout.decode())
        run = self.bench("auto", "--job", "LOT.toml", "--repeat", "--json", "--trace", "T.TRC",
                         stdin=None)
        said = lines_until(run.process.stderr, lambda line: b"Next chip:" in line)
        self.assertIn(b"Next chip:", said[-1], b"".join(said))
        with open(self.path("LOT.toml"), "ab") as f:
            f.write(b"# edited after signing\n")
        run.enter()
        done = run.wait()
        self.said += [done.stdout, b"".join(said), done.stderr.encode()]
        self.assertEqual(done.code, 3, done.stderr)
        self.assertIn("LOT.toml changed: its SHA-256 is not the lot's", done.stderr)
        records = json_lines(done.stdout)
        signer = self.run_ok("key", "show", "alice.pub").stdout.decode().split()[1]
        self.assertEqual(records[0]["result"], "pass")
        self.assertEqual([r.get("signer") for r in records], [signer, signer])
        with sqlite3.connect(self.path("trimlex9/production.db")) as db:
            self.assertEqual(db.execute("SELECT DISTINCT signer FROM operations").fetchall(),
                             [(signer,)])
        listed = self.run_ok("log", "list").stdout.decode()
        self.assertIn(signer.split(":")[1][:16], listed)

        # Refused before any chip work: a job signed by a key the bench does not trust, a chip
        # command outside a job, and the full screen, which works on any file.
        self.run_ok("job", "sign", "LOT.toml", "--key", "bob.key")
        for what, arguments, code, message in (
                ("signed by bob", ("auto", "--job", "LOT.toml"), 3, "a key not trusted here"),
                ("outside a job", ("program", "A.HEX", "--device", "QM310"), 2,
                 "this bench runs released jobs only"),
                ("the full screen", (), 2, "this bench runs released jobs only")):
            with self.subTest(what):
                done = self.trimlex9(*arguments)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr.decode())
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)

        # A trust folder that breaks its rule is named and refused, never ignored.
        os.chmod(TRUST_DIR, 0o775)
        for arguments in (("auto", "--job", "LOT.toml"), ("job", "check", "LOT.toml"),
                          ("program", "A.HEX", "--device", "QM310")):
            with self.subTest(arguments[0]):
                done = self.trimlex9(*arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("trust folder: " + TRUST_DIR + ": it is writable by group or others",
                              done.stderr.decode())

        # No byte of the secret key in any output, trace or log, in any form.
        outputs = self.said[:]
        for folder, _, names in os.walk(self.dir.name):
            for name in names:
                if os.path.join(folder, name) != self.path("alice.key"):
                    with open(os.path.join(folder, name), "rb") as f:
                        outputs.append(f.read())
        self.assertTrue(os.path.exists(self.path("T.TRC")))
        for form in self.secret_forms():
            for output in outputs:
                self.assertNotIn(form, output)


if __name__ == "__main__":
    unittest.main()

"""A throw-away PostgreSQL server for the tests: Debian's server binaries (not on PATH) run a
cluster of the tests' own in a temporary folder, listening on a socket folder of its own and on
no TCP port, so the machine's own cluster (Debian may have started one on 5432) is left alone.
PostgreSQL refuses to run as root: as root the cluster belongs to the unprivileged `postgres`
user, otherwise to the user running the tests. Passwords are checked (scram-sha-256) and travel
only through a password file, as a bench gives them.

    with ThrowawayPostgres() as pg:
        uri = pg.uri()              # postgresql:///trimlex?host=...&user=bench
        env = pg.client_env()       # PGPASSFILE for that user
        pg.stop(); pg.start()       # the server away for a while

A test file with one server for all its tests imports setUpModule and tearDownModule from here
and derives its tests from OnServer (self.pg, self.dir).
"""

import glob
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

DATABASE = "trimlex"
USER = "bench"
PASSWORD = "bench-secret"


def server_bin():
    """The folder of Debian's server binaries, the newest version installed."""
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/pg_ctl"))
    if not found:
        raise RuntimeError("PostgreSQL server binaries not found (Debian package postgresql)")
    return os.path.dirname(found[-1])


def have_server():
    try:
        server_bin()
        return True
    except RuntimeError:
        return False


SERVER = None  # the test file's one throw-away server, while its tests run


def setUpModule():
    """Starts the test file's server; a file that imports this and tearDownModule has one."""
    global SERVER
    if have_server():
        SERVER = ThrowawayPostgres()
        try:
            SERVER.start()
        except BaseException:
            SERVER.cleanup()
            raise


def tearDownModule():
    if SERVER:
        SERVER.cleanup()


class OnServer(unittest.TestCase):
    """A test with the file's server running (skipped without Debian's postgresql package) and
    a folder of its own, `self.dir`."""

    folder_prefix = "trimlex-floor-"

    def setUp(self):
        if SERVER is None:
            self.skipTest("needs Debian's postgresql package")
        self.pg = SERVER
        if not self.pg.running:
            self.pg.start()
        self.dir = tempfile.mkdtemp(prefix=self.folder_prefix)
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)


class ThrowawayPostgres:
    def __init__(self):
        self.bin = server_bin()
        self.root = tempfile.mkdtemp(prefix="trimlex-pg-")
        self.data = os.path.join(self.root, "data")
        self.socket = os.path.join(self.root, "sock")
        self.owner = "postgres" if os.geteuid() == 0 else None
        os.mkdir(self.socket)
        os.chmod(self.root, 0o755)
        if self.owner:
            entry = pwd.getpwnam(self.owner)
            for path in (self.root, self.socket):
                os.chown(path, entry.pw_uid, entry.pw_gid)
        self.running = False

    def _as_owner(self, *command, **kwargs):
        prefix = ["runuser", "-u", self.owner, "--"] if self.owner else []
        return subprocess.run(prefix + list(command), check=True, capture_output=True,
                              timeout=120, **kwargs)

    def _init(self):
        superuser_password = os.path.join(self.root, "superuser.pw")
        with open(superuser_password, "w") as f:
            f.write(PASSWORD + "-admin\n")
        if self.owner:
            entry = pwd.getpwnam(self.owner)
            os.chown(superuser_password, entry.pw_uid, entry.pw_gid)
        os.chmod(superuser_password, 0o600)
        self._as_owner(os.path.join(self.bin, "initdb"), "-D", self.data, "-U", "postgres",
                       "--auth=scram-sha-256", "--pwfile=" + superuser_password,
                       "--encoding=UTF8", "--no-sync")
        with open(os.path.join(self.data, "postgresql.conf"), "a") as f:
            f.write("listen_addresses = ''\nunix_socket_directories = '%s'\nfsync = off\n"
                    % self.socket)

    def start(self):
        """Starts the server (the cluster is made the first time), and waits until it answers."""
        if not os.path.isdir(self.data):
            self._init()
            self._start_server()
            self._create_bench_user()
        else:
            self._start_server()

    def _start_server(self):
        self._as_owner(os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-w", "-l",
                       os.path.join(self.root, "server.log"), "start")
        self.running = True

    def stop(self, mode="fast"):
        if self.running:
            self._as_owner(os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-w", "-m", mode,
                           "stop")
            self.running = False

    def admin_sql(self, sql, database="postgres"):
        """Runs `sql` as the superuser; its output rows, one a line, fields split by |."""
        env = dict(os.environ, PGPASSWORD=PASSWORD + "-admin")
        done = subprocess.run(["psql", "-h", self.socket, "-U", "postgres", "-d", database,
                               "-XAtq", "-v", "ON_ERROR_STOP=1", "-c", sql],
                              env=env, check=True, capture_output=True, timeout=60)
        return [row.split("|") for row in done.stdout.decode().splitlines()]

    def _create_bench_user(self):
        self.admin_sql("CREATE ROLE %s LOGIN PASSWORD '%s'" % (USER, PASSWORD))
        self.admin_sql("CREATE DATABASE %s OWNER %s" % (DATABASE, USER))

    def uri(self, user=USER):
        """The connection URI of the tests' database: no password in it."""
        return "postgresql:///%s?host=%s&user=%s" % (DATABASE, self.socket, user)

    def passfile(self, password=PASSWORD):
        """A password file for the bench user (mode 0600, as libpq wants it)."""
        path = os.path.join(self.root, "pgpass-%d" % abs(hash(password)))
        with open(path, "w") as f:
            f.write("*:*:*:%s:%s\n" % (USER, password))
        os.chmod(path, 0o600)
        return path

    def client_env(self, password=PASSWORD):
        """The environment a bench process gets: its credentials through PGPASSFILE only."""
        env = dict(os.environ, PGPASSFILE=self.passfile(password))
        env.pop("PGPASSWORD", None)
        return env

    def cleanup(self):
        try:
            self.stop("immediate")
        finally:
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.cleanup()
            raise
        return self

    def __exit__(self, *exc):
        self.cleanup()
        return False

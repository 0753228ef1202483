"""A terminal server for the network-port tests: ser2net started with a configuration of its own
(never the system's /etc/ser2net.yaml) on 127.0.0.1 and a free port, in front of a serial
device, stopped by its PID. `kind` is "rfc2217" (Telnet with the COM port option) or "tcp"
(raw); with `tls` (a Certificates) the accepter speaks TLS. The server sends a banner at connect
and hands the device to a new client, dropping the old one, as floors set it up."""

import os
import shutil
import signal
import socket
import subprocess
import time

START_TIMEOUT_S = 10.0
LISTEN = "0A"  # the state of a listening socket in /proc/net/tcp


def available():
    return shutil.which("ser2net") is not None and shutil.which("openssl") is not None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with open("/proc/net/tcp") as table:
        for row in table.readlines()[1:]:
            fields = row.split()
            if fields[1].endswith(":%04X" % port) and fields[3] == LISTEN:
                return True
    return False


class Certificates:
    """A throw-away certificate authority and a server certificate for 127.0.0.1 that it signed,
    made in `folder` with the openssl command; `other_ca` is an authority that signed nothing."""

    def __init__(self, folder):
        def path(name):
            return os.path.join(folder, name)

        def openssl(*arguments):
            subprocess.run(["openssl", *arguments], check=True, capture_output=True)

        self.ca, self.other_ca = path("ca.pem"), path("other-ca.pem")
        self.key, self.cert = path("server.key"), path("server.pem")
        for ca in (self.ca, self.other_ca):
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-keyout", ca[:-4] + ".key", "-out", ca, "-subj", "/CN=Floor test CA")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key,
                "-out", path("server.csr"), "-subj", "/CN=127.0.0.1")
        with open(path("server.ext"), "w") as ext:
            ext.write("subjectAltName=IP:127.0.0.1\n")
        openssl("x509", "-req", "-in", path("server.csr"), "-CA", self.ca,
                "-CAkey", path("ca.key"), "-CAcreateserial", "-days", "1",
                "-out", self.cert, "-extfile", path("server.ext"))


class Ser2net:
    def __init__(self, folder, device, kind, tls=None):
        self.port = free_port()
        self.kind = kind
        self.tls = tls
        layers = ["telnet(rfc2217)"] if kind == "rfc2217" else []
        if tls:
            layers.append("ssl(key=%s,cert=%s)" % (tls.key, tls.cert))
        accepter = ",".join(layers + ["tcp", "127.0.0.1", str(self.port)])
        config = os.path.join(folder, "ser2net-%d.yaml" % self.port)
        with open(config, "w") as f:
            f.write("connection: &programmer\n"
                    "  accepter: %s\n"
                    "  connector: serialdev,%s,9600n81,local\n"
                    "  options:\n"
                    "    banner: \"terminal server port %d\\r\\n\"\n"
                    "    kickolduser: true\n"
                    # Bytes from the programmer go on at once: the protocol's reply waits are
                    # shorter than ser2net's default gathering of them.
                    "    chardelay: false\n"
                    "    mdns: false\n" % (accepter, device, self.port))
        self.process = subprocess.Popen(["ser2net", "-n", "-u", "-c", config,
                                         "-P", config[:-5] + ".pid"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        end = time.monotonic() + START_TIMEOUT_S
        while not listening(self.port):
            if self.process.poll() is not None or time.monotonic() > end:
                self.stop()
                raise RuntimeError("ser2net did not start: %r" % self.process.stderr.read())
            time.sleep(0.02)

    def name(self, ca=None):
        """The port's name for trimlex9, the CA file `ca` checking a TLS server."""
        scheme = self.kind + ("+tls" if self.tls else "")
        return "%s://127.0.0.1:%d%s" % (scheme, self.port, "?ca=" + ca if ca else "")

    def stop(self):
        """Ends the server, as a terminal server switched off would."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=START_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()

#!/usr/bin/env python3
"""A screen reader of the test's own, then one command under it.

Starts, each private to this run and in a temporary folder: a virtual X
display (Xvfb), a D-Bus session bus, the accessibility bus, speech-dispatcher
whose only voice writes each text it is given to a log with the time, and
orca speaking through it. Then runs COMMAND with DISPLAY, the bus addresses,
SQX_SPEECH_LOG (the log: one "SECONDS.NANOSECONDS TEXT" line per text) and
SQX_READER_DIR (the folder) set, and stops everything when it ends. With
SQX_READER_KEEP=1 the folder stays, with orca's debug output in it.

    harness.py SECONDS COMMAND...   (SECONDS: how long COMMAND may take)

Exits with COMMAND's status, 1 when the screen reader would not start, or 77
(skipped) when a program it needs is missing or orca already runs for this
user. Every process it starts
carries SQX_READER_HARNESS=<this pid> in its environment, and the folder
is /tmp/sqx-reader.<this pid>.*, by which cleanup.sh finds what a killed
run left behind.
"""
import os
import pathlib
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

NEEDED = ["Xvfb", "dbus-daemon", "speech-dispatcher", "orca", "xdotool"]
LIBEXEC = ["/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"]
MODULE = "/usr/lib/speech-dispatcher-modules/sd_generic"


def fail(message, status=1):
    print(f"harness: {message}", file=sys.stderr)
    sys.exit(status)


class Busy(Exception):
    """Another orca of this user took the place: the run is skipped."""


def other_orcas():
    return subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                          capture_output=True, text=True, timeout=10).stdout.split()


def wait_for(what, check, seconds):
    deadline = time.monotonic() + seconds
    while not check():
        if time.monotonic() > deadline:
            raise RuntimeError(f"no {what} within {seconds} s")
        time.sleep(0.05)


class Run:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix=f"sqx-reader.{os.getpid()}.", dir="/tmp")
        self.children = []
        self.env = dict(os.environ)
        for name in ["DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "SPEECHD_ADDRESS",
                     "WAYLAND_DISPLAY", "SESSION_MANAGER"]:
            self.env.pop(name, None)
        self.env.update({
            "SQX_READER_HARNESS": str(os.getpid()),
            "SQX_READER_DIR": self.folder,
            "SQX_SPEECH_LOG": self.path("speech.log"),
            "HOME": self.folder,
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
            # Settings in memory: orca's and the toolkits' switch for
            # accessibility touch no one's dconf.
            "GSETTINGS_BACKEND": "memory",
            "GTK_MODULES": "gail:atk-bridge",
            "ACCESSIBILITY_ENABLED": "1",
            "NO_AT_BRIDGE": "0",
            "LANG": "C.UTF-8",
        })
        for name in ["config", "data", "cache", "runtime", "speechd/modules", "orca"]:
            os.makedirs(self.path(name), mode=0o700, exist_ok=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, argv, log, **options):
        out = open(self.path(log), "ab")
        child = subprocess.Popen(argv, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, start_new_session=True, **options)
        out.close()
        self.children.append(child)
        return child

    def display(self):
        ready_read, ready_write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(ready_write), "-screen", "0", "1280x900x24",
                    "-nolisten", "tcp"], "xvfb.log", pass_fds=[ready_write])
        os.close(ready_write)
        number = b""
        deadline = time.monotonic() + 20
        os.set_blocking(ready_read, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb gave no display within 20 s")
            try:
                chunk = os.read(ready_read, 16)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            if not chunk:
                raise RuntimeError("Xvfb ended before it gave a display")
            number += chunk
        os.close(ready_read)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def session_bus(self):
        address_file = self.path("dbus.address")
        with open(address_file, "wb") as out:
            child = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address",
                                      "--address=unix:path=" + self.path("bus")],
                                     env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        self.children.append(child)
        address = pathlib.Path(address_file)
        wait_for("session bus", lambda: address.read_text().endswith("\n"), 10)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.read_text().strip()

    def accessibility_bus(self):
        launcher = next((p for p in LIBEXEC if os.path.exists(p)), None)
        if launcher is None:
            raise RuntimeError("at-spi-bus-launcher is missing (package at-spi2-core)")
        self.start([launcher, "--launch-immediately"], "at-spi.log")

    def speech(self):
        log = self.env["SQX_SPEECH_LOG"]
        open(log, "w").close()
        conf = self.path("speechd")
        # No sound: libao's null driver takes the audio the module never
        # plays, and the module's command only writes the text down.
        with open(self.path(".libao"), "w") as out:
            out.write("default_driver=null\n")
        with open(os.path.join(conf, "speechd.conf"), "w") as out:
            out.write(f'LogLevel 3\nLogDir "{self.folder}"\nAudioOutputMethod "libao"\n'
                      'AddModule "log" "sd_generic" "log.conf"\nDefaultModule log\n'
                      'LanguageDefaultModule "en" "log"\n')
        with open(os.path.join(conf, "modules", "log.conf"), "w") as out:
            out.write("GenericExecuteSynth \"printf '%s %s\\\\n' \\\"$(date +%s.%N)\\\" "
                      f"\\'$DATA\\' >>{log}\"\n"
                      "GenericMaxChunkLength 100000\nGenericDelimiters \"~\"\n"
                      'AddVoice "en" "MALE1" "en"\n')
        socket = self.path("speechd.sock")
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        self.start(["speech-dispatcher", "-s", "-t", "0", "-C", conf, "-c", "unix_socket",
                    "-S", socket, "-L", self.folder], "speechd.out")
        wait_for("speech-dispatcher socket", lambda: os.path.exists(socket), 15)

    def reader(self):
        # orca's debug output (every event it gets) only for a folder kept
        # to be read: writing it slows orca down.
        debug = ["--debug-file", self.path("orca.debug")] if os.environ.get("SQX_READER_KEEP") else []
        spoke = lambda: os.path.getsize(self.env["SQX_SPEECH_LOG"]) > 0
        # orcas started at once (another run's, in another ctest) may each
        # see the others and all end: then again, a moment apart, while none
        # of them holds the place.
        for _ in range(5):
            orca = self.start(["orca", "-u", self.path("orca"), *debug], "orca.out")
            wait_for("word from orca", lambda: spoke() or orca.poll() is not None, 30)
            if spoke():
                return
            with open(self.path("orca.out"), errors="replace") as out:
                if "already running" not in out.read():
                    raise RuntimeError(f"orca ended with status {orca.returncode} before it spoke")
            time.sleep(random.uniform(0.5, 2))
            if other_orcas():
                break
        raise Busy("another orca of this user runs, and only one can")

    def stop(self):
        for child in reversed(self.children):
            if child.poll() is None:
                try:
                    os.killpg(child.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for child in reversed(self.children):
            try:
                child.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()


def main():
    if len(sys.argv) < 3:
        fail("usage: harness.py SECONDS COMMAND...", 2)
    seconds = float(sys.argv[1])
    missing = [p for p in NEEDED if shutil.which(p) is None]
    if missing or not os.path.exists(MODULE):
        print(f"missing: {' '.join(missing) or MODULE} (scripts/deps installs them): skipped")
        sys.exit(77)
    # orca runs once per user: it will not start beside another, and its
    # --replace would end that one, which may be the user's own.
    if others := other_orcas():
        print(f"orca already runs for this user (pid {' '.join(others)}), and only one can: skipped")
        sys.exit(77)
    run = Run()
    # A time-out from CTest ends the run through its cleanup, not half way.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        try:
            run.display()
            run.session_bus()
            run.accessibility_bus()
            run.speech()
            run.reader()
        except Busy as error:
            print(f"{error}: skipped")
            return 77
        except RuntimeError as error:
            print(f"harness: {error}; its logs:", file=sys.stderr)
            for name in ["xvfb.log", "at-spi.log", "speechd.out", "speech-dispatcher.log",
                         "orca.out"]:
                if os.path.exists(run.path(name)):
                    print(f"--- {name}\n{open(run.path(name), errors='replace').read()}",
                          file=sys.stderr)
            return 1
        command = subprocess.Popen(sys.argv[2:], env=run.env, start_new_session=True)
        run.children.append(command)
        try:
            status = command.wait(seconds)
        except subprocess.TimeoutExpired:
            print(f"harness: the command took longer than {seconds:g} s", file=sys.stderr)
            return 1
        return status
    finally:
        run.stop()
        if os.environ.get("SQX_READER_KEEP"):
            print(f"harness: kept {run.folder}")
        else:
            shutil.rmtree(run.folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

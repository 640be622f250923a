#!/usr/bin/env python3
"""Times sqx.exe under wine in an 80 x 25 tmux pane: how long each splash
screen stands and how long the briefing takes to type, read by polling the
pane every 5 ms (so each figure is good to about 10 ms).

    python3 bench/wine_timing.py [SQX_EXE] [RUNS]   (build/windows/sqx.exe, 3)
"""
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")


def run_once(exe, prefix):
    server = "sqx-wine-timing-%d" % os.getpid()

    def tmux(*args):
        return subprocess.run(["tmux", "-L", server] + list(args),
                              capture_output=True, text=True).stdout

    def pane():
        return tmux("capture-pane", "-p")

    def wait_for(text, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in pane():
                return time.monotonic()
            time.sleep(0.005)
        raise SystemExit("wine_timing: no \"%s\" within %d s:\n%s" % (text, timeout, pane()))

    tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "env",
         "TERM=xterm-256color", "LANG=C.UTF-8", WINE_RUN, prefix, exe)
    try:
        first_splash = wait_for("Snurfle Industries of America Presents")
        second_splash = wait_for("An Ulvin Brackle Game")
        menu_at = wait_for("1.")
        time.sleep(0.3)
        menu = pane()
        tmux("send-keys", "-l", "1")
        while pane() == menu:
            time.sleep(0.005)
        typing = time.monotonic()
        prompt = wait_for("Press any key to continue")
        return ((second_splash - first_splash) * 1000, (menu_at - second_splash) * 1000,
                (prompt - typing) * 1000)
    finally:
        tmux("kill-server")


def main():
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1
                          else os.path.join(ROOT, "build", "windows", "sqx.exe"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory(prefix="sqx-wine-timing-") as folder:
        prefix = os.path.join(folder, "prefix")
        subprocess.run([WINE_RUN, prefix], check=True)
        # One server for every run: one left to quit between two runs can drop
        # the next run's wine as it connects.
        env = dict(os.environ, WINEPREFIX=prefix)
        subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print("%-4s %14s %14s %18s" % ("run", "splash 1, ms", "splash 2, ms", "briefing, ms"))
        for run in range(1, runs + 1):
            print("%-4d %14.0f %14.0f %18.0f" % ((run,) + run_once(exe, prefix)))
        subprocess.run(["wineserver", "-k"], env=env)
    print("nominal: 5000 ms each splash, 23600 ms the briefing")


if __name__ == "__main__":
    main()

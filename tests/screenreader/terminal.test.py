#!/usr/bin/env python3
"""sqx --reader in xfce4-terminal (VTE) through a real screen reader: orca,
with the speech it would make written to a log (harness.py), on a virtual
display; every key typed with xdotool. The menu, the briefing, the first
codec call and room 1 must be spoken, in that order, each line as sqx wrote
it. Prints what orca said and, for each line, the time from its last letter
leaving sqx to its words in the log.

    terminal.test.py SQX   (under harness.py; exits 77 when it is not)
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SQX = sys.argv[1] if len(sys.argv) > 1 else ""
LOG = os.environ.get("SQX_SPEECH_LOG", "")
FOLDER = os.environ.get("SQX_READER_DIR", "")
# The modes and the window's title that go ahead of the first line.
MODES = re.compile(rb"\x1b\][^\x07]*\x07|\x1b\[[0-9;?<>=]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[78]|\x18")
PROMPT = "Press any key to continue."


def spoken():
    """What orca said so far: [(seconds since the epoch, text)]."""
    said = []
    with open(LOG, encoding="utf-8", errors="replace") as log:
        for line in log.read().split("\n"):
            match = re.match(r"^(\d+\.\d{9}) (.*)$", line)
            if match:
                said.append((float(match[1]), match[2]))
            elif line and said:
                said[-1] = (said[-1][0], said[-1][1] + " " + line)
    return said


class Written:
    """The lines sqx wrote, each with the time its last letter passed."""

    def __init__(self, path):
        self.path = path
        self.taken = 0

    def lines(self):
        if not os.path.exists(self.path):
            return []
        text, times = b"", []
        with open(self.path) as log:
            for entry in log:
                at, data = entry.split()
                text += bytes.fromhex(data)
                times.append((len(text), float(at)))
        lines, start = [], 0
        while (end := text.find(b"\r\n", start)) >= 0:
            last = end - 1
            while last > start and text[last] == ord("\r"):
                last -= 1
            at = next(t for size, t in times if size > last)
            words = MODES.sub(b"", text[start:end]).decode("utf-8", "replace").rstrip("\r")
            lines.append((at, words))
            start = end + 2
        return lines

    def next(self, seconds=60):
        """The next whole line: (time of its last letter, text)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            lines = self.lines()
            if len(lines) > self.taken:
                self.taken += 1
                return lines[self.taken - 1]
            time.sleep(0.02)
        raise AssertionError(f"sqx wrote no line within {seconds} s; it wrote: {self.lines()}")


def wait_for_spoken(what, check, after=0, seconds=20):
    """The first thing said, from index `after` on, that check(text) holds
    for: (index, time, text)."""
    deadline = time.monotonic() + seconds
    while True:
        said = spoken()
        for index in range(after, len(said)):
            if check(said[index][1]):
                return index, said[index][0], said[index][1]
        if time.monotonic() > deadline:
            heard = "\n".join(f"  {text}" for _, text in said)
            raise AssertionError(f"orca did not speak {what} within {seconds} s; it said:\n{heard}")
        time.sleep(0.05)


def xdotool(*args):
    run = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)
    if run.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)}: {run.stderr}")
    return run.stdout.strip()


class TerminalByEar(unittest.TestCase):
    def setUp(self):
        self.written = Written(os.path.join(FOLDER, "sqx-output.log"))
        # The player starts the game from a shell in the terminal, as anyone
        # would: the command typed, then Return.
        play = os.path.join(FOLDER, "play")
        with open(play, "w") as out:
            out.write(f"exec {shlex.quote(sys.executable)} {shlex.quote(os.path.join(HERE, 'stamped.py'))} "
                      f"{shlex.quote(self.written.path)} {shlex.quote(SQX)} --reader\n")
        os.chmod(play, 0o755)
        # Its own process, no window manager: placed at the corner, 80 x 25.
        self.terminal = subprocess.Popen(
            ["xfce4-terminal", "--disable-server", "--hide-menubar", "--hide-toolbar",
             "--hide-scrollbar", "--geometry", "80x25+0+0", "--working-directory", FOLDER,
             "-x", "sh"],
            env=dict(os.environ, PS1="$ ", ENV=""),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.terminal.pid))
        xdotool("windowfocus", "--sync", window.split("\n")[0])
        wait_for_spoken("the shell's prompt", lambda t: t.strip() == "$")
        xdotool("type", "./play")
        xdotool("key", "Return")

    def tearDown(self):
        self.terminal.terminate()
        try:
            self.terminal.wait(5)
        except subprocess.TimeoutExpired:
            self.terminal.kill()
            self.terminal.wait()

    def test_menu_briefing_first_call_and_room_1_are_spoken(self):
        heard, latencies = [], []
        after = 0
        seen = {}

        def hear(at, line, what):
            nonlocal after
            index, said_at, text = wait_for_spoken(f'{what} ("{line}")', lambda t: line in t, after)
            after = index + 1
            heard.append(text)
            latencies.append((line[:40], (said_at - at) * 1000))
            return index

        try:
            at, line = self.written.next()
            while not line.startswith("Snurfle Quandrivex. Menu:"):
                at, line = self.written.next()
            seen["menu"] = hear(at, line, "the menu")
            self.assertIn("1. New Game", line)
            xdotool("type", "1")
            at, line = self.written.next()
            seen["briefing"] = hear(at, line, "the briefing's first line")
            self.assertTrue(line.startswith("Dorvan, can you hear me?"), line)
            while line != "Codec call.":
                if line.endswith(PROMPT):
                    xdotool("key", "space")
                at, line = self.written.next()
                hear(at, line, "a line of the briefing")
            seen["call"] = after - 1
            at, line = self.written.next()
            seen["call's first line"] = hear(at, line, "the call's first line")
            first = line
            while not line.startswith("Room 1."):
                if line.endswith(PROMPT):
                    xdotool("key", "space")
                at, line = self.written.next()
                hear(at, line, "a line of the call")
            seen["room 1"] = after - 1
            self.assertTrue(first.startswith("This is Dorvan.") and first.endswith(PROMPT), first)
            xdotool("type", "k")
            at, line = self.written.next()
            seen["the move"] = hear(at, line, "the move in room 1")
            self.assertTrue(line.startswith("open: "), line)
            self.assertEqual(list(seen.values()), sorted(seen.values()), seen)
        finally:
            print("orca said:")
            for text in heard:
                print(f"  {text}")
            print("from a line's last letter leaving sqx to its words in the speech log:")
            for line, ms in latencies:
                print(f"  {ms:6.0f} ms  {line}")
            sys.stdout.flush()


if __name__ == "__main__":
    if not LOG or not FOLDER or not os.environ.get("DISPLAY"):
        print("no screen reader around (run through harness.py): skipped")
        sys.exit(77)
    if not shutil.which("xfce4-terminal") or not os.access(SQX, os.X_OK):
        print(f"xfce4-terminal or sqx ({SQX}) is missing: skipped")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

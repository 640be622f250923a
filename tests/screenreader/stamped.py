#!/usr/bin/env python3
"""Runs COMMAND on a pseudo-terminal of its own between the terminal it was
started in and it, passing every byte through, and writes each piece of its
output to LOG as it passes: "SECONDS.MICROSECONDS HEX" per line.

    stamped.py LOG COMMAND...
"""
import os
import pty
import sys
import time


def main():
    log = open(sys.argv[1], "a", buffering=1)

    def passed(fd):
        data = os.read(fd, 4096)
        log.write(f"{time.time():.6f} {data.hex()}\n")
        return data

    status = pty.spawn(sys.argv[2:], passed)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Fails, naming them, if any test of the build has no TIMEOUT property.

    time_limits.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys


def main() -> int:
    ctest, build = sys.argv[1], sys.argv[2]
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                             capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout)["tests"]
    unlimited = [test["name"] for test in tests
                 if not any(p["name"] == "TIMEOUT" for p in test.get("properties", []))]
    for name in unlimited:
        print(f"no TIMEOUT: {name}")
    if unlimited:
        print("time_limits: give these tests a TIMEOUT (cmake/TestTimeLimits.cmake)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

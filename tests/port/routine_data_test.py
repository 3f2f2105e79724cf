#!/usr/bin/env python3
"""The routine data emitter: bad rows stop it with the file, the line and the reason, and nothing
is written; a routine marked built starts its slot on its body (so a built row without one
cannot link), one not built on its "missing routine" stand-in; the project's data passes.

usage: routine_data_test.py EMITTER DATA
"""
import os
import re
import subprocess
import sys
import tempfile

GOOD = ("routine 80:8000 o 80:8000.11 80:9000.11\n"
        "routine 81:8000 x 81:8000.01 81:8000.11\n"
        "bridge 80:8000 80:8000 12\n"
        "bridge 80:9000 80:8000 charge_80_9000\n")

# data text -> (line, words the reason must hold)
CASES = [
    ("routine 80:8000 o 80:8000.11\nroutine 80:8000 o 80:8001.11\n", 2, "listed twice"),
    ("routine 80:8000 o 80:8000.11\nroutine 80:9000 o 80:8000.11\n", 2, "already belongs to the row on line 1"),
    ("routine 7E:8000 o 7E:8000.11\n", 1, "bad key '7E:8000'"),
    ("routine 80:8000 y 80:8000.11\n", 1, "built mark must be o or x"),
    ("routine 80:8000 o 80:8000.12\n", 1, "bad entry '80:8000.12'"),
    ("routine 80:9000 o 80:9000.11 80:8000.11\n", 1, "keyed by its lowest entry"),
    ("routine 80:8000 o 80:8000.11\nbridge 80:8000 80:9000 5\n", 2, "no routine"),
    ("routine 80:8000 o 80:8000.11\nbridge 80:8000 80:8000 five\n", 2, "charge must be a cycle count"),
    ("routine 80:8000 o 80:8000.11\nbridge 80:8000 80:8000 5\nbridge 80:8000 80:8000 6\n", 3, "listed twice"),
    ("routine 80:8000 o 80:8000.11\nwrapper 80:8000\n", 2, "unknown row kind"),
]


def run(emitter, data, out):
    return subprocess.run([sys.executable, emitter, data, "--out", out], capture_output=True, text=True)


def main():
    emitter, data = sys.argv[1:3]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, (text, line, reason) in enumerate(CASES):
            path = os.path.join(tmp, "bad%d.txt" % i)
            with open(path, "w") as f:
                f.write(text)
            out = os.path.join(tmp, "out%d" % i)
            r = run(emitter, path, out)
            want = "%s:%d: " % (path, line)
            if r.returncode == 0:
                failures.append("case %d accepted" % i)
            elif want not in r.stderr or reason not in r.stderr:
                failures.append("case %d: expected '%s...%s', got: %s" % (i, want, reason, r.stderr.strip()))
            elif os.path.exists(out):
                failures.append("case %d wrote output although the data is bad" % i)

        path = os.path.join(tmp, "good.txt")
        with open(path, "w") as f:
            f.write(GOOD)
        out = os.path.join(tmp, "good")
        r = run(emitter, path, out)
        if r.returncode != 0:
            failures.append("good data refused: %s" % r.stderr.strip())
        else:
            table = open(os.path.join(out, "native_routine_table.cpp")).read()
            slots = table[table.index("native_routine_slots["):table.index("native_routine_rows[")]
            if "native_81_8000_body" not in slots or "missing_80_8000" not in slots:
                failures.append("built routine must start on its body, the other on its stand-in:\n" + slots)
            if "missing_81_8000" in table:
                failures.append("a built routine got a missing stand-in")
            rows = table[table.index("native_routine_rows["):table.index("native_routine_row_slots[")]
            order = re.findall(r"\{(0x[0-9A-F]{6}), (\d), (\d),", rows)
            if order != [("0x808000", "1", "1"), ("0x809000", "1", "1"), ("0x818000", "0", "1"), ("0x818000", "1", "1")]:
                failures.append("rows not sorted by address, M, X: %s" % order)
            bridges = open(os.path.join(out, "native_bridges.cpp")).read()
            if "native_bridge_run(cpu, kNativeSlot_80_8000, 0x809000, charge_80_9000());" not in bridges:
                failures.append("bridge_80_9000 must sample its charge before the routine:\n" + bridges)
        r = run(emitter, data, os.path.join(tmp, "project"))
        if r.returncode != 0:
            failures.append("the project's data was refused: %s" % r.stderr.strip())
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

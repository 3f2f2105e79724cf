#!/usr/bin/env python3
"""Bad rows of the entry data stop the emitter with the file, the line and the reason, and
nothing is written; the project's own data passes.

usage: bad_rows_test.py EMITTER DATA BAD_FOLDER
"""
import os
import subprocess
import sys
import tempfile

# file -> (line, words the reason must hold)
CASES = {
    "duplicate_key.txt": (2, "duplicate key 00:81A9"),
    "keys_out_of_order.txt": (2, "keys out of order"),
    "unknown_form.txt": (3, "unknown form 'veneer'"),
    "wrapper_three_slots.txt": (1, "a wrapper row needs all four slots"),
    "wrapper_marks_disagree.txt": (1, "their marks must agree"),
    "delegate_on_body.txt": (2, "a delegate on a body row"),
    "name_in_fastrom_bank.txt": (2, "breaks bank $80's rule"),
    "name_of_other_bank.txt": (1, "breaks bank $01's rule"),
}


def run(emitter, data, out):
    return subprocess.run([sys.executable, emitter, data, "--out", out], capture_output=True, text=True)


def main():
    emitter, data, bad = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, (line, reason) in sorted(CASES.items()):
            path = os.path.join(bad, name)
            out = os.path.join(tmp, name)
            r = run(emitter, path, out)
            want = "%s:%d: " % (path, line)
            if r.returncode == 0:
                failures.append("%s: accepted" % name)
            elif want not in r.stderr or reason not in r.stderr:
                failures.append("%s: expected '%s...%s', got: %s" % (name, want, reason, r.stderr.strip()))
            elif os.path.exists(out):
                failures.append("%s: wrote output although the data is bad" % name)
        listed = set(CASES)
        present = {n for n in os.listdir(bad) if n.endswith(".txt")}
        if listed != present:
            failures.append("bad-row files without a case, or cases without a file: %s" % sorted(listed ^ present))
        r = run(emitter, data, os.path.join(tmp, "good"))
        if r.returncode != 0:
            failures.append("the project's data was refused: %s" % r.stderr.strip())
        elif "4127 declared slots: 1711 live, 2416 pending" not in r.stdout:
            failures.append("unexpected slot counts: %s" % r.stdout.strip())
    for f in failures:
        print("FAIL", f)
    print("%d bad-row cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

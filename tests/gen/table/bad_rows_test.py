#!/usr/bin/env python3
"""Bad rows of the entry data stop the emitter with the file, the line and the reason, and
nothing is written; the project's own data passes, checked against the project's routine file
and bodies, and leaves no declared wrapper key empty without a comment.

usage: bad_rows_test.py EMITTER DATA BAD_FOLDER ROUTINES BODIES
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
    # checked against the small routine file and bodies folder in BAD_FOLDER/code
    "wrapper_routine_not_built.txt": (1, "whose routine 80:81A9 is not built"),
    "wrapper_without_bridge.txt": (2, "delegate bridge_80_9999 is no bridge of"),
    "pending_without_comment.txt": (2, "delegate bridge_80_8535 exists stay empty without a comment"),
    "body_without_function.txt": (2, "body sub_808F69_M0X1 is marked present but"),
    "twins_disagree.txt": (2, "mirrored keys disagree: oooo bridge_80_8535 here, xxxx bridge_80_8535 on line 1"),
    "twins_other_delegate.txt": (2, "mirrored keys disagree: xxxx bridge_80_8603 here, xxxx bridge_80_8535 on line 1"),
}

# Rows the same checks accept: a declared wrapper key with a comment, a pending key whose routine
# is not built, mirrored keys that agree, a present body whose function is defined.
GOOD_AGAINST_CODE = """\
00:81A9  oooo  wrappers  -             -  # its routine is not built
00:824E  -x--  bodies    -             -
00:8535  oooo  wrappers  NmiOamUpload  -  # kept in the interpreter for the bank $00 tests
00:8603  xxxx  wrappers  -             -
80:8535  oooo  wrappers  -             -  # as its twin
80:8603  xxxx  wrappers  -             -
"""


def run(emitter, data, out, code=None):
    extra = ["--routines", code[0], "--bodies", code[1]] if code else []
    return subprocess.run([sys.executable, emitter, data, "--out", out] + extra, capture_output=True, text=True)


def main():
    emitter, data, bad, routines, bodies = sys.argv[1:6]
    small_code = (os.path.join(bad, "code", "routines.txt"), os.path.join(bad, "code", "bodies"))
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, (line, reason) in sorted(CASES.items()):
            path = os.path.join(bad, name)
            out = os.path.join(tmp, name)
            r = run(emitter, path, out, small_code)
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
        good = os.path.join(tmp, "good_against_code.txt")
        with open(good, "w") as f:
            f.write(GOOD_AGAINST_CODE)
        r = run(emitter, good, os.path.join(tmp, "good_small"), small_code)
        if r.returncode != 0:
            failures.append("good rows refused: %s" % r.stderr.strip())
        elif "3 pending wrapper keys, 0 of them without a comment" not in r.stdout:
            failures.append("pending wrapper keys of the good rows: %s" % r.stdout.strip())
        r = run(emitter, data, os.path.join(tmp, "good"), (routines, bodies))
        if r.returncode != 0:
            failures.append("the project's data was refused: %s" % r.stderr.strip())
        elif ", 0 of them without a comment" not in r.stdout:
            failures.append("declared wrapper keys left empty without a comment: %s" % r.stdout.strip())
    for f in failures:
        print("FAIL", f)
    print("%d bad-row cases, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

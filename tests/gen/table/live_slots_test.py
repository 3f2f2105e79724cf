#!/usr/bin/env python3
"""Marks of the entry data decide what the tree holds: a present function (x) fills its slot and
a present wrapper is compiled into the tree; a declared one (o) leaves its slot empty and its
wrapper is compiled only in the test rig.

usage: live_slots_test.py EMITTER
"""
import os
import re
import subprocess
import sys
import tempfile

DATA = """\
# key   slots form      name          delegate
00:81A9 xxxx  wrappers  -             -
00:824E -x--  bodies    -             -
00:8535 oooo  wrappers  NmiOamUpload  -
80:8256 oxoo  bodies    -             -
80:9CD1 xxxx  wrappers  -             port_end_screen_start
"""


def outside_rig(text, needle):
    """True when the line holding needle lies outside every #ifdef QL_GEN_RIG block."""
    depth = 0
    for line in text.split("\n"):
        if line.startswith("#ifdef QL_GEN_RIG"):
            depth += 1
        elif line.startswith("#endif"):
            depth -= 1
        elif needle in line:
            return depth == 0
    raise AssertionError("%s not emitted" % needle)


def main():
    emitter = sys.argv[1]
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "entries.txt")
        with open(data, "w") as f:
            f.write(DATA)
        out = os.path.join(tmp, "out")
        r = subprocess.run([sys.executable, emitter, data, "--out", out], capture_output=True, text=True)
        if r.returncode != 0:
            print("FAIL emitter refused the data:", r.stderr)
            return 1
        expect("5 entries, 17 declared slots: 10 live, 7 pending" in r.stdout, "slot counts: " + r.stdout.strip())
        table = open(os.path.join(out, "dispatch_table.cpp")).read()
        rows = dict(re.findall(r"\{0x([0-9A-F]{6}), \{([^}]*)\}, 0\}", table))
        expect(rows.get("0081A9") == "sub_8081A9_M0X0, sub_8081A9_M0X1, sub_8081A9_M1X0, sub_8081A9_M1X1",
               "live wrapper row: %s" % rows.get("0081A9"))
        expect(rows.get("00824E") == "nullptr, LB(sub_80824E_M0X1), nullptr, nullptr", "live body row: %s" % rows.get("00824E"))
        expect(rows.get("008535", "").startswith("PW(NmiOamUpload_M0X0)"), "pending wrapper row: %s" % rows.get("008535"))
        expect(rows.get("808256") == "PB(bank_80_8256_M0X0), LB(bank_80_8256_M0X1), PB(bank_80_8256_M1X0), PB(bank_80_8256_M1X1)",
               "mixed body row: %s" % rows.get("808256"))
        w00 = open(os.path.join(out, "wrappers_00.cpp")).read()
        w80 = open(os.path.join(out, "wrappers_80.cpp")).read()
        expect(outside_rig(w00, "uint32_t sub_8081A9_M1X1("), "a present wrapper is compiled into the tree")
        expect(not outside_rig(w00, "uint32_t NmiOamUpload_M1X1("), "a declared wrapper is compiled in the rig only")
        expect(outside_rig(w80, "uint32_t bank_80_9CD1_M0X0(")
               and "gen_entry_wrapper(cpu, \"bank_80_9CD1_M0X0\", port_end_screen_start)" in w80,
               "a present wrapper calls its delegate")
        header = open(os.path.join(out, "gen_entries.h")).read()
        for decl in ("uint32_t sub_80824E_M0X1(CpuState* cpu);", "uint32_t bank_80_8256_M1X1(CpuState* cpu);",
                     "uint32_t NmiOamUpload_M0X0(CpuState* cpu);", "uint32_t port_end_screen_start(CpuState* cpu);",
                     "uint32_t bridge_80_81A9(CpuState* cpu);", "uint32_t bridge_80_8535(CpuState* cpu);"):
            expect(decl in header, "declared: " + decl)
    for f in failures:
        print("FAIL", f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

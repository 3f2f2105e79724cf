#!/usr/bin/env python3
"""Emits the hand-written routines' registry from port/native/native_routines.txt.

Output files (in --out):
  native_routine_decls.h     every routine's body and slot call, every bridge and charge function
  native_routine_table.cpp   the slots and their defaults, the "missing routine" stand-ins, the
                             routine table and the lists of routines and bridges
  native_bridges.cpp         one bridge per bridge row

A routine marked built has its slot start on native_BB_AAAA_body, so a built row without a body
fails the link; one not built starts on a stand-in that reports it. Every call, direct or through
the table, goes through the routine's slot.
"""
import os
import re
import sys

KEY_RE = re.compile(r"^(8[0-2]):([0-9A-F]{4})$")
ENTRY_RE = re.compile(r"^(8[0-2]):([0-9A-F]{4})\.([01])([01])$")
CHARGE_RE = re.compile(r"^charge_(8[0-2])_([0-9A-F]{4})(!?)$")


class DataError(Exception):
    def __init__(self, path, line, reason):
        super().__init__("%s:%d: %s" % (path, line, reason))


def key_of(path, n, text):
    m = KEY_RE.match(text)
    if not m:
        raise DataError(path, n, "bad key '%s' (bank:address in banks 80-82, upper-case hexadecimal)" % text)
    return int(m.group(1), 16) << 16 | int(m.group(2), 16)


def suffix(addr):
    return "%02X_%04X" % (addr >> 16, addr & 0xFFFF)


def parse(path):
    routines = []  # (line, key, built, [(addr, m, x)])
    bridges = []   # (line, key, routine, charge number or None, charge function or None, after)
    by_key = {}
    rows_seen = {}
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if fields[0] == "routine":
                if len(fields) < 4:
                    raise DataError(path, n, "expected: routine key built entries...")
                key = key_of(path, n, fields[1])
                if fields[2] not in ("o", "x"):
                    raise DataError(path, n, "built mark must be o or x, found '%s'" % fields[2])
                if key in by_key:
                    raise DataError(path, n, "routine %s listed twice (line %d)" % (fields[1], by_key[key]))
                entries = []
                for e in fields[3:]:
                    m = ENTRY_RE.match(e)
                    if not m:
                        raise DataError(path, n, "bad entry '%s' (bank:address.MX)" % e)
                    row = (int(m.group(1), 16) << 16 | int(m.group(2), 16), int(m.group(3)), int(m.group(4)))
                    if row in rows_seen:
                        raise DataError(path, n, "entry %s already belongs to the row on line %d" % (e, rows_seen[row]))
                    rows_seen[row] = n
                    entries.append(row)
                if entries[0][0] != key or min(a for a, _, _ in entries) != key:
                    raise DataError(path, n, "a routine is keyed by its lowest entry, which comes first")
                by_key[key] = n
                routines.append((n, key, fields[2] == "x", entries))
            elif fields[0] == "bridge":
                if len(fields) != 4:
                    raise DataError(path, n, "expected: bridge key routine charge")
                key = key_of(path, n, fields[1])
                routine = key_of(path, n, fields[2])
                charge = fields[3]
                if charge.isdigit():
                    bridges.append((n, key, routine, int(charge), None, False))
                else:
                    m = CHARGE_RE.match(charge)
                    if not m:
                        raise DataError(path, n, "charge must be a cycle count or charge_BB_AAAA[!], found '%s'" % charge)
                    bridges.append((n, key, routine, None, "charge_%s_%s" % (m.group(1), m.group(2)), m.group(3) == "!"))
            else:
                raise DataError(path, n, "unknown row kind '%s' (routine or bridge)" % fields[0])
    seen = {}
    for n, key, routine, _, _, _ in bridges:
        if key in seen:
            raise DataError(path, n, "bridge %s listed twice (line %d)" % (suffix(key), seen[key]))
        seen[key] = n
        if routine not in by_key:
            raise DataError(path, n, "bridge runs %s, which is no routine" % suffix(routine))
    return routines, sorted(bridges, key=lambda b: b[1])


NOTE = "// Emitted by tools/gen_native_routines.py from port/native/native_routines.txt; do not edit.\n"


def emit_header(routines, bridges):
    out = [NOTE, "#pragma once\n#include <cstdint>\n\n#include \"port/native/native_routines.h\"\n\nstruct CpuState;\n\n"]
    out.append("enum NativeRoutineSlot : uint16_t {\n")
    for i, (_, key, _, _) in enumerate(routines):
        out.append("  kNativeSlot_%s = %d,\n" % (suffix(key), i))
    out.append("};\n\n// Bodies, defined by the hand-written routines once built.\n")
    for _, key, _, _ in routines:
        out.append("uint32_t native_%s_body();\n" % suffix(key))
    out.append("\n// Every call of a routine goes through its slot.\n")
    for _, key, _, _ in routines:
        s = suffix(key)
        out.append("inline uint32_t native_%s() { return native_routine_slots[kNativeSlot_%s](); }\n" % (s, s))
    out.append("\n// Bridges from generated entries.\n")
    for b in bridges:
        out.append("uint32_t bridge_%s(CpuState* cpu);\n" % suffix(b[1]))
    out.append("\n// Charge estimates (port/native/native_charges.cpp).\n")
    for b in bridges:
        if b[4]:
            out.append("uint32_t %s();\n" % b[4])
    return "".join(out)


def emit_table(routines, bridges):
    out = [NOTE, "#include \"native_routine_decls.h\"\n\nnamespace {\n"]
    for _, key, built, _ in routines:
        if not built:
            out.append("uint32_t missing_%s() { return native_routine_missing(0x%06X); }\n" % (suffix(key), key))
    out.append("}  // namespace\n\n")
    out.append("const NativeRoutineInfo native_routine_list[kNativeRoutineCount] = {\n")
    for _, key, built, _ in routines:
        s = suffix(key)
        out.append("    {0x%06X, %d, %s},\n" % (key, 1 if built else 0, ("native_%s_body" if built else "missing_%s") % s))
    out.append("};\n\nNativeRoutineFn native_routine_slots[kNativeRoutineCount] = {\n")
    for _, key, built, _ in routines:
        s = suffix(key)
        out.append("    %s,\n" % (("native_%s_body" if built else "missing_%s") % s))
    out.append("};\n\n")
    rows = sorted((a, m, x, key) for _, key, _, entries in routines for a, m, x in entries)
    out.append("const NativeRoutineEntry native_routine_rows[kNativeRoutineRowCount] = {\n")
    for a, m, x, key in rows:
        out.append("    {0x%06X, %d, %d, {0, 0}, native_%s},\n" % (a, m, x, suffix(key)))
    out.append("};\n\nconst uint16_t native_routine_row_slots[kNativeRoutineRowCount] = {\n")
    for a, m, x, key in rows:
        out.append("    kNativeSlot_%s,\n" % suffix(key))
    out.append("};\n\nconst NativeBridgeInfo native_bridge_list[kNativeBridgeCount] = {\n")
    for _, key, routine, charge, fn, after in bridges:
        out.append("    {0x%06X, 0x%06X, kNativeSlot_%s, %d, %s, %s, %d, bridge_%s},\n" % (
            key, routine, suffix(routine), charge or 0, ('"%s"' % fn) if fn else "nullptr", fn or "nullptr",
            1 if after else 0, suffix(key)))
    out.append("};\n")
    return "".join(out), len(rows)


def emit_bridges(bridges):
    out = [NOTE, "#include \"native_routine_decls.h\"\n#include \"port/native/native_layer.h\"\n\n"]
    for _, key, routine, charge, fn, after in bridges:
        s, r = suffix(key), suffix(routine)
        if after:
            body = "return native_bridge_run_after(cpu, kNativeSlot_%s, 0x%06X, %s);" % (r, key, fn)
        else:
            body = "return native_bridge_run(cpu, kNativeSlot_%s, 0x%06X, %s);" % (r, key, ("%s()" % fn) if fn else charge)
        out.append("uint32_t bridge_%s(CpuState* cpu) {\n  native_regs_load(cpu);\n  %s\n}\n" % (s, body))
    return "".join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4 or argv[2] != "--out":
        sys.stderr.write("usage: gen_native_routines.py DATA --out DIR\n")
        return 2
    try:
        routines, bridges = parse(argv[1])
    except DataError as e:
        sys.stderr.write("error: %s\n" % e)
        return 1
    except OSError as e:
        sys.stderr.write("error: %s\n" % e)
        return 1
    os.makedirs(argv[3], exist_ok=True)
    table, nrows = emit_table(routines, bridges)
    counts = ("#pragma once\n// Emitted; the registry's sizes.\n"
              "constexpr unsigned kNativeRoutineCount = %d;\nconstexpr unsigned kNativeRoutineRowCount = %d;\n"
              "constexpr unsigned kNativeBridgeCount = %d;\n" % (len(routines), nrows, len(bridges)))
    write_if_changed(os.path.join(argv[3], "native_routine_counts.h"), NOTE + counts)
    write_if_changed(os.path.join(argv[3], "native_routine_decls.h"), emit_header(routines, bridges))
    write_if_changed(os.path.join(argv[3], "native_routine_table.cpp"), table)
    write_if_changed(os.path.join(argv[3], "native_bridges.cpp"), emit_bridges(bridges))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

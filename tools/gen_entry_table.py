#!/usr/bin/env python3
"""Emits the generated tree's entry table, module record, declarations and entry wrappers.

Reads the entry data file (one row per 24-bit key, see src/gen/entry_table.txt) and writes into
the output folder:

  gen_entries.h        every generated function and every wrapper delegate, declared
  dispatch_table.cpp   dispatch_table, ram_guard_table and their counts
  program_module.cpp   the tree's ProgramModule and its static registration
  wrappers_BB.cpp      the entry wrappers of bank BB, one file per bank
  rig_delegates.cpp    one recording stand-in per delegate and a list of every declared
                       function, for the wrapper tests (compiled with QL_GEN_RIG only)

A slot of dispatch_table is filled only when its function exists (mark x). Wrappers whose
delegate does not exist yet are still emitted, inside #ifdef QL_GEN_RIG: the test rig compiles
the same sources with that switch, in namespace gen_rig, against the recording stand-ins.

Bad data stops the run with "file:line: reason" on standard error and exit status 1.
--check validates the data and writes nothing.

With --routines (port/native/native_routines.txt) and --bodies (the folder of the translated bodies) the
data is also checked against the code that fills its slots: a wrapper row must name a bridge of
the routine file, and a present one a bridge whose routine is built; a declared wrapper row whose
delegate exists says in a comment why it stays empty; a present body variant has its function
defined in the bodies' folder; and the wrapper rows of mirrored keys (banks $00/$80, $01/$81,
$02/$82) agree in marks and delegate.
"""

import argparse
import hashlib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_native_routines  # noqa: E402

VARIANTS = ("M0X0", "M0X1", "M1X0", "M1X1")
BANKS = (0x00, 0x01, 0x02, 0x80, 0x81, 0x82)
FORMS = ("wrappers", "bodies", "none")
KEY_RE = re.compile(r"^([0-9A-F]{2}):([0-9A-F]{4})$")
SLOTS_RE = re.compile(r"^[-ox]{4}$")
IDENT_RE = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
BRIDGE_RE = re.compile(r"^bridge_([0-9A-F]{2})_([0-9A-F]{4})$")
PORT_RE = re.compile(r"^port_[a-z0-9_]+$")
BODY_DEF_RE = re.compile(r"^uint32_t\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(\s*CpuState\s*\*\s*\w*\s*\)\s*\{", re.M)
ROM_SIZE = 0x100000


class DataError(Exception):
    def __init__(self, path, line, reason):
        super().__init__("%s:%d: %s" % (path, line, reason))


class Row:
    __slots__ = ("line", "key", "slots", "form", "name", "delegate", "comment")

    def __init__(self, line, key, slots, form, name, delegate, comment=""):
        self.line, self.key, self.slots, self.form = line, key, slots, form
        self.name, self.delegate, self.comment = name, delegate, comment

    @property
    def bank(self):
        return self.key >> 16

    @property
    def addr(self):
        return self.key & 0xFFFF

    def base_name(self):
        if self.name:
            return self.name
        return rule_name(self.bank, self.addr)

    def functions(self):
        """(slot index, function name, live) for every declared slot."""
        base = self.base_name()
        return [(i, "%s_%s" % (base, VARIANTS[i]), self.slots[i] == "x")
                for i in range(4) if self.slots[i] != "-"]

    def wrapper_delegate(self):
        if self.delegate:
            return self.delegate
        return rule_delegate(self.bank, self.addr)


def rule_name(bank, addr):
    if bank < 0x80:
        return "sub_%02X%04X" % (bank | 0x80, addr)
    return "bank_%02X_%04X" % (bank, addr)


def rule_delegate(bank, addr):
    return "bridge_%02X_%04X" % (bank | 0x80, addr)


def parse(path):
    rows = []
    names = {}
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    for n, raw in enumerate(text, 1):
        parts = raw.split("#", 1)
        line = parts[0].strip()
        if not line:
            continue
        comment = parts[1].strip() if len(parts) > 1 else ""
        fields = line.split()
        if len(fields) != 5:
            raise DataError(path, n, "expected 5 columns (key slots form name delegate), found %d" % len(fields))
        key_t, slots, form, name, delegate = fields
        m = KEY_RE.match(key_t)
        if not m:
            raise DataError(path, n, "bad key '%s' (expected BB:AAAA in upper-case hexadecimal)" % key_t)
        bank, addr = int(m.group(1), 16), int(m.group(2), 16)
        if bank not in BANKS:
            raise DataError(path, n, "bank $%02X has no naming rule" % bank)
        key = bank << 16 | addr
        if rows and key == rows[-1].key:
            raise DataError(path, n, "duplicate key %s (also on line %d)" % (key_t, rows[-1].line))
        if rows and key < rows[-1].key:
            raise DataError(path, n, "keys out of order: %s follows %02X:%04X" % (key_t, rows[-1].bank, rows[-1].addr))
        if not SLOTS_RE.match(slots):
            raise DataError(path, n, "bad slot marks '%s' (four of '-', 'o', 'x')" % slots)
        if form not in FORMS:
            raise DataError(path, n, "unknown form '%s' (wrappers, bodies or none)" % form)
        declared = sum(c != "-" for c in slots)
        if form == "wrappers":
            if declared != 4:
                raise DataError(path, n, "a wrapper row needs all four slots, found '%s'" % slots)
            if len(set(slots)) != 1:
                raise DataError(path, n, "the four wrappers share one delegate, so their marks must agree: '%s'" % slots)
        elif form == "bodies" and declared == 0:
            raise DataError(path, n, "a body row declares no variant")
        elif form == "none" and declared != 0:
            raise DataError(path, n, "a row of form none declares variants '%s'" % slots)
        name = None if name == "-" else name
        delegate = None if delegate == "-" else delegate
        if name is not None:
            if form == "none":
                raise DataError(path, n, "a row without functions has no name")
            check_name(path, n, bank, addr, name)
        if delegate is not None:
            if form != "wrappers":
                raise DataError(path, n, "a delegate on a %s row (only wrappers have one)" % ("body" if form == "bodies" else form))
            if not (BRIDGE_RE.match(delegate) or PORT_RE.match(delegate)):
                raise DataError(path, n, "bad delegate '%s' (bridge_BB_AAAA or port_...)" % delegate)
            if delegate == rule_delegate(bank, addr):
                raise DataError(path, n, "delegate '%s' restates the rule; write -" % delegate)
        row = Row(n, key, slots, form, name, delegate, comment)
        for _, fn, _ in row.functions():
            if fn in names:
                raise DataError(path, n, "function name %s already used on line %d" % (fn, names[fn]))
            names[fn] = n
        rows.append(row)
    if not rows:
        raise DataError(path, len(text), "no entries")
    return rows


def check_against_code(path, rows, routines_path, bodies_dir):
    """The rows against the routine file and the bodies' sources (see the module's note)."""
    routines, bridges = gen_native_routines.parse(routines_path)
    built = {key: (n, b) for n, key, b, _ in routines}
    bridge_of = {b[1]: (b[0], b[2]) for b in bridges}
    defined = set()
    if bodies_dir:
        for fname in sorted(os.listdir(bodies_dir)):
            if fname.endswith(".cpp"):
                with open(os.path.join(bodies_dir, fname), encoding="utf-8") as f:
                    defined.update(BODY_DEF_RE.findall(f.read()))
    by_key = {r.key: r for r in rows}
    for r in rows:
        if r.form == "wrappers":
            d = r.wrapper_delegate()
            live = r.slots[0] == "x"
            m = BRIDGE_RE.match(d)
            if m:
                bkey = int(m.group(1), 16) << 16 | int(m.group(2), 16)
                if bkey not in bridge_of:
                    raise DataError(path, r.line, "delegate %s is no bridge of %s" % (d, routines_path))
                bline, routine = bridge_of[bkey]
                rline, is_built = built[routine]
                exists = is_built
                if live and not is_built:
                    raise DataError(path, r.line, "present wrappers hand to %s, whose routine %02X:%04X is not built (%s:%d)"
                                    % (d, routine >> 16, routine & 0xFFFF, routines_path, rline))
            else:
                exists = True  # a port routine: the port layer defines it
            if not live and exists and not r.comment:
                raise DataError(path, r.line, "declared wrappers whose delegate %s exists stay empty without a comment "
                                "saying why" % d)
            twin = by_key.get(r.key ^ 0x800000)
            if twin is not None and twin.form == "wrappers" and twin.line < r.line:
                if twin.slots != r.slots or twin.wrapper_delegate() != d:
                    raise DataError(path, r.line, "mirrored keys disagree: %s %s here, %s %s on line %d"
                                    % (r.slots, d, twin.slots, twin.wrapper_delegate(), twin.line))
        elif r.form == "bodies" and bodies_dir:
            for _, fn, live in r.functions():
                if live and fn not in defined:
                    raise DataError(path, r.line, "body %s is marked present but %s defines no such function"
                                    % (fn, bodies_dir))


def pin_rows(path, rows, pins, bodies=False):
    """Marks built only the named functions (and, with bodies, every present body); every other
    declared slot stays empty. A named wrapper fills its whole row, as the four wrappers of a key
    share one delegate."""
    declared = {fn: r for r in rows if r.form != "none" for _, fn, _ in r.functions()}
    for p in pins:
        if p not in declared:
            raise DataError(path, 0, "pinned function %s is not declared" % p)
    for r in rows:
        marks = list(r.slots)
        whole = r.form == "wrappers" and any(fn in pins for _, fn, _ in r.functions())
        for i, fn, live in r.functions():
            marks[i] = "x" if whole or fn in pins or (bodies and r.form == "bodies" and live) else "o"
        r.slots = "".join(marks)


def check_name(path, n, bank, addr, name):
    if bank >= 0x80:
        raise DataError(path, n, "name '%s' breaks bank $%02X's rule (bank_%02X_AAAA, no exceptions)" % (name, bank, bank))
    if not IDENT_RE.match(name):
        raise DataError(path, n, "bad name '%s'" % name)
    if name == rule_name(bank, addr):
        raise DataError(path, n, "name '%s' restates the rule; write -" % name)
    if name.startswith("sub_") or (name.startswith("bank_") and name != "bank_%02X_%04X" % (bank, addr)):
        raise DataError(path, n, "name '%s' breaks bank $%02X's rule (%s, bank_%02X_%04X or an annotated name)"
                        % (name, bank, rule_name(bank, addr), bank, addr))


# ---------------------------------------------------------------- emission

HEADER_NOTE = "// Emitted by tools/gen_entry_table.py from src/gen/entry_table.txt; do not edit.\n"


def emit_header(rows):
    out = [HEADER_NOTE,
           "#pragma once\n#include <cstdint>\n\n#include \"runtime/registries.h\"\n\n",
           "struct CpuState;\n\n",
           "// Translated bodies (defined by hand beside the tree).\n"]
    for r in rows:
        if r.form == "bodies":
            for _, fn, _ in r.functions():
                out.append("uint32_t %s(CpuState* cpu);\n" % fn)
    out.append("\n#ifdef QL_GEN_RIG\nnamespace gen_rig {\n#endif\n\n// Entry wrappers.\n")
    for r in rows:
        if r.form == "wrappers":
            for _, fn, _ in r.functions():
                out.append("uint32_t %s(CpuState* cpu);\n" % fn)
    out.append("\n// The wrappers' delegates: bridges into hand-written routines and port routines.\n")
    for d in delegates(rows):
        out.append("uint32_t %s(CpuState* cpu);\n" % d)
    out.append("\nextern const DispatchEntry dispatch_table[];\n"
               "extern const uint32_t dispatch_table_count;\n"
               "extern const RamGuardRecord ram_guard_table[];\n"
               "extern const uint32_t ram_guard_count;\n")
    out.append("\n// Each key's four slots in the table the code is built against, for the calls and jumps of\n"
               "// translated bodies: GEN_ROW_BB_AAAA is the row of key BB:AAAA. A table that leaves a slot\n"
               "// empty sends that call to the interpreter.\n")
    for i, r in enumerate(rows):
        out.append("#define GEN_ROW_%02X_%04X (dispatch_table[%d].variants)\n" % (r.bank, r.addr, i))
    out.append("\n#ifdef QL_GEN_RIG\n}  // namespace gen_rig\n#endif\n")
    return "".join(out)


def delegates(rows):
    seen = []
    have = set()
    for r in rows:
        if r.form == "wrappers":
            d = r.wrapper_delegate()
            if d not in have:
                have.add(d)
                seen.append(d)
    return sorted(seen)


def emit_table(rows):
    out = [HEADER_NOTE,
           "#include \"gen_entries.h\"\n\n",
           "// An empty slot runs its variant in the interpreter. Wrappers whose delegate does not exist\n"
           "// yet fill their slots only in the test rig; bodies not yet written never do, and the rig,\n"
           "// which tests wrappers, leaves every body slot empty.\n",
           "#ifdef QL_GEN_RIG\nnamespace gen_rig {\n#define PW(f) f\n#define LB(f) nullptr\n#else\n#define PW(f) nullptr\n#define LB(f) ::f\n#endif\n",
           "#define PB(f) nullptr\n\n",
           "const DispatchEntry dispatch_table[] = {\n"]
    for r in rows:
        cells = []
        fns = {i: (fn, live) for i, fn, live in r.functions()}
        for i in range(4):
            if i not in fns:
                cells.append("nullptr")
                continue
            fn, live = fns[i]
            if r.form == "bodies":
                cells.append(("LB(%s)" if live else "PB(%s)") % fn)
                continue
            cells.append(fn if live else "PW(%s)" % fn)
        out.append("    {0x%06X, {%s}, 0},\n" % (r.key, ", ".join(cells)))
    out.append("};\n")
    out.append("const uint32_t dispatch_table_count = %d;\n\n" % len(rows))
    out.append("// No entry of this tree lives in work RAM: the sentinel matches no 24-bit key.\n"
               "const RamGuardRecord ram_guard_table[] = {{0xFFFFFFFFu, 0, 0}};\n"
               "const uint32_t ram_guard_count = 1;\n")
    out.append("\n#undef PW\n#undef PB\n#undef LB\n#ifdef QL_GEN_RIG\n}  // namespace gen_rig\n#endif\n")
    return "".join(out)


def emit_wrappers(rows, bank):
    out = [HEADER_NOTE,
           "#include \"gen_entries.h\"\n#include \"src/gen/entry_wrapper.h\"\n\n",
           "#ifdef QL_GEN_RIG\nnamespace gen_rig {\n#endif\n\n"]
    for r in rows:
        if r.bank != bank or r.form != "wrappers":
            continue
        d = r.wrapper_delegate()
        live = r.slots[0] == "x"
        if not live:
            out.append("#ifdef QL_GEN_RIG\n")
        for _, fn, _ in r.functions():
            out.append("uint32_t %s(CpuState* cpu) { return gen_entry_wrapper(cpu, \"%s\", %s); }\n" % (fn, fn, d))
        if not live:
            out.append("#endif\n")
    out.append("\n#ifdef QL_GEN_RIG\n}  // namespace gen_rig\n#endif\n")
    return "".join(out)


def c_string(s):
    return "\"" + s.replace("\\", "\\\\").replace("\"", "\\\"") + "\""


def emit_module(program_digest, generation_digest, rom_sha256):
    sha = ", ".join("0x%02X" % b for b in rom_sha256)
    return "".join([
        HEADER_NOTE,
        "#include \"gen_entries.h\"\n\n",
        "namespace {\n",
        "const uint8_t kSourceRomSha256[32] = {%s};\n" % sha,
        "ProgramModule g_program_module;\n\n",
        "// Runs among the static initialisers, before main; the registry needs no construction.\n",
        "void program_module_init() {\n",
        "  g_program_module.id = \"main\";\n",
        "  g_program_module.reserved_text = \"\";\n",
        "  g_program_module.entries = dispatch_table;\n",
        "  g_program_module.entry_count = dispatch_table_count;\n",
        "  g_program_module.guards = ram_guard_table;\n",
        "  g_program_module.guard_count = ram_guard_count;\n",
        "  g_program_module.source_rom_size = 0x%X;\n" % ROM_SIZE,
        "  for (int i = 0; i < 32; ++i) g_program_module.source_rom_sha256[i] = kSourceRomSha256[i];\n",
        "  g_program_module.program_digest = %s;\n" % c_string(program_digest),
        "  g_program_module.generation_digest = %s;\n" % c_string(generation_digest),
        "  program_module_register(&g_program_module);\n",
        "}\n\n",
        "[[maybe_unused]] const int g_program_module_registered = (program_module_init(), 1);\n",
        "}  // namespace\n",
    ])


FORM_CODES = {"wrappers": 1, "bodies": 2}


def emit_rig(rows):
    out = [HEADER_NOTE,
           "// Test rig only: every delegate records its call through rig_delegate_hit, and the list of\n"
           "// declared functions lets the tests check the tree against the data.\n",
           "#include \"gen_entries.h\"\n#include \"gen_rig.h\"\n\nnamespace gen_rig {\n\n"]
    for d in delegates(rows):
        out.append("uint32_t %s(CpuState* cpu) { return rig_delegate_hit(\"%s\", cpu); }\n" % (d, d))
    out.append("\n")
    out.append("const DeclaredFunction declared_functions[] = {\n")
    count = 0
    for r in rows:
        for i, fn, live in r.functions():
            d = c_string(r.wrapper_delegate()) if r.form == "wrappers" else "nullptr"
            out.append("    {0x%06X, %d, %d, %d, \"%s\", %s},\n" % (r.key, i, FORM_CODES[r.form], 1 if live else 0, fn, d))
            count += 1
    out.append("};\nconst uint32_t declared_function_count = %d;\n\n}  // namespace gen_rig\n" % count)
    return "".join(out)


def rom_digest(folder):
    """SHA-256 of the title's 1 MiB image in the ROM folder, or 32 zero bytes."""
    if not folder:
        return bytes(32), None
    found = []
    try:
        names = sorted(os.listdir(folder))
    except OSError as e:
        print("gen_entry_table: ROM folder %s: %s; the source image digest stays zero" % (folder, e.strerror))
        return bytes(32), None
    for n in names:
        p = os.path.join(folder, n)
        if not os.path.isfile(p) or not n.lower().endswith((".sfc", ".smc")):
            continue
        size = os.path.getsize(p)
        if size not in (ROM_SIZE, ROM_SIZE + 512):
            continue
        with open(p, "rb") as f:
            data = f.read()
        found.append((p, hashlib.sha256(data[len(data) - ROM_SIZE:]).digest()))
    if len(found) != 1:
        print("gen_entry_table: ROM folder %s holds %d images of 1 MiB; the source image digest stays zero"
              % (folder, len(found)))
        return bytes(32), None
    return found[0][1], found[0][0]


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
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("data")
    ap.add_argument("--out", help="output folder")
    ap.add_argument("--check", action="store_true", help="validate only")
    ap.add_argument("--rom-folder", default="", help="folder holding the title's image (for its digest)")
    ap.add_argument("--routines", default="", help="the hand-written routines' data file, to check the rows against")
    ap.add_argument("--bodies", default="", help="the translated bodies' folder, to check the rows against")
    ap.add_argument("--pin-bodies", action="store_true",
                    help="with --pin: every present body fills its slot too (a table of the bodies)")
    ap.add_argument("--pin", default="",
                    help="comma-separated functions: the only slots filled (a test table)")
    args = ap.parse_args(argv)
    try:
        rows = parse(args.data)
        if args.routines:
            check_against_code(args.data, rows, args.routines, args.bodies)
        if args.pin or args.pin_bodies:
            pin_rows(args.data, rows, [p for p in args.pin.split(",") if p], args.pin_bodies)
    except (DataError, gen_native_routines.DataError) as e:
        print(str(e), file=sys.stderr)
        return 1
    except OSError as e:
        print("%s: %s" % (args.data, e.strerror), file=sys.stderr)
        return 1
    live = sum(1 for r in rows for _, _, lv in r.functions() if lv)
    declared = sum(len(r.functions()) for r in rows)
    print("gen_entry_table: %d entries, %d declared slots: %d live, %d pending" % (len(rows), declared, live, declared - live))
    waiting = [r for r in rows if r.form == "wrappers" and r.slots[0] != "x"]
    if not (args.pin or args.pin_bodies):
        print("gen_entry_table: %d pending wrapper keys, %d of them without a comment"
              % (len(waiting), sum(1 for r in waiting if not r.comment)))
    if args.check:
        return 0
    if not args.out:
        print("gen_entry_table: --out is required unless --check", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    files = [("gen_entries.h", emit_header(rows)), ("dispatch_table.cpp", emit_table(rows))]
    for b in BANKS:
        files.append(("wrappers_%02X.cpp" % b, emit_wrappers(rows, b)))
    gen = hashlib.sha256()
    for name, text in files:
        gen.update(name.encode() + b"\0" + text.encode("utf-8"))
    with open(args.data, "rb") as f:
        program_digest = hashlib.sha256(f.read()).hexdigest()
    rom, rom_path = rom_digest(args.rom_folder)
    if rom_path:
        print("gen_entry_table: source image %s" % rom_path)
    files.append(("program_module.cpp", emit_module(program_digest, gen.hexdigest(), rom)))
    files.append(("rig_delegates.cpp", emit_rig(rows)))
    for name, text in files:
        write_if_changed(os.path.join(args.out, name), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

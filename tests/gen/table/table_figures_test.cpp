// The emitted entry table and the declared functions against the figures of the design: keys,
// slots, forms, names and delegates of every bank, and the module record that registers the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/hash.h"
#include "gen_entries.h"
#include "gen_rig.h"
#include "main_module_seen.h"
#include "port/native/native_routines.h"
#include "support/test_paths.h"

namespace {
using gen_rig::declared_function_count;
using gen_rig::declared_functions;
using gen_rig::DeclaredFunction;

const char* const kSuffix[4] = {"_M0X0", "_M0X1", "_M1X0", "_M1X1"};

std::string hex4(uint32_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}
std::string hex2(uint32_t v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The key of every function, grouped by key: declared variant mask, form, delegate.
struct KeyInfo {
  uint8_t mask = 0;
  uint8_t form = 0;
  std::string delegate;
  std::vector<std::string> names;
};
std::map<uint32_t, KeyInfo> keys_by_declaration() {
  std::map<uint32_t, KeyInfo> out;
  for (uint32_t i = 0; i < declared_function_count; ++i) {
    const DeclaredFunction& f = declared_functions[i];
    KeyInfo& k = out[f.pc24];
    k.mask |= (uint8_t)(1u << f.variant);
    k.form = f.form;
    if (f.delegate) k.delegate = f.delegate;
    k.names.push_back(f.name);
  }
  return out;
}

// Every key whose variants are not all four, as the design lists them (bit i = slot i).
const std::map<uint32_t, uint8_t> kPartialKeys = {
    // no variant at all
    {0x0088C6, 0x0}, {0x00A859, 0x0}, {0x00D3A9, 0x0}, {0x00E218, 0x0}, {0x00FAAF, 0x0}, {0x01EEBD, 0x0},
    {0x800000, 0x0}, {0x808000, 0x0}, {0x80A859, 0x0}, {0x818500, 0x0}, {0x81FCA9, 0x0},
    // M1X1 only
    {0x00B2D6, 0x8}, {0x00B431, 0x8}, {0x00B91E, 0x8}, {0x00FFA5, 0x8}, {0x01A0F4, 0x8}, {0x01C1AE, 0x8},
    {0x02805F, 0x8}, {0x028593, 0x8}, {0x028BD8, 0x8}, {0x028BFE, 0x8}, {0x028E8E, 0x8}, {0x028F27, 0x8},
    {0x028F6F, 0x8}, {0x029182, 0x8}, {0x8083D2, 0x8}, {0x8085A9, 0x8}, {0x808F69, 0x8}, {0x8097B9, 0x8},
    {0x809DDA, 0x8}, {0x809E9F, 0x8}, {0x80A9C1, 0x8}, {0x80B7EC, 0x8}, {0x80B91E, 0x8}, {0x80CA93, 0x8},
    {0x80D81B, 0x8}, {0x80F266, 0x8}, {0x80F2D2, 0x8}, {0x80F850, 0x8}, {0x82805F, 0x8}, {0x828BD8, 0x8},
    {0x828BFE, 0x8}, {0x828F6F, 0x8},
    // M1X0 and M1X1
    {0x0097B9, 0xC}, {0x009E9F, 0xC}, {0x00C5B0, 0xC}, {0x80B2D6, 0xC}, {0x80B431, 0xC}, {0x80B9FA, 0xC},
    {0x80C5B0, 0xC}, {0x81A0F4, 0xC}, {0x828F27, 0xC},
    // M1X0 only
    {0x00B9FA, 0x4}, {0x00C8BD, 0x4}, {0x01A18B, 0x4}, {0x81A18B, 0x4},
    // M0X1 and M1X1
    {0x0085A9, 0xA}, {0x81F959, 0xA}, {0x828593, 0xA},
    // M0X0 and M0X1
    {0x008885, 0x3}, {0x00A009, 0x3}, {0x80B912, 0x3},
    // M0X1 only
    {0x00824E, 0x2}, {0x80824E, 0x2},
    // M0X1, M1X0 and M1X1
    {0x00A9C1, 0xE}, {0x00F2D2, 0xE},
    // M0X1 and M1X0
    {0x00A09B, 0x6},
    // M0X0, M1X0 and M1X1
    {0x00B7EC, 0xD},
    // M0X0 only
    {0x00B912, 0x1},
    // M0X0, M0X1 and M1X0
    {0x0186BD, 0x7},
};

// The wrapper keys whose delegate is not the bridge of their own address.
const std::map<uint32_t, std::string> kDelegateExceptions = {
    {0x009CD1, "port_end_screen_start"}, {0x009F17, "port_credits_exit"}, {0x00ECD8, "bridge_80_DA0E"},
    {0x00EF5C, "bridge_80_DC95"},        {0x00EF64, "bridge_80_DC9D"},    {0x00F03A, "bridge_80_BB45"},
    {0x019554, "bridge_80_B55D"},        {0x019828, "bridge_80_B55D"},    {0x019A26, "bridge_80_BB45"},
    {0x01A130, "port_course_load_body"}, {0x01B928, "bridge_80_BB45"},   {0x809CD1, "port_end_screen_start"},
    {0x809F17, "port_credits_exit"},     {0x80ECD8, "bridge_80_DA0E"},    {0x80EF5C, "bridge_80_DC95"},
    {0x80EF64, "bridge_80_DC9D"},        {0x80F03A, "bridge_80_BB45"},    {0x819554, "bridge_80_B55D"},
    {0x819828, "bridge_80_B55D"},        {0x819A26, "bridge_80_BB45"},    {0x81A130, "port_course_load_body"},
    {0x81B928, "bridge_80_BB45"},
};

std::string rule_bridge(uint32_t pc24) { return "bridge_" + hex2((pc24 >> 16) | 0x80) + "_" + hex4(pc24); }
}  // namespace

// Expected delegate of a wrapper key, from the rule and the design's exceptions; the wrapper rig
// uses it too.
std::string expected_delegate(uint32_t pc24) {
  auto e = kDelegateExceptions.find(pc24);
  return e != kDelegateExceptions.end() ? e->second : rule_bridge(pc24);
}

TEST(GenTable, RowsPerBankInAscendingOrder) {
  ASSERT_EQ(dispatch_table_count, 1081u);
  for (uint32_t i = 0; i < dispatch_table_count; ++i) {
    EXPECT_EQ(dispatch_table[i].pc24 >> 24, 0u) << i;
    EXPECT_EQ(dispatch_table[i].inline_bytes, 0) << i;
    if (i) {
      EXPECT_LT(dispatch_table[i - 1].pc24, dispatch_table[i].pc24) << i;
    }
  }
  const struct {
    uint32_t bank, keys, first_row, last_row;
  } banks[] = {{0x00, 365, 0, 364},   {0x01, 141, 365, 505}, {0x02, 38, 506, 543},
               {0x80, 357, 544, 900}, {0x81, 142, 901, 1042}, {0x82, 38, 1043, 1080}};
  for (const auto& b : banks) {
    std::vector<uint32_t> rows;
    for (uint32_t i = 0; i < dispatch_table_count; ++i)
      if (dispatch_table[i].pc24 >> 16 == b.bank) rows.push_back(i);
    ASSERT_EQ(rows.size(), b.keys) << "bank " << hex2(b.bank);
    EXPECT_EQ(rows.front(), b.first_row) << "bank " << hex2(b.bank);
    EXPECT_EQ(rows.back(), b.last_row) << "bank " << hex2(b.bank);
  }
  // Work-RAM guards: the sentinel alone.
  ASSERT_EQ(ram_guard_count, 1u);
  EXPECT_EQ(ram_guard_table[0].pc24, 0xFFFFFFFFu);
  EXPECT_EQ(ram_guard_table[0].length, 0u);
  EXPECT_EQ(ram_guard_table[0].expected_fnv, 0u);
}

TEST(GenTable, DeclaredSlotsFormsAndVariantSets) {
  ASSERT_EQ(declared_function_count, 4127u);
  std::map<uint32_t, KeyInfo> keys = keys_by_declaration();
  // Keys that declare no function are rows of the table all the same.
  for (uint32_t i = 0; i < dispatch_table_count; ++i) keys[dispatch_table[i].pc24];
  ASSERT_EQ(keys.size(), 1081u);

  struct Figures {
    int keys = 0, slots = 0, wrapper_keys = 0, wrapper_fns = 0, body_keys = 0, body_fns = 0, none = 0;
    bool operator==(const Figures& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
  };
  std::map<uint32_t, Figures> got;
  int all_four = 0;
  for (const auto& [pc24, k] : keys) {
    Figures& f = got[pc24 >> 16];
    int n = __builtin_popcount(k.mask);
    f.keys++;
    f.slots += n;
    if (k.form == 1) {
      f.wrapper_keys++;
      f.wrapper_fns += n;
      EXPECT_EQ(k.mask, 0xF) << "a wrapper key declares all four variants: " << std::hex << pc24;
    } else if (k.form == 2) {
      f.body_keys++;
      f.body_fns += n;
    } else {
      f.none++;
    }
    if (k.mask == 0xF) all_four++;
    else {
      auto e = kPartialKeys.find(pc24);
      ASSERT_NE(e, kPartialKeys.end()) << std::hex << pc24;
      EXPECT_EQ(k.mask, e->second) << std::hex << pc24;
    }
  }
  EXPECT_EQ(all_four, 1011);
  for (const auto& [pc24, mask] : kPartialKeys) EXPECT_EQ(keys[pc24].mask, mask) << std::hex << pc24;

  const struct {
    uint32_t bank;
    Figures f;
  } expected[] = {
      {0x00, {365, 1399, 333, 1332, 27, 67, 5}}, {0x01, {141, 550, 136, 544, 4, 6, 1}},
      {0x02, {38, 128, 30, 120, 8, 8, 0}},       {0x80, {357, 1361, 333, 1332, 21, 29, 3}},
      {0x81, {142, 553, 136, 544, 4, 9, 2}},     {0x82, {38, 136, 30, 120, 8, 16, 0}},
  };
  Figures total;
  for (const auto& e : expected) {
    const Figures& g = got[e.bank];
    EXPECT_EQ(g.keys, e.f.keys) << "bank " << hex2(e.bank);
    EXPECT_EQ(g.slots, e.f.slots) << "bank " << hex2(e.bank);
    EXPECT_EQ(g.wrapper_keys, e.f.wrapper_keys) << "bank " << hex2(e.bank);
    EXPECT_EQ(g.wrapper_fns, e.f.wrapper_fns) << "bank " << hex2(e.bank);
    EXPECT_EQ(g.body_keys, e.f.body_keys) << "bank " << hex2(e.bank);
    EXPECT_EQ(g.body_fns, e.f.body_fns) << "bank " << hex2(e.bank);
    EXPECT_EQ(g.none, e.f.none) << "bank " << hex2(e.bank);
    total.keys += g.keys, total.slots += g.slots, total.wrapper_keys += g.wrapper_keys;
    total.wrapper_fns += g.wrapper_fns, total.body_keys += g.body_keys, total.body_fns += g.body_fns;
    total.none += g.none;
  }
  EXPECT_TRUE((total == Figures{1081, 4127, 998, 3992, 72, 135, 11}));
}

// The tree's own table fills a slot exactly where its function exists: a body variant the data
// marks present (the link proves the body is defined), and every wrapper whose delegate exists --
// a bridge of the hand-written routines whose routine is built, or a port routine. No wrapper key
// whose delegate exists is left to the interpreter, and the mirrored keys of banks $00/$80,
// $01/$81 and $02/$82 agree. The rig's table fills exactly the wrapper slots.
TEST(GenTable, SlotsAreFilledOnlyWhereTheFunctionExists) {
  ASSERT_EQ(gen_rig::dispatch_table_count, dispatch_table_count);
  std::map<std::pair<uint32_t, int>, const DeclaredFunction*> declared;
  for (uint32_t i = 0; i < declared_function_count; ++i)
    declared[{declared_functions[i].pc24, declared_functions[i].variant}] = &declared_functions[i];
  std::map<uint32_t, bool> routine_built;
  for (const NativeRoutineInfo& r : native_routine_list) routine_built[r.address] = r.built != 0;
  std::map<std::string, bool> delegate_exists;
  for (const NativeBridgeInfo& b : native_bridge_list)
    delegate_exists["bridge_" + hex2(b.address >> 16) + "_" + hex4(b.address)] = routine_built[b.routine];
  std::map<uint32_t, bool> wrapper_live;
  for (uint32_t i = 0; i < dispatch_table_count; ++i) {
    const DispatchEntry& row = dispatch_table[i];
    ASSERT_EQ(gen_rig::dispatch_table[i].pc24, row.pc24);
    for (int v = 0; v < 4; ++v) {
      auto d = declared.find({row.pc24, v});
      bool is_declared = d != declared.end();
      bool is_live = is_declared && d->second->live;
      EXPECT_EQ(row.variants[v] != nullptr, is_live) << std::hex << row.pc24 << " slot " << v;
      EXPECT_EQ(gen_rig::dispatch_table[i].variants[v] != nullptr, is_declared && d->second->form == 1)
          << std::hex << row.pc24 << " slot " << v;
      if (!is_declared || d->second->form != 1) continue;
      std::string delegate = d->second->delegate;
      bool exists = delegate.rfind("port_", 0) == 0;
      if (!exists) {
        auto b = delegate_exists.find(delegate);
        ASSERT_NE(b, delegate_exists.end()) << delegate << " is no bridge of the routine file";
        exists = b->second;
      }
      EXPECT_EQ(is_live, exists) << d->second->name << " -> " << delegate;
      wrapper_live[row.pc24] = is_live;
    }
  }
  int pairs = 0;
  for (const auto& [pc24, live] : wrapper_live) {
    if (pc24 < 0x800000) continue;
    auto twin = wrapper_live.find(pc24 & 0x7FFFFF);
    if (twin == wrapper_live.end()) continue;
    pairs++;
    EXPECT_EQ(live, twin->second) << "mirrored keys disagree at " << std::hex << pc24;
  }
  // Pairs of wrapper keys: every wrapper key of banks $80 (less the lone $80:B88F), $81 and $82
  // as the figures above give them.
  EXPECT_EQ(pairs, 332 + 136 + 30);
  // The port's replacement entries run: the credits' exit, the end screen's Start and the course
  // loader's expansion, in both banks.
  for (uint32_t pc24 : {0x009F17u, 0x809F17u, 0x009CD1u, 0x809CD1u, 0x01A130u, 0x81A130u}) {
    const DispatchEntry* e = nullptr;
    for (uint32_t i = 0; i < dispatch_table_count; ++i)
      if (dispatch_table[i].pc24 == pc24) e = &dispatch_table[i];
    ASSERT_NE(e, nullptr) << std::hex << pc24;
    for (int v = 0; v < 4; ++v) EXPECT_NE(e->variants[v], nullptr) << std::hex << pc24 << " slot " << v;
  }
}

// Bank $00 is complete: every one of its 67 translated-body functions is built and fills its slot,
// the off-path decodings among them under the names they carry.
TEST(GenTable, EveryBankZeroBodyIsBuilt) {
  std::map<std::pair<uint32_t, int>, const RecompFunc*> slots;
  for (uint32_t i = 0; i < dispatch_table_count; ++i)
    for (int v = 0; v < 4; ++v) slots[{dispatch_table[i].pc24, v}] = &dispatch_table[i].variants[v];
  int bodies = 0;
  std::set<std::string> names;
  for (uint32_t i = 0; i < declared_function_count; ++i) {
    const DeclaredFunction& f = declared_functions[i];
    if (f.pc24 >> 16 != 0x00 || f.form != 2) continue;
    bodies++;
    names.insert(f.name);
    EXPECT_TRUE(f.live) << f.name << " pending";
    const RecompFunc* slot = slots[std::make_pair(f.pc24, (int)f.variant)];
    EXPECT_TRUE(slot && *slot) << f.name;
  }
  EXPECT_EQ(bodies, 67);
  for (const char* n : {"bank_00_8885_M0X0", "bank_00_8885_M0X1", "bank_00_A009_M0X0", "bank_00_A009_M0X1",
                        "bank_00_A09B_M0X1", "bank_00_A09B_M1X0", "bank_00_C8BD_M1X0", "sub_809DDA_M0X0",
                        "sub_809DDA_M0X1", "sub_809DDA_M1X0"})
    EXPECT_EQ(names.count(n), 1u) << n;
}

TEST(GenTable, NamesFollowEachBanksRule) {
  std::set<std::string> distinct;
  std::map<std::string, int> by_kind;  // "00 sub", "00 annotated", "00 bank_00", "80 bank_80", ...
  for (uint32_t i = 0; i < declared_function_count; ++i) {
    const DeclaredFunction& f = declared_functions[i];
    std::string name = f.name;
    distinct.insert(name);
    EXPECT_TRUE(ends_with(name, kSuffix[f.variant])) << name;
    uint32_t bank = f.pc24 >> 16;
    std::string stem = name.substr(0, name.size() - 5);
    std::string kind;
    if (stem == "sub_" + hex2(bank | 0x80) + hex4(f.pc24)) kind = "sub";
    else if (stem == "bank_" + hex2(bank) + "_" + hex4(f.pc24)) kind = "bank";
    else {
      kind = "annotated";
      EXPECT_NE(stem.rfind("sub_", 0), 0u) << name;
      EXPECT_NE(stem.rfind("bank_", 0), 0u) << name;
    }
    by_kind[hex2(bank) + " " + kind]++;
  }
  EXPECT_EQ(distinct.size(), 4127u);
  const std::map<std::string, int> expected = {
      {"00 sub", 1329}, {"00 annotated", 63}, {"00 bank", 7},  {"01 sub", 526},  {"01 annotated", 21},
      {"01 bank", 3},   {"02 sub", 120},      {"02 annotated", 8}, {"80 bank", 1361}, {"81 bank", 553},
      {"82 bank", 136},
  };
  EXPECT_EQ(by_kind, expected);
  // The three slow-bank bodies of $01:86BD carry the slow bank's own number.
  for (const char* n : {"bank_01_86BD_M0X0", "bank_01_86BD_M0X1", "bank_01_86BD_M1X0"}) EXPECT_TRUE(distinct.count(n)) << n;
  for (const char* n : {"I_NMI_M0X1", "I_RESET_M1X1", "CourseLoadPost_M1X0", "CourseLoadBody_M0X0", "SatDetect_M0X1",
                        "ReadJoypads_M1X1", "DmaFillZero_M0X1", "ModeNop_M1X0", "NmiVramUpload_M0X0", "bank_00_C8BD_M1X0",
                        "bank_81_F959_M0X1", "sub_8081A9_M1X1", "sub_818A42_M0X0"})
    EXPECT_TRUE(distinct.count(n)) << n;
  for (const char* n : {"sub_81FA68_M0X0", "sub_81A130_M0X0", "sub_81A18B_M1X0", "sub_828000_M0X0", "sub_828232_M1X1"})
    EXPECT_FALSE(distinct.count(n)) << n;
}

TEST(GenTable, DelegatesByRuleAndTheirExceptions) {
  std::map<uint32_t, KeyInfo> keys = keys_by_declaration();
  std::set<std::string> all, sub80_bridges, high_bridges, rule80;
  std::map<std::string, int> families;
  std::map<uint32_t, int> exceptions_per_bank;
  int sub80_keys = 0;
  for (const auto& [pc24, k] : keys) {
    if (k.form != 1) continue;
    uint32_t bank = pc24 >> 16;
    EXPECT_EQ(k.delegate, expected_delegate(pc24)) << std::hex << pc24;
    all.insert(k.delegate);
    if (k.delegate != rule_bridge(pc24)) exceptions_per_bank[bank]++;
    bool is_bridge = k.delegate.rfind("bridge_", 0) == 0;
    if (bank == 0x00 && k.names[0].rfind("sub_80", 0) == 0) {
      sub80_keys++;
      if (is_bridge) sub80_bridges.insert(k.delegate);
    }
    if ((bank == 0x81 || bank == 0x82) && is_bridge) high_bridges.insert(k.delegate);
    if (bank == 0x80 && k.delegate == rule_bridge(pc24)) rule80.insert(k.delegate);
  }
  for (const std::string& d : all) families[d.rfind("bridge_", 0) == 0 ? d.substr(0, 10) : d.substr(0, d.find('_') + 1)]++;
  EXPECT_EQ(all.size(), 492u);
  const std::map<std::string, int> expected_families = {
      {"bridge_80_", 328}, {"bridge_81_", 131}, {"bridge_82_", 30}, {"port_", 3}};
  EXPECT_EQ(families, expected_families);
  const std::map<uint32_t, int> expected_exceptions = {{0x00, 6}, {0x01, 5}, {0x80, 6}, {0x81, 5}};
  EXPECT_EQ(exceptions_per_bank, expected_exceptions);
  EXPECT_EQ(sub80_keys, 323);
  EXPECT_EQ(sub80_bridges.size(), 319u);
  EXPECT_EQ(high_bridges.size(), 163u);
  EXPECT_EQ(rule80.size(), 327u);

  // Twins: a bank $80 wrapper key and its bank $00 key reach one delegate.
  int twins = 0;
  std::vector<uint32_t> lone80, lone00;
  for (const auto& [pc24, k] : keys) {
    if (k.form != 1) continue;
    uint32_t bank = pc24 >> 16;
    if (bank == 0x80) {
      auto t = keys.find(pc24 & 0xFFFF);
      if (t != keys.end() && t->second.form == 1) {
        twins++;
        EXPECT_EQ(t->second.delegate, k.delegate) << std::hex << pc24;
      } else {
        lone80.push_back(pc24);
      }
    } else if (bank == 0x00) {
      auto t = keys.find(pc24 | 0x800000);
      if (t == keys.end()) lone00.push_back(pc24);
    }
  }
  EXPECT_EQ(twins, 332);
  EXPECT_EQ(lone80, std::vector<uint32_t>{0x80B88F});
  EXPECT_EQ(lone00, std::vector<uint32_t>{0x00C68D});
}

// "main" is registered by the tree's static initialiser, before main runs.
TEST(GenTable, ModuleRegisteredBeforeMainWithItsDigests) {
  const ProgramModule* m = main_module_seen();
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->id, "main");
  EXPECT_STREQ(m->reserved_text, "");
  EXPECT_EQ(m->entries, dispatch_table);
  EXPECT_EQ(m->entry_count, 1081u);
  EXPECT_EQ(m->guards, ram_guard_table);
  EXPECT_EQ(m->guard_count, 1u);
  EXPECT_EQ(m->source_rom_size, 0x100000u);
  for (const char* digest : {m->program_digest, m->generation_digest}) {
    ASSERT_NE(digest, nullptr);
    ASSERT_EQ(std::strlen(digest), 64u) << digest;
    for (const char* c = digest; *c; ++c) EXPECT_TRUE((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')) << digest;
  }
  EXPECT_STRNE(m->program_digest, m->generation_digest);
  // The program digest is the data file's SHA-256.
  std::vector<uint8_t> data = test_read_file("src/gen/entry_table.txt");
  ASSERT_FALSE(data.empty());
  uint8_t sha[32];
  sha256_digest(data.data(), data.size(), sha);
  std::string hex;
  for (uint8_t b : sha) hex += hex2(b);
  for (char& c : hex) c = (char)std::tolower((unsigned char)c);
  EXPECT_EQ(hex, m->program_digest);
#if !QL_GEN_ROM_GIVEN
  // Built without the title's image: no digest to carry.
  for (uint8_t b : m->source_rom_sha256) EXPECT_EQ(b, 0);
#endif
}

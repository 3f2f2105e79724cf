// Runs a bridged routine twice from the same work RAM: natively through its routine slot, and in
// the recompiled engine through an entry wrapper of the generated shape (src/gen/entry_wrapper.h)
// that hands it to its bridge; then checks that work RAM and the registers end the same.
//
//   bridge_wrapper_check::WrapperTable table;
//   table.bind(bridge_wrapper_check::rows_of(kBridged, kCallees));
//   Check check;
//   check.saved = &saved;                 // check.start, .open, .after_load, .native_s as needed
//   for (uint32_t entry : kBridged) check_entry(table, entry, check);
//
// check_entry is load, run_native, load, run_wrapped and expect_same_end in turn; a test whose
// runs need more between them uses those pieces itself.
//
// The caller's return bytes are $12:3456 at $1FE1 (a long call's three, of which a short return
// takes two); both runs start with S = $1FE0, D = 0, 8-bit A and index registers.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/native/native_helpers.h"
#include "port/native/native_layer.h"
#include "port/native/native_routines.h"
#include "runtime/cpu_state.h"
#include "runtime/dispatch.h"
#include "src/gen/entry_wrapper.h"

namespace bridge_wrapper_check {

constexpr uint32_t kWramSize = 0x20000;
constexpr uint16_t kEntryS = 0x1FE0;
// S after the routine's own return: a short return pulls two of the caller's bytes, a long one three.
constexpr uint16_t kShortReturnS = 0x1FE2, kLongReturnS = 0x1FE3;

// A row of the program's table: the key the runtime looks up, and the address of the bridged
// routine its wrapper hands the call to (most rows hand it to their own).
struct Row {
  uint32_t key;
  uint32_t bridge;
};
inline uint32_t key_of(uint32_t e) { return e; }
template <class T>
uint32_t key_of(const std::pair<uint32_t, T>& e) {  // an entry with what the test starts it with
  return e.first;
}
inline Row row_of(uint32_t c) { return {c, c}; }
inline Row row_of(const std::pair<uint32_t, uint32_t>& c) { return {c.first, c.second}; }
// The bridged entries, then the rows their computed jumps reach through the runtime.
template <class Entries, class Callees = std::vector<uint32_t>>
std::vector<Row> rows_of(const Entries& entries, const Callees& callees = {}) {
  std::vector<Row> rows;
  for (const auto& e : entries) rows.push_back(Row{key_of(e), key_of(e)});
  for (const auto& c : callees) rows.push_back(row_of(c));
  return rows;
}

namespace detail {
constexpr size_t kMaxRows = 96;
inline std::string names[kMaxRows];
inline RecompFunc delegates[kMaxRows];
inline int entered[kMaxRows];
template <size_t I>
uint32_t wrapper(CpuState* cpu) {
  entered[I]++;
  return gen_entry_wrapper(cpu, names[I].c_str(), delegates[I]);
}
template <size_t... I>
constexpr std::array<RecompFunc, sizeof...(I)> wrappers(std::index_sequence<I...>) {
  return {wrapper<I>...};
}
inline constexpr std::array<RecompFunc, kMaxRows> kWrappers = wrappers(std::make_index_sequence<kMaxRows>{});
}  // namespace detail

// The program's table bound to one wrapper per row, in ascending order of the keys as the
// program's own; unbound when the table goes.
class WrapperTable {
 public:
  WrapperTable() = default;
  WrapperTable(const WrapperTable&) = delete;
  WrapperTable& operator=(const WrapperTable&) = delete;
  ~WrapperTable() {
    if (bound_) dispatch_reset_for_tests();
  }

  // Fails the test when a row's routine has no bridge or there are more rows than wrappers.
  void bind(const std::vector<Row>& rows) {
    ASSERT_LE(rows.size(), detail::kMaxRows);
    keys_.clear();
    entries_.clear();
    for (size_t k = 0; k < rows.size(); k++) {
      const NativeBridgeInfo* bridge = nullptr;
      for (const NativeBridgeInfo& b : native_bridge_list)
        if (b.address == rows[k].bridge) bridge = &b;
      ASSERT_NE(bridge, nullptr) << std::hex << rows[k].bridge;
      char name[32];
      std::snprintf(name, sizeof name, "bank_%02X_%04X_M1X1", rows[k].key >> 16, rows[k].key & 0xFFFF);
      detail::names[k] = name;
      detail::delegates[k] = bridge->bridge;
      const RecompFunc w = detail::kWrappers[k];
      keys_.push_back(rows[k].key);
      entries_.push_back(DispatchEntry{rows[k].key, {w, w, w, w}, 0});
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
    module_ = ProgramModule{"main", nullptr, entries_.data(), (uint32_t)entries_.size(), nullptr, 0, 0, {}, nullptr, nullptr};
    dispatch_bind_module(&module_);
    bound_ = true;
    clear_entered();
  }
  // Times the row's wrapper was entered since the last clear (-1: no such row).
  int entered(uint32_t key) const {
    for (size_t k = 0; k < keys_.size(); k++)
      if (keys_[k] == key) return detail::entered[k];
    return -1;
  }
  void clear_entered() { std::fill(std::begin(detail::entered), std::end(detail::entered), 0); }

 private:
  std::vector<uint32_t> keys_;
  std::vector<DispatchEntry> entries_;
  ProgramModule module_{};
  bool bound_ = false;
};

// The saved work RAM, and the caller's return bytes $12:3456 at $1FE1.
inline void load(const std::vector<uint8_t>& saved) {
  std::copy(saved.begin(), saved.end(), g_ram);
  g_ram[0x1FE1] = 0x56, g_ram[0x1FE2] = 0x34, g_ram[0x1FE3] = 0x12;
}

// The registers a run starts with (S = $1FE0, D = 0, 8-bit A and index registers in both).
struct Start {
  uint16_t a = 0x0101, x = 0, y = 0;
  uint8_t db = 0x80;
  int pb = -1;  // the entry's bank when negative
  uint8_t bank(uint32_t entry) const { return pb < 0 ? (uint8_t)(entry >> 16) : (uint8_t)pb; }
};

struct NativeEnd {
  NativeRegisterFile regs;
  std::vector<uint8_t> wram;
  std::string log;  // what the run wrote to stderr
};

// The routine through its slot, in the native engine.
inline NativeEnd run_native(uint32_t entry, const Start& start) {
  EngineMode = 1;
  native_regs_reset();
  NativeRegs.S = kEntryS, NativeRegs.D = 0, NativeRegs.DB = start.db, NativeRegs.PB = start.bank(entry);
  NativeRegs.A = start.a, NativeRegs.X = start.x, NativeRegs.Y = start.y;
  native_sep(0x30);
  testing::internal::CaptureStderr();
  (*native_routine_slot(entry))();
  NativeEnd end;
  end.log = testing::internal::GetCapturedStderr();
  end.regs = NativeRegs;
  end.wram.assign(g_ram, g_ram + kWramSize);
  return end;
}

// The routine in the recompiled engine, called through the runtime as its caller does: a long
// call when the routine returns long (the return bytes' bank is then the caller's), else a short
// one from the start's bank.
inline void run_wrapped(uint32_t entry, const Start& start, bool long_return) {
  EngineMode = 0;
  g_cpu = CpuState{};
  cpu_state_init(&g_cpu, g_ram);
  g_cpu.E = 0, g_cpu.M = g_cpu.Xf = 1, g_cpu.S = kEntryS, g_cpu.D = 0, g_cpu.DB = start.db;
  g_cpu.PB = long_return ? 0x12 : start.bank(entry);
  g_cpu.A = start.a, g_cpu.X = start.x, g_cpu.Y = start.y;
  testing::internal::CaptureStderr();
  dispatch_call(&g_cpu, entry, long_return ? 0x123452u : (uint32_t)start.bank(entry) << 16 | 0x3453u,
                long_return ? 3 : 2);
  testing::internal::GetCapturedStderr();
}

// What the comparison leaves open.
struct Open {
  bool a_and_flags = false;  // A, C, Z, N and V (a value mixing in the beam position)
  bool overflow = false;     // V alone
  std::vector<uint32_t> wram;  // single work RAM bytes
};

// Work RAM and the registers of the wrapped run against the native run's end. The stack page below
// the entry's S holds each engine's own scratch of the calls and is not compared. A difference in
// work RAM is a fatal failure naming the first differing byte.
inline void expect_same_end(const NativeEnd& native, const Open& open = {}) {
  std::vector<uint8_t> wrapped(g_ram, g_ram + kWramSize), nw = native.wram;
  for (std::vector<uint8_t>* v : {&wrapped, &nw}) {
    std::fill(v->begin() + 0x1F00, v->begin() + 0x1FE1, 0);
    for (uint32_t at : open.wram) (*v)[at] = 0;
  }
  if (wrapped != nw) {
    for (uint32_t at = 0; at < kWramSize; at++) ASSERT_EQ(nw[at], wrapped[at]) << std::hex << "WRAM $" << at;
  }
  const NativeRegisterFile& n = native.regs;
  EXPECT_EQ(g_cpu.X, n.X);
  EXPECT_EQ(g_cpu.Y, n.Y);
  EXPECT_EQ(g_cpu.S, n.S);
  EXPECT_EQ(g_cpu.D, n.D);
  EXPECT_EQ(g_cpu.DB, n.DB);
  EXPECT_EQ(g_cpu.M, n.fm);
  EXPECT_EQ(g_cpu.Xf, n.fx);
  if (open.a_and_flags) return;
  EXPECT_EQ(g_cpu.A, n.A);
  EXPECT_EQ(g_cpu.C, n.fc);
  EXPECT_EQ(g_cpu.Z, n.fz);
  EXPECT_EQ(g_cpu.N, n.fn);
  if (!open.overflow) {
    EXPECT_EQ(g_cpu.V, n.fv);
  }
}

// One routine's check from a saved state.
struct Check {
  const std::vector<uint8_t>* saved = nullptr;
  std::function<void()> after_load;  // the test's own bytes on top of the state, before each run
  Start start;
  uint16_t native_s = 0;  // the S the native run must end with (0: either return)
  Open open;
};

// The routine natively, then from its wrapper, from the same state: the wrapper entered once,
// work RAM and the registers ending the same. The native run's end goes to `out` for the test's
// own checks. Returns early on a fatal failure.
inline void check_entry(WrapperTable& table, uint32_t entry, const Check& check, NativeEnd* out = nullptr) {
  const auto reload = [&] {
    load(*check.saved);
    if (check.after_load) check.after_load();
  };
  reload();
  NativeEnd n = run_native(entry, check.start);
  if (check.native_s) {
    ASSERT_EQ(n.regs.S, check.native_s);
  } else {
    ASSERT_TRUE(n.regs.S == kShortReturnS || n.regs.S == kLongReturnS) << n.regs.S;
  }
  reload();
  table.clear_entered();
  run_wrapped(entry, check.start, n.regs.S == kLongReturnS);
  EXPECT_EQ(table.entered(entry), 1);
  expect_same_end(n, check.open);
  if (out) *out = std::move(n);
}

}  // namespace bridge_wrapper_check

// The frame image as the program runs it (SnesInit and run_frame from its reset vector): the
// first bodies' boot and 30 frames, the frame loop also reading the pads ($82:8000), counting the
// timers ($82:86EB), hiding the sprites ($82:8782), requesting a sound effect ($82:862C) and, from
// frame 16, having the NMI turn on the vertical IRQ ($80:B88F: the band scrolls, from frame 24 the
// line tables too). Once with the interpreter alone and once with the generated tree's own entry
// table bound, whose wrappers reach the hand-written routines of the frame machinery through their
// bridges (those four, the forced blank $82:8180, the work-RAM fill $82:8232, the queue flush
// $80:8535 and the IRQ, whose vector's long jump hands the handler to its row as the interrupt's
// tail): after every frame work RAM, VRAM, CGRAM and OAM are the same (registers may differ: a
// bridge charges its routine's count, not the game's cycles).
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/video/ppu.h"
#include "gen_entries.h"
#include "native_routine_decls.h"
#include "port/native/native_routines.h"
#include "runtime/frame/frame_fixture.h"
#include "runtime/interp_fallback.h"
#include "src/gen/kit/status.h"

namespace {
struct Frame {
  std::vector<uint8_t> ram;
  std::vector<uint16_t> vram, cgram;
  std::vector<uint8_t> oam;
  uint16_t s;
};

int found(uint32_t key) {
  const DispatchLog& log = g_dispatch_log;
  const uint32_t shown = log.total < kDispatchLogSize ? log.total : kDispatchLogSize;
  int n = 0;
  for (uint32_t i = log.total - shown; i < log.total; ++i)
    if (log.events[i % kDispatchLogSize].pc24 == key && log.events[i % kDispatchLogSize].found) n++;
  return n;
}

constexpr uint32_t kBridged[] = {0x828000, 0x8286EB, 0x828782, 0x82862C, 0x828180, 0x828232, 0x808535, 0x80B88F};
constexpr size_t kIrq = std::size(kBridged) - 1;
// The script command dispatcher and the handlers it jumps to (its table at $F6DF).
constexpr uint16_t kScriptHandlers[] = {0xF850, 0xFC53, 0xFB53, 0xF95B, 0xF969, 0xF940, 0xF952, 0xFC03, 0xF90C, 0xFDDE,
                                        0xF9A5, 0xF9D0, 0xFB9A, 0xFBAE, 0xFC35, 0xF9F5, 0xF9FE, 0xFBA9, 0xFA0E,
                                        0xFB25, 0xFB58, 0xFBA4, 0xFC41, 0xFB60, 0xFA40, 0xFAB7, 0xF97A};

// The frames the entry wrappers push, counted by the name they push (bank_BB_AAAA_MxXy): a
// wrapper is entered from the interpreter's hand-over or from a translated body's call alike.
int g_wrapped[std::size(kBridged)];
int g_nmi_bodies;
void count_frame(const char* name, int) {
  char key[16];
  for (size_t k = 0; k < std::size(kBridged); k++) {
    std::snprintf(key, sizeof key, "bank_%02X_%04X_", kBridged[k] >> 16, kBridged[k] & 0xFFFF);
    if (std::strncmp(name, key, std::strlen(key)) == 0) g_wrapped[k]++;
  }
  if (std::strncmp(name, "bank_80_8256_", 13) == 0) g_nmi_bodies++;
}

// Which entry table the run binds: none (the interpreter alone), the program's own, or the
// program's without the NMI handler's translated bodies (the interpreter then runs the handler's
// bytes and enters the queue flush's row at its long call, as for any call).
enum class Table { kNone, kWhole, kNoNmiBody };

struct Counts {
  int wrapped[std::size(kBridged)];
  int nmi_bodies;
};

struct FrameImageFrames : FrameFixture {
  ProgramModule module{};
  std::vector<DispatchEntry> rows;
  int entered[std::size(kBridged)] = {};

  std::vector<Frame> run(Table table, Counts* counts = nullptr) {
    frame_runtime_reset();
    native_routines_reset_for_tests();
    runtime_set_game_info(generic_title_info());
    load("vortle_frame");
    if (table != Table::kNone) {
      // The program's own rows of these routines fill every width slot; their wrappers hand the
      // entry to the bridge.
      for (uint32_t i = 0; i < dispatch_table_count; i++)
        for (size_t k = 0; k < std::size(kBridged); k++)
          if (dispatch_table[i].pc24 == kBridged[k]) {
            for (RecompFunc f : dispatch_table[i].variants) EXPECT_NE(f, nullptr) << std::hex << kBridged[k];
          }
      // The image's 26 script handlers are its own (each stores its command number and returns):
      // their rows are emptied, and the dispatcher's ($F850), whose body would jump to the
      // handlers' rows of the program's table, so that its jumps run the image's bytes.
      rows.assign(dispatch_table, dispatch_table + dispatch_table_count);
      for (DispatchEntry& r : rows)
        for (uint16_t h : kScriptHandlers)
          if (r.pc24 == (0x800000u | h) || r.pc24 == h) std::fill(std::begin(r.variants), std::end(r.variants), nullptr);
      if (table == Table::kNoNmiBody)
        for (DispatchEntry& r : rows)
          if (r.pc24 == 0x808256) std::fill(std::begin(r.variants), std::end(r.variants), nullptr);
      module = ProgramModule{"main", nullptr, rows.data(), dispatch_table_count, ram_guard_table, ram_guard_count,
                             0, {}, nullptr, nullptr};
      EXPECT_EQ(program_module_register(&module), 1);
    }
    std::fill(std::begin(entered), std::end(entered), 0);
    std::fill(std::begin(g_wrapped), std::end(g_wrapped), 0);
    g_nmi_bodies = 0;
    call_stack_wlog_push_hook = count_frame;
    std::vector<Frame> out;
    for (int i = 0; i < 30; ++i) {
      frame();
      const PpuState* ppu = con->ppu;
      out.push_back(Frame{std::vector<uint8_t>(g_ram, g_ram + kRamSize),
                          std::vector<uint16_t>(ppu->vram, ppu->vram + 32768),
                          std::vector<uint16_t>(ppu->cgram, ppu->cgram + 256),
                          std::vector<uint8_t>(ppu->oam, ppu->oam + 544), g_cpu.S});
      for (size_t k = 0; k < std::size(kBridged); k++) entered[k] += found(kBridged[k]);
      std::memset(&g_dispatch_log, 0, sizeof g_dispatch_log);
    }
    call_stack_wlog_push_hook = nullptr;
    if (counts) {
      std::copy(std::begin(g_wrapped), std::end(g_wrapped), counts->wrapped);
      counts->nmi_bodies = g_nmi_bodies;
    }
    EXPECT_EQ(interp_fallback_capped, 0u);
    EXPECT_EQ(native_unbuilt_count, 0u);
    return out;
  }

  void expect_alike(std::vector<Frame> interp, std::vector<Frame> tree, const char* what) {
    ASSERT_EQ(interp.size(), tree.size());
    for (size_t f = 0; f < interp.size(); ++f) {
      // The 64 bytes of stack below S are no state: an IRQ that met the frame loop's wait at its
      // other instruction left another return address there.
      const uint32_t s_low = std::min(interp[f].s, tree[f].s) - 0x40u, s_high = std::max(interp[f].s, tree[f].s);
      for (uint32_t a = s_low; a <= s_high; a++) interp[f].ram[a] = tree[f].ram[a] = 0;
      EXPECT_TRUE(interp[f].ram == tree[f].ram) << what << ": work RAM, frame " << f;
      EXPECT_TRUE(interp[f].vram == tree[f].vram) << what << ": VRAM, frame " << f;
      EXPECT_TRUE(interp[f].cgram == tree[f].cgram) << what << ": CGRAM, frame " << f;
      EXPECT_TRUE(interp[f].oam == tree[f].oam) << what << ": OAM, frame " << f;
      if (HasFailure()) return;
    }
  }
};

TEST_F(FrameImageFrames, ThirtyFramesEndAlikeThroughTheBridges) {
  const std::vector<Frame> interp = run(Table::kNone);
  Counts whole{}, no_nmi_body{};
  const std::vector<Frame> tree = run(Table::kWhole, &whole);
  const int irq_handed_over = entered[kIrq];
  const int whole_flush_handed_over = entered[6];
  expect_alike(interp, tree, "the program's table");
  const std::vector<Frame> interpreted_nmi = run(Table::kNoNmiBody, &no_nmi_body);
  expect_alike(interp, interpreted_nmi, "without the NMI's bodies");
  if (HasFailure()) return;

  // The frame loop ran on and each bridged routine's wrapper was entered: the frame loop's four
  // once a frame; the IRQ's through the hand-over of its vector's long jump in every frame whose
  // NMI found the band scrolls on (the counts $11 to $19: nine). The forced blank is the boot
  // set-up's: its translated body's long calls take the rows of the forced blank, once, and of
  // the work-RAM fill, three times; run by the interpreter (no table bound) the set-up is the
  // image's own code throughout.
  const Frame& last = tree.back();
  EXPECT_GE(last.ram[0x818] | last.ram[0x819] << 8, 20);
  for (const Counts* c : {&whole, &no_nmi_body}) {
    for (size_t k = 0; k < std::size(kBridged); k++) EXPECT_GE(c->wrapped[k], 1) << std::hex << kBridged[k];
    EXPECT_GE(c->wrapped[0], 20);  // the pads, once a frame
    EXPECT_EQ(c->wrapped[4], 1);   // the forced blank, from the boot set-up's body
    EXPECT_GE(c->wrapped[5], 3);   // the work-RAM fill: the boot set-up's three, and more
    EXPECT_EQ(c->wrapped[kIrq], 9);
  }
  EXPECT_EQ(irq_handed_over, 9);  // each IRQ wrapper entered from the interpreter's hand-over
  // The NMI vector's long jump hands the handler to its translated body in every frame, whose
  // long call takes the queue flush's row; run by the interpreter, the handler's long call
  // reaches the same wrapper through the entry table. Either way once an NMI that uploads, and
  // with the translated handler every flush is the body's call (none the interpreter's hand-over).
  EXPECT_GE(whole.nmi_bodies, 25);
  EXPECT_GE(whole.wrapped[6], 25);
  EXPECT_LE(whole.wrapped[6], whole.nmi_bodies);
  EXPECT_EQ(whole_flush_handed_over, 0);
  EXPECT_EQ(no_nmi_body.nmi_bodies, 0);
  EXPECT_GE(no_nmi_body.wrapped[6], 25);
  // The IRQ ran: the NMI left the vertical IRQ on and the band words hold the camera position.
  EXPECT_EQ(last.ram[0x190E], 0xB1);
  EXPECT_EQ(last.ram[0x1B23], 0x12);
  // The sound requests reached the port-0 ring: $31 once every eighth frame.
  EXPECT_EQ(last.ram[0x71], 0x31);
}
}  // namespace

// Per-line register journal. The CPU runs a whole frame before anything is drawn, so writes
// that shape the picture are stamped with their line and replayed in step with the renderer.
//
// Frame driver use: ppu_journal_begin before each frame's run; the console calls
// ppu_journal_flip when line 224 ends; the render pass calls ppu_journal_rewind, then for each
// line L = 1..224 ppu_journal_replay_to_line(L - 1), ppu_journal_take_hdmaen, ppu_render_line(L),
// and finally ppu_journal_finish and ppu_journal_take_hdmaen once more (an HDMAEN write the
// pass did not reach, for the live state).
#pragma once
#include <cstddef>
#include <cstdint>

struct PpuState;
struct StateStream;

constexpr uint32_t kPpuJournalEntries = 4096;
constexpr size_t kPpuJournalRecordSize = 49324;

struct PpuJournalSnapshot {
  uint8_t regs[64];
  uint8_t scroll_latch;
  uint8_t fine_latch;
  uint8_t m7_latch;
  uint8_t hdmaen;
};
static_assert(sizeof(PpuJournalSnapshot) == 68, "snapshot is 68 bytes");

struct PpuJournalEntry {
  uint16_t line;
  uint16_t reg;
  uint8_t value;
  uint8_t zero;
};
static_assert(sizeof(PpuJournalEntry) == 6, "journal entry is 6 bytes");

struct PpuJournalBank {
  PpuJournalSnapshot snapshot;
  uint32_t count;
  uint32_t overflow;
  PpuJournalEntry entries[kPpuJournalEntries];
};
static_assert(sizeof(PpuJournalBank) == 24652, "journal bank is 24,652 bytes");

struct PpuJournal {
  uint32_t enabled;
  uint32_t flipped;
  PpuJournalBank bank[2];
  uint32_t current;
  uint32_t replaying;
  uint32_t replay_index;
  PpuJournalBank* replay_bank;
  uint32_t pending_hdmaen;
  uint8_t pending_hdmaen_value;
  uint8_t saved_oam[4];
};

extern PpuJournal g_ppu_journal;

bool ppu_journaled_register(uint16_t reg);
// Console line 0-261 to the line since vblank (line 225 is 0, line 224 is 261).
uint16_t ppu_journal_line_since_vblank(int line);

void ppu_journal_begin(PpuState* ppu);
void ppu_journal_flip();
void ppu_journal_record(uint16_t reg, int line, uint8_t value);
void ppu_journal_rewind(PpuState* ppu);
void ppu_journal_replay_to_line(PpuState* ppu, int line);
bool ppu_journal_take_hdmaen(uint8_t* out);
void ppu_journal_finish(PpuState* ppu);
void ppu_journal_clear();
bool ppu_journal_save(StateStream* s);
bool ppu_journal_load(StateStream* s);
size_t ppu_journal_state_size();
bool ppu_journal_validate(const uint8_t* bytes, size_t length);

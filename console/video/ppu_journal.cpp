// Per-line register journal: snapshot at vblank, line-stamped writes, replay in step with the
// renderer, and the "PJR1" save-state record.
#include <cstddef>
#include <cstring>

#include "common/state_stream.h"
#include "console/video/ppu.h"
#include "console/video/ppu_internal.h"
#include "console/video/ppu_journal.h"

PpuJournal g_ppu_journal;

// Data-port writes (colour RAM, video RAM, object memory) made while lines 0-224 run. The CPU
// runs the whole frame before the lines are drawn, so at render time that memory holds its
// end-of-frame contents. Each write is kept with the value it replaced: the render pass first
// undoes them (newest first) to get the memory as the first line saw it, then redoes them line
// by line with the register writes, in their order (so a port's auto-increment sequence is kept
// whole), interleaved with the render pass's own HDMA writes. Writes in vblank come before
// every displayed line and need no journal. Like the register journal, a change shows from the
// line after the one it was made on (per line, not per dot). A bank that fills up is not
// replayed; its frame renders from the end-of-frame memory. Not part of saved states: a load
// empties both banks.
namespace {

using DataWrite = PpuDataWrite;

constexpr uint32_t kDataEntries = 8192;

struct DataBank {
  uint32_t count;
  uint32_t overflow;
  DataWrite entries[kDataEntries];
};

DataBank g_data[2];
DataBank* g_data_replay;        // the bank being replayed, or null
uint32_t g_data_replay_index;

void data_bank_clear(DataBank* b) {
  b->count = 0;
  b->overflow = 0;
}

void data_redo(PpuState* ppu, const DataBank& b, uint32_t from) {
  for (uint32_t i = from; i < b.count; i++) {
    const DataWrite& e = b.entries[i];
    ppu_data_store(ppu, e.target, e.index, e.after);
  }
}

// Undoes the bank's writes, newest first, each only while memory still holds what it wrote.
// Memory changed some other way (a state loaded without the journal, a direct poke) stops the
// undo: the writes undone so far are redone and the answer is false, leaving memory as found.
bool data_undo(PpuState* ppu, const DataBank& b) {
  for (uint32_t i = b.count; i-- > 0;) {
    const DataWrite& e = b.entries[i];
    if (ppu_data_load(ppu, e.target, e.index) != e.after) {
      data_redo(ppu, b, i + 1);
      return false;
    }
    ppu_data_store(ppu, e.target, e.index, e.before);
  }
  return true;
}

}  // namespace

// The console line of a data-port write the journal keeps now, or -1.
static int data_write_line(const PpuState* ppu) {
  const PpuJournal& j = g_ppu_journal;
  if (!j.enabled || j.replaying || ppu_write_source == 3) return -1;
  const PpuState* own = ppu_hook_own_ppu();
  if (own && own != ppu) return -1;
  const int line = ppu_hook_line();
  return line >= 0 && line <= 224 ? line : -1;
}

bool ppu_journal_data_sink(const PpuState* ppu, PpuDataSink* sink) {
  const int line = data_write_line(ppu);
  if (line < 0) return false;
  DataBank& b = g_data[g_ppu_journal.current & 1];
  sink->entries = b.entries;
  sink->count = &b.count;
  sink->overflow = &b.overflow;
  sink->capacity = kDataEntries;
  sink->line = ppu_journal_line_since_vblank(line);
  return true;
}

void ppu_journal_data_write(PpuState* ppu, uint8_t target, uint16_t index, uint16_t before, uint16_t after) {
  PpuJournal& j = g_ppu_journal;
  const int line = data_write_line(ppu);
  if (line < 0) return;
  DataBank& b = g_data[j.current & 1];
  if (b.count >= kDataEntries) {
    b.overflow++;
    return;
  }
  DataWrite& e = b.entries[b.count++];
  e.line = ppu_journal_line_since_vblank(line);
  e.target = target;
  e.zero = 0;
  e.index = index;
  e.before = before;
  e.after = after;
}

bool ppu_journaled_register(uint16_t reg) {
  if (reg == 0x420C) return true;
  if (reg < 0x2100 || reg > 0x2133) return false;
  uint8_t r = (uint8_t)(reg - 0x2100);
  if (r <= 0x03) return true;
  if (r >= 0x05 && r <= 0x14) return true;
  if (r >= 0x1A && r <= 0x20) return true;
  if (r >= 0x23 && r <= 0x33) return true;
  return false;
}

uint16_t ppu_journal_line_since_vblank(int line) {
  return (uint16_t)(line <= 224 ? line + 37 : line - 225);
}

static void take_snapshot(PpuJournalSnapshot* snap, const PpuState* ppu) {
  std::memcpy(snap->regs, &ppu->r, 64);
  snap->scroll_latch = ppu->scroll_latch;
  snap->fine_latch = ppu->fine_latch;
  snap->m7_latch = ppu->m7_latch;
  snap->hdmaen = ppu_hook_hdmaen();
}

static void fresh_bank(PpuJournalBank* bank, const PpuState* ppu) {
  take_snapshot(&bank->snapshot, ppu);
  bank->count = 0;
  bank->overflow = 0;
  data_bank_clear(&g_data[bank == &g_ppu_journal.bank[1] ? 1 : 0]);
}

void ppu_journal_begin(PpuState* ppu) {
  PpuJournal& j = g_ppu_journal;
  j.replaying = 0;
  if (j.enabled) return;
  j.enabled = 1;
  j.current = 0;
  j.flipped = 0;
  fresh_bank(&j.bank[0], ppu);
}

void ppu_journal_flip() {
  PpuJournal& j = g_ppu_journal;
  PpuState* ppu = ppu_hook_own_ppu();
  if (!j.enabled || !ppu) return;
  j.replaying = 0;
  j.current ^= 1;
  j.flipped = 1;
  fresh_bank(&j.bank[j.current], ppu);
}

void ppu_journal_record(uint16_t reg, int line, uint8_t value) {
  PpuJournal& j = g_ppu_journal;
  if (!j.enabled || j.replaying || ppu_write_source == 3 || !ppu_journaled_register(reg)) return;
  PpuJournalBank& b = j.bank[j.current];
  if (b.count >= kPpuJournalEntries) {
    b.overflow++;
    return;
  }
  PpuJournalEntry& e = b.entries[b.count++];
  e.line = ppu_journal_line_since_vblank(line);
  e.reg = reg;
  e.value = value;
  e.zero = 0;
}

void ppu_journal_rewind(PpuState* ppu) {
  PpuJournal& j = g_ppu_journal;
  if (!j.enabled) return;
  j.replay_bank = j.flipped ? &j.bank[j.current ^ 1] : &j.bank[j.current];
  j.replaying = 1;
  j.saved_oam[0] = ppu->oam_addr;
  j.saved_oam[1] = ppu->oam_high;
  j.saved_oam[2] = ppu->oam_phase;
  j.saved_oam[3] = ppu->oam_low;
  const PpuJournalSnapshot& s = j.replay_bank->snapshot;
  std::memcpy(&ppu->r, s.regs, 64);
  ppu->scroll_latch = s.scroll_latch;
  ppu->fine_latch = s.fine_latch;
  ppu->m7_latch = s.m7_latch;
  j.replay_index = 0;
  j.pending_hdmaen = 0;
  // Data memory back to what the first displayed line saw: the writes since the flip, then the
  // replayed frame's, undone newest first. A bank that overflowed cannot be undone.
  g_data_replay = nullptr;
  DataBank* replay = &g_data[j.replay_bank == &j.bank[1] ? 1 : 0];
  DataBank* live = j.flipped ? &g_data[j.current & 1] : nullptr;
  if (!replay->overflow && !(live && live->overflow)) {
    bool undone = !live || data_undo(ppu, *live);
    if (undone && !data_undo(ppu, *replay)) {
      if (live) data_redo(ppu, *live, 0);
      undone = false;
    }
    if (undone) {
      g_data_replay = replay;
      g_data_replay_index = 0;
    }
  }
}

static void replay_write(PpuState* ppu, uint16_t reg, uint8_t value) {
  uint8_t prev = ppu_write_source;
  ppu_write_source = 3;
  ppu_write(ppu, (uint8_t)(reg & 0xFF), value);
  ppu_write_source = prev;
}

void ppu_journal_replay_to_line(PpuState* ppu, int line) {
  PpuJournal& j = g_ppu_journal;
  if (!j.enabled || !j.replay_bank || line < 0) return;
  uint16_t s = ppu_journal_line_since_vblank(line);
  if (DataBank* d = g_data_replay) {
    while (g_data_replay_index < d->count && d->entries[g_data_replay_index].line <= s) {
      const DataWrite& e = d->entries[g_data_replay_index++];
      ppu_data_store(ppu, e.target, e.index, e.after);
    }
  }
  PpuJournalBank* b = j.replay_bank;
  while (j.replay_index < b->count && b->entries[j.replay_index].line <= s) {
    const PpuJournalEntry& e = b->entries[j.replay_index++];
    if (e.reg == 0x420C) {
      j.pending_hdmaen = 1;
      j.pending_hdmaen_value = e.value;
    } else {
      replay_write(ppu, e.reg, e.value);
    }
  }
}

bool ppu_journal_take_hdmaen(uint8_t* out) {
  PpuJournal& j = g_ppu_journal;
  if (!j.pending_hdmaen) return false;
  if (out) *out = j.pending_hdmaen_value;
  j.pending_hdmaen = 0;
  return true;
}

void ppu_journal_finish(PpuState* ppu) {
  PpuJournal& j = g_ppu_journal;
  if (!j.enabled || !j.replaying) return;
  j.replaying = 0;
  if (DataBank* d = g_data_replay) {
    // The writes of lines the pass did not reach, then those made since the flip: the memory
    // is the live one again, with the pass's own HDMA writes in their places.
    data_redo(ppu, *d, g_data_replay_index);
    if (j.flipped && d != &g_data[j.current & 1]) data_redo(ppu, g_data[j.current & 1], 0);
    g_data_replay = nullptr;
  }
  // Registers, and the last HDMAEN value among these writes: the pass enabled HDMA channels as
  // its lines went, so the frame driver takes that value once more (ppu_journal_take_hdmaen).
  j.pending_hdmaen = 0;
  auto apply = [&](const PpuJournalEntry& e) {
    if (e.reg == 0x420C) {
      j.pending_hdmaen = 1;
      j.pending_hdmaen_value = e.value;
    } else {
      replay_write(ppu, e.reg, e.value);
    }
  };
  if (const PpuJournalBank* b = j.replay_bank) {
    // The writes of the lines the pass drew nothing after (the last visible line's): they are
    // in force from the next frame's first line on.
    for (uint32_t i = j.replay_index; i < b->count; i++) apply(b->entries[i]);
    j.replay_index = b->count;
  }
  if (j.flipped) {
    // The writes made since the last flip are the live state: bring the registers back to it.
    const PpuJournalBank& b = j.bank[j.current];
    for (uint32_t i = 0; i < b.count; i++) apply(b.entries[i]);
  }
  ppu->oam_addr = j.saved_oam[0];
  ppu->oam_high = j.saved_oam[1] ? 1 : 0;
  ppu->oam_phase = j.saved_oam[2] ? 1 : 0;
  ppu->oam_low = j.saved_oam[3];
}

void ppu_journal_clear() {
  PpuJournal& j = g_ppu_journal;
  j.enabled = 0;
  j.flipped = 0;
  j.replaying = 0;
  j.replay_bank = nullptr;
  j.pending_hdmaen = 0;
  data_bank_clear(&g_data[0]);
  data_bank_clear(&g_data[1]);
  g_data_replay = nullptr;
}

size_t ppu_journal_state_size() { return kPpuJournalRecordSize; }

template <typename T>
static T rd(const uint8_t* b, size_t off) {
  T v;
  std::memcpy(&v, b + off, sizeof(T));
  return v;
}

static uint8_t g_record[kPpuJournalRecordSize];

bool ppu_journal_save(StateStream* s) {
  PpuJournal& j = g_ppu_journal;
  if (j.replaying) return false;
  static_assert(20 + 2 * sizeof(PpuJournalBank) == kPpuJournalRecordSize, "the record is its head and two banks");
  // The record goes out in pieces, straight from the journal: its head, then each bank that is
  // kept up to its last entry, zeros for the rest of it and for a bank not kept.
  static uint8_t zeros[sizeof(PpuJournalBank)];  // only ever read
  uint8_t head[20] = {'P', 'J', 'R', '1'};
  uint32_t size = (uint32_t)kPpuJournalRecordSize;
  std::memcpy(head + 4, &size, 4);
  if (j.enabled) {
    uint32_t current = j.current, enabled = 1, flipped = j.flipped ? 1 : 0;
    std::memcpy(head + 8, &current, 4);
    std::memcpy(head + 12, &enabled, 4);
    std::memcpy(head + 16, &flipped, 4);
  }
  state_io_bytes(s, head, sizeof head);
  for (int i = 0; i < 2; i++) {
    size_t kept = 0;
    if (j.enabled && (j.flipped || (uint32_t)i == j.current)) {
      PpuJournalBank& bank = j.bank[i];
      const uint32_t count = bank.count > kPpuJournalEntries ? kPpuJournalEntries : bank.count;
      kept = offsetof(PpuJournalBank, entries) + (size_t)count * sizeof(PpuJournalEntry);
      state_io_bytes(s, &bank, kept);
    }
    state_io_bytes(s, zeros, sizeof(PpuJournalBank) - kept);
  }
  return !s->failed;
}

bool ppu_journal_validate(const uint8_t* bytes, size_t length) {
  if (!bytes || length != kPpuJournalRecordSize) return false;
  if (std::memcmp(bytes, "PJR1", 4) != 0) return false;
  if (rd<uint32_t>(bytes, 4) != kPpuJournalRecordSize) return false;
  for (size_t off = 8; off <= 16; off += 4)
    if (rd<uint32_t>(bytes, off) > 1) return false;
  for (int i = 0; i < 2; i++) {
    size_t base = 20 + (size_t)i * sizeof(PpuJournalBank);
    uint32_t count = rd<uint32_t>(bytes, base + 68);
    if (count > kPpuJournalEntries) return false;
    for (uint32_t k = 0; k < count; k++) {
      size_t e = base + 76 + (size_t)k * 6;
      if (rd<uint16_t>(bytes, e) > 261) return false;
      if (!ppu_journaled_register(rd<uint16_t>(bytes, e + 2))) return false;
    }
  }
  return true;
}

bool ppu_journal_load(StateStream* s) {
  if (s->kind == kStateStreamDry) {
    // A dry run copies nothing out; check the record where it lies in the stream's buffer.
    if (!s->failed && s->buffer && s->position <= s->capacity && s->capacity - s->position >= kPpuJournalRecordSize &&
        !ppu_journal_validate(s->buffer + s->position, kPpuJournalRecordSize))
      state_stream_fail(s);
    state_io_bytes(s, g_record, sizeof(g_record));
    return !s->failed;
  }
  std::memset(g_record, 0, sizeof(g_record));
  state_io_bytes(s, g_record, sizeof(g_record));
  if (s->failed) return false;
  if (!ppu_journal_validate(g_record, sizeof(g_record))) return false;
  PpuJournal& j = g_ppu_journal;
  std::memcpy(&j.bank[0], g_record + 20, sizeof(PpuJournalBank));
  std::memcpy(&j.bank[1], g_record + 20 + sizeof(PpuJournalBank), sizeof(PpuJournalBank));
  j.current = rd<uint32_t>(g_record, 8);
  j.enabled = rd<uint32_t>(g_record, 12);
  j.flipped = rd<uint32_t>(g_record, 16);
  j.pending_hdmaen = 0;
  j.replay_index = 0;
  j.replaying = 0;
  j.replay_bank = nullptr;
  // The data-port journal is not in the record: the loaded memory is the live one, and the
  // frames it was made in are gone.
  data_bank_clear(&g_data[0]);
  data_bank_clear(&g_data[1]);
  g_data_replay = nullptr;
  return true;
}

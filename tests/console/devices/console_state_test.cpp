// The console record's stored blocks: sizes, a round trip of every field, the fixed little-endian
// layout, and readers that fail without touching the record.
#include <cstring>
#include <vector>

#include "common/state_stream.h"
#include "console_fixture.h"

namespace {

// Values are chosen so that each stored field has distinct bytes. Multi-byte values such as
// 0x01020304 show their byte order in the layout test, where they are stored as 04 03 02 01.
void fill_distinct(SnesConsole* c) {
  c->position = 1234;
  c->line = 250;
  c->sound_budget = 1234.5;
  c->h_irq_enable = 1;
  c->v_irq_enable = 1;
  c->nmi_enable = 1;
  c->htime = 0x155;
  c->vtime = 0x0E1;
  c->in_nmi = 1;
  c->irq_line = 1;
  c->irq_count = 0x01020304;
  c->silent_frames = 0x05060708;
  c->silent_vtime = 0x0109;
  c->irq_raised_this_frame = 1;
  c->missed_irqs = 0x0A0B0C0D;
  c->last_missed_key = 0x00E10190;
  c->missed_line = 0x00E1;
  c->missed_by = 0x0333;
  c->late_vtime_writes = 0x11121314;
  c->late_vtime = 0x0015;
  c->late_vtime_line = 0x0016;
  c->vblank = 1;
  c->console_hdma_off = 1;
  c->auto_joypad_enable = 1;
  c->auto_joypad_busy = 4000;
  c->wrio_bit7 = 0;
  c->wrmpya = 0x77;
  c->rdmpy = 0x8899;
  c->wrdiv = 0xAABB;
  c->rddiv = 0xCCDD;
  c->wram_port_address = 0x1ABCD;
  c->joypad_latch = 1;
  c->serial_bits[0] = 3;
  c->serial_bits[1] = 9;
  c->serial_words[0] = 0x1234;
  c->serial_words[1] = 0x5678;
}

// The core block comes first and the port fields second. Every writer, counter and reader here
// uses this same order, so the port fields always start at kConsoleBlockSize.
void both_blocks(SnesConsole* c, StateStream* s) {
  snes_console_block_state(c, s);
  snes_console_ports_state(c, s);
}

// A counting pass measures the size, then a writer fills a buffer of exactly that size. The two
// passes must agree and the writer must not run out of room.
std::vector<uint8_t> save(SnesConsole* c) {
  StateStream counter = state_stream_counter();
  both_blocks(c, &counter);
  std::vector<uint8_t> out(counter.position);
  StateStream w = state_stream_memory_writer(out.data(), out.size());
  both_blocks(c, &w);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(w.position, counter.position);
  return out;
}

// The stored block's bytes compared through the record (the record's own padding is not part of it).
bool same_stored_fields(SnesConsole* a, SnesConsole* b) { return save(a) == save(b); }

}  // namespace

using ConsoleStateTest = ConsoleFixture;

// The 11 port bytes are the 4-byte WRAM port address, the joypad latch, two serial bit counts and
// two 16-bit serial words.
TEST_F(ConsoleStateTest, CountedSizeEqualsWrittenSize) {
  fill_distinct(c);
  std::vector<uint8_t> bytes = save(c);
  EXPECT_EQ(bytes.size(), kConsoleBlockSize + 11);
}

// The target is a second console with its own RAM. Re-saving both consoles compares every stored
// field at once, and the spot checks cover the double and the last port word.
TEST_F(ConsoleStateTest, RoundTripRestoresEveryField) {
  fill_distinct(c);
  std::vector<uint8_t> bytes = save(c);
  std::vector<uint8_t> other_ram(kWorkRamSize);
  SnesConsole* d = snes_create(other_ram.data());
  StateStream r = state_stream_memory_reader(bytes.data(), bytes.size());
  both_blocks(d, &r);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.position, bytes.size());
  EXPECT_TRUE(same_stored_fields(c, d));
  EXPECT_EQ(d->sound_budget, 1234.5);
  EXPECT_EQ(d->rddiv, 0xCCDD);
  EXPECT_EQ(d->serial_words[1], 0x5678);
  snes_destroy(d);
}

// Each entry is an offset into the saved bytes and the bytes expected there. For example, position
// 1234 is 0x04D2, stored as D2 04, and auto-joypad busy 4000 is 0x0FA0, stored as A0 0F.
TEST_F(ConsoleStateTest, LayoutIsFixedLittleEndian) {
  fill_distinct(c);
  std::vector<uint8_t> b = save(c);
  struct Field {
    size_t at;
    std::vector<uint8_t> bytes;
  } fields[] = {
      {0, {0xD2, 0x04}},                // position 1234
      {2, {0xFA, 0x00}},                // line 250
      {4, {0, 0, 0, 0}},                // reserved
      {16, {1, 1, 1, 0}},               // H-IRQ, V-IRQ, NMI enables, reserved
      {20, {0x55, 0x01, 0xE1, 0x00}},   // HTIME, VTIME
      {24, {1, 1, 0, 0}},               // in NMI, IRQ line, reserved
      {28, {0x04, 0x03, 0x02, 0x01}},   // IRQ count
      {36, {0x09, 0x01, 1, 0}},         // silent VTIME, raised this frame, reserved
      {44, {0x90, 0x01, 0xE1, 0x00}},   // last missed key
      {52, {0x14, 0x13, 0x12, 0x11}},   // late VTIME writes
      {60, std::vector<uint8_t>(20, 0)},  // reserved
      {80, {1, 1, 1, 0, 0xA0, 0x0F}},   // vblank, HDMA off, auto-joypad, reserved, busy 4000
      {86, {0, 0x77, 0x99, 0x88, 0xBB, 0xAA, 0xDD, 0xCC, 0, 0}},
      {96, {0xCD, 0xAB, 0x01, 0x00, 1, 3, 9, 0x34, 0x12, 0x78, 0x56}},  // the port fields
  };
  for (const Field& f : fields)
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + f.at, b.begin() + f.at + f.bytes.size()), f.bytes) << "offset " << f.at;
  // The sound budget sits at offset 8 as 8 little-endian bytes. They are rebuilt into an integer
  // first and then copied into a double, so the check holds whatever the host's byte order.
  double budget;
  uint64_t raw = 0;
  for (int i = 0; i < 8; i++) raw |= (uint64_t)b[8 + i] << (8 * i);
  memcpy(&budget, &raw, 8);
  EXPECT_EQ(budget, 1234.5);
}

TEST_F(ConsoleStateTest, ShortReaderStaysFailedAndLeavesTheRecordAlone) {
  fill_distinct(c);
  std::vector<uint8_t> bytes = save(c);
  // Cuts 0, 1 and kConsoleBlockSize - 1 fail inside the first block. kConsoleBlockSize + 5
  // completes the first block but stops 6 bytes short of the port fields.
  for (size_t cut : {size_t(0), size_t(1), kConsoleBlockSize - 1, kConsoleBlockSize + 5}) {
    std::vector<uint8_t> other_ram(kWorkRamSize);
    SnesConsole* d = snes_create(other_ram.data());
    std::vector<uint8_t> before = save(d);
    StateStream r = state_stream_memory_reader(bytes.data(), cut);
    both_blocks(d, &r);
    EXPECT_TRUE(r.failed) << cut;
    if (cut < kConsoleBlockSize) {
      EXPECT_EQ(save(d), before) << cut;
    } else {
      // The first block was whole and applied; the port fields were not.
      EXPECT_EQ(d->position, 1234) << cut;
      // The fresh console's port address is still 0, so the partly read port fields were not
      // applied.
      EXPECT_EQ(d->wram_port_address, 0u) << cut;
    }
    // Once failed, nothing more is read.
    snes_console_block_state(d, &r);
    // The stream keeps its failed state when it is reused.
    EXPECT_TRUE(r.failed);
    snes_destroy(d);
  }
}

// A dry reader runs the same bounds checks as a real reader but never stores into the record.
// Neither the full pass nor the one-byte-short pass changes d.
TEST_F(ConsoleStateTest, DryReaderChecksBoundsWithoutWriting) {
  fill_distinct(c);
  std::vector<uint8_t> bytes = save(c);
  std::vector<uint8_t> other_ram(kWorkRamSize);
  SnesConsole* d = snes_create(other_ram.data());
  std::vector<uint8_t> before = save(d);
  StateStream ok = state_stream_dry_reader(bytes.data(), bytes.size());
  both_blocks(d, &ok);
  EXPECT_FALSE(ok.failed);
  StateStream short_one = state_stream_dry_reader(bytes.data(), bytes.size() - 1);
  both_blocks(d, &short_one);
  EXPECT_TRUE(short_one.failed);
  EXPECT_EQ(save(d), before);
  snes_destroy(d);
}

// The bytes come from the console as created and are patched in little-endian order. Setting
// position to 7 beforehand shows that a refused block writes nothing into the record.
TEST_F(ConsoleStateTest, OutOfRangePositionOrLineIsRefused) {
  std::vector<uint8_t> bytes = save(c);
  struct Case {
    size_t at;
    uint16_t value;
  } cases[] = {{0, 1364}, {2, 262}, {0, 0xFFFF}};
  for (const Case& t : cases) {
    std::vector<uint8_t> bad = bytes;
    bad[t.at] = t.value & 0xFF;
    bad[t.at + 1] = t.value >> 8;
    c->position = 7;
    StateStream r = state_stream_memory_reader(bad.data(), bad.size());
    snes_console_block_state(c, &r);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(c->position, 7);
  }
}

// After reset, the stub's byte 22 is 1. Writing the stub's state puts that 1 into the 24-byte
// stream and leaves byte 22 cleared in the stub itself.
TEST_F(ConsoleStateTest, CpuStubTravelsAndClearsByte22) {
  cpu_stub_reset(c->cpu_stub);
  EXPECT_EQ(c->cpu_stub->bytes[6], 0x00);
  EXPECT_EQ(c->cpu_stub->bytes[7], 0x01);
  EXPECT_EQ(c->cpu_stub->bytes[22], 1);
  uint8_t buf[24];
  StateStream w = state_stream_memory_writer(buf, sizeof buf);
  cpu_stub_state(c->cpu_stub, &w);
  EXPECT_FALSE(w.failed);
  EXPECT_EQ(buf[22], 1);
  EXPECT_EQ(c->cpu_stub->bytes[22], 0);
}

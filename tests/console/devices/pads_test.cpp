// Controller ports: the automatic read into $4218-$421F, serial reads after a latch strobe,
// multitap seats by I/O line, and the port record in the state stream.
#include "common/state_stream.h"
#include "console/devices/pads.h"
#include "console_fixture.h"

namespace {

struct PadsTest : ConsoleFixture {
  void SetUp() override {
    ConsoleFixture::SetUp();
    input_set_multitap(0, false);
    input_set_multitap(1, false);
    input_reset();
  }
  void TearDown() override {
    input_set_multitap(0, false);
    input_set_multitap(1, false);
    input_reset();
    ConsoleFixture::TearDown();
  }
  void strobe() {
    snes_write(c, 0x4016, 1);
    snes_write(c, 0x4016, 0);
  }
  // Sixteen serial reads of one port, one data line.
  uint16_t shift_in(uint16_t addr, int line) {
    uint16_t w = 0;
    for (int i = 0; i < 16; i++) w |= (uint16_t)((snes_read(c, addr) >> line & 1) << i);
    return w;
  }
};

TEST_F(PadsTest, AutomaticReadWithoutMultitap) {
  c->pad_word[0] = 0x001;  // B
  c->pad_word[1] = 0xA00;  // X and R
  c->auto_joypad_enable = 1;
  snes_run_cycles(c, 225 * 1364 + 1);
  EXPECT_EQ(g_device_link_trace.auto_reads, 1u);
  EXPECT_EQ(snes_read(c, 0x4218), 0x00);
  EXPECT_EQ(snes_read(c, 0x4219), 0x80);
  // X is bit 9 of the serial word: bit 6 after the reversal; R bit 11: bit 4.
  EXPECT_EQ(snes_read(c, 0x421A), 0x50);
  EXPECT_EQ(snes_read(c, 0x421B), 0x00);
  EXPECT_EQ(snes_read(c, 0x421C), 0x00);
  // The serial counters are already spent: further reads give 1.
  EXPECT_EQ(snes_read(c, 0x4016) & 1, 1);
}

TEST_F(PadsTest, SerialReadsAfterAStrobe) {
  c->pad_word[0] = 0xA5C;
  strobe();
  uint16_t expect = 0xA5C;
  for (int i = 0; i < 16; i++) EXPECT_EQ(snes_read(c, 0x4016), (expect >> i) & 1) << i;
  for (int i = 0; i < 3; i++) EXPECT_EQ(snes_read(c, 0x4016), 1);
  EXPECT_EQ(c->serial_bits[0], 16);
  // While the latch is held the first bit repeats and nothing shifts.
  snes_write(c, 0x4016, 1);
  EXPECT_EQ(snes_read(c, 0x4016), 0);  // B of $A5C is clear
  c->pad_word[0] = 0x001;
  EXPECT_EQ(snes_read(c, 0x4016), 1);  // the held latch follows the pad
  EXPECT_EQ(c->serial_bits[0], 0);
  // Port 2 and the invalid port.
  snes_write(c, 0x4016, 0);
  c->pad_word[1] = 0x003;
  strobe();
  EXPECT_EQ(shift_in(0x4017, 0), 0x003);
  EXPECT_EQ(input_serial_read(c, 2), 1);
}

TEST_F(PadsTest, MultitapOnPortOneServesSeatsByIoLine) {
  input_set_multitap(0, true);
  EXPECT_EQ(input_seat_count(), 5);
  for (int s = 0; s < 5; s++) input_set_pad(s, (uint16_t)(0x100 + s));
  snes_write(c, 0x4201, 0xC0);  // port 1 I/O line high: seats 0 and 1
  EXPECT_EQ(snes_read(c, 0x4213), 0xC0);
  strobe();
  EXPECT_EQ(shift_in(0x4016, 0) & 0xFFF, 0x100);
  snes_write(c, 0x4016, 1);
  snes_write(c, 0x4016, 0);
  EXPECT_EQ(shift_in(0x4016, 1) & 0xFFF, 0x101);
  snes_write(c, 0x4201, 0x80);  // low: seats 2 and 3
  strobe();
  uint16_t line1 = 0, line2 = 0;
  for (int i = 0; i < 16; i++) {
    uint8_t v = snes_read(c, 0x4016);
    line1 |= (uint16_t)((v & 1) << i);
    line2 |= (uint16_t)((v >> 1 & 1) << i);
  }
  EXPECT_EQ(line1, 0x102);
  EXPECT_EQ(line2, 0x103);
  // Port 2 without a tap of its own reads seat 4.
  strobe();
  EXPECT_EQ(shift_in(0x4017, 0), 0x104);
  // The held latch reads the tap's signature: line 1 0, line 2 1.
  snes_write(c, 0x4016, 1);
  EXPECT_EQ(snes_read(c, 0x4016) & 3, 2);
  snes_write(c, 0x4016, 0);
  // The seventeenth bit is the seat's present flag.
  for (int i = 0; i < 16; i++) snes_read(c, 0x4016);
  EXPECT_EQ(snes_read(c, 0x4016) & 3, 3);
}

TEST_F(PadsTest, TwoMultitapsAndTheAutomaticRegisters) {
  input_set_multitap(0, true);
  input_set_multitap(1, true);
  EXPECT_EQ(input_seat_count(), 8);
  for (int s = 0; s < 8; s++) input_set_pad(s, (uint16_t)(1u << s));
  EXPECT_EQ(input_line_seat(1, 0), 4);  // I/O lines high after reset: WRIO is $FF
  EXPECT_EQ(snes_read(c, 0x4213), 0xC0);
  snes_write(c, 0x4201, 0x00);
  EXPECT_EQ(input_line_seat(1, 0), 6);
  snes_write(c, 0x4201, 0xC0);
  EXPECT_EQ(input_line_seat(1, 0), 4);
  EXPECT_EQ(input_line_seat(1, 1), 5);
  // Before an automatic read the registers give 0.
  EXPECT_EQ(snes_read(c, 0x4219), 0);
  input_auto_read(c);
  // JOY1 = seat 0 (B: $8000), JOY2 = seat 4, JOY3 = seat 1, JOY4 = seat 5.
  EXPECT_EQ(snes_read(c, 0x4219), 0x80);
  EXPECT_EQ(snes_read(c, 0x421A) | snes_read(c, 0x421B) << 8, 0x0800);  // bit 4 reversed
  EXPECT_EQ(snes_read(c, 0x421C) | snes_read(c, 0x421D) << 8, 0x4000);
  EXPECT_EQ(snes_read(c, 0x421E) | snes_read(c, 0x421F) << 8, 0x0400);
}

TEST_F(PadsTest, PortTwoTapAloneGivesFiveSeats) {
  input_set_multitap(1, true);
  EXPECT_EQ(input_seat_count(), 5);
  EXPECT_EQ(input_line_seat(0, 0), 0);
  snes_write(c, 0x4201, 0x80);
  EXPECT_EQ(input_line_seat(1, 0), 1);
  EXPECT_EQ(input_line_seat(1, 1), 2);
  snes_write(c, 0x4201, 0x00);
  EXPECT_EQ(input_line_seat(1, 0), 3);
  EXPECT_EQ(input_line_seat(1, 1), 4);
  EXPECT_EQ(g_input.present[4], 1);
  EXPECT_EQ(g_input.present[5], 0);
}

TEST_F(PadsTest, RecordRoundTripAndRefusal) {
  input_set_multitap(1, true);
  for (int s = 0; s < 8; s++) input_set_pad(s, (uint16_t)(0x111 * s));
  snes_write(c, 0x4201, 0x40);
  input_auto_read(c);
  InputPorts before = g_input;
  uint8_t buf[kInputRecordSize];
  StateStream w = state_stream_memory_writer(buf, sizeof buf);
  input_state(&w);
  ASSERT_EQ(w.position, kInputRecordSize);
  input_set_multitap(1, false);
  input_reset();
  StateStream r = state_stream_memory_reader(buf, sizeof buf);
  input_state(&r);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(memcmp(&g_input, &before, sizeof before), 0);
  buf[24] = 2;  // a multitap flag of 2
  input_reset();
  InputPorts kept = g_input;
  StateStream bad = state_stream_memory_reader(buf, sizeof buf);
  input_state(&bad);
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(memcmp(&g_input, &kept, sizeof kept), 0);
}

}  // namespace

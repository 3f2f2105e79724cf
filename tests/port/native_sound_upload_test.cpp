// The sound program upload by the boot program's handshake against the real sound unit:
// programs as byte tables, one of them running past its ROM bank's end, the handshake byte
// after a block ending at index $FC, and program 2 by handshake against the direct upload.
#include "console/audio/apu.h"
#include "console/audio/spc700.h"
#include "console/devices/device_links.h"
#include "game/native/frame/kernel.h"
#include "native_port_fixture.h"
#include "native_routine_decls.h"
#include "runtime/bus.h"

namespace {

// SPC700 code of the test programs: a short delay (as a program's own set-up would take), the
// four ports zeroed, then a poll of APUIO0 until the CPU sends $FF, on which the program maps the
// boot program back in and jumps to it (the next upload's start).
const std::vector<uint8_t> kSoundProgram = {
    0xCD, 0xFF, 0x1D, 0xD0, 0xFD,                                                  // MOV X,#$FF; DEC X; BNE
    0x8F, 0x00, 0xF4, 0x8F, 0x00, 0xF5, 0x8F, 0x00, 0xF6, 0x8F, 0x00, 0xF7,      // ports = 0
    0xE4, 0xF4, 0x68, 0xFF, 0xD0, 0xFA,                                            // poll for $FF
    0x8F, 0xB0, 0xF1, 0x5F, 0xC0, 0xFF};                                           // boot program again
constexpr uint16_t kPollStart = 17, kPollEnd = 23;
// The same without the way back: it never answers another upload.
const std::vector<uint8_t> kDeafProgram = {0xCD, 0xFF, 0x1D, 0xD0, 0xFD, 0x8F, 0x00, 0xF4, 0x8F, 0x00, 0xF5,
                                           0x8F, 0x00, 0xF6, 0x8F, 0x00, 0xF7, 0x2F, 0xFE};

struct Block {
  uint16_t dest;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> program(const std::vector<Block>& blocks, uint16_t start) {
  std::vector<uint8_t> out;
  for (const Block& b : blocks) {
    out.push_back((uint8_t)b.bytes.size());
    out.push_back((uint8_t)(b.bytes.size() >> 8));
    out.push_back((uint8_t)b.dest);
    out.push_back((uint8_t)(b.dest >> 8));
    out.insert(out.end(), b.bytes.begin(), b.bytes.end());
  }
  out.insert(out.end(), {0, 0, (uint8_t)start, (uint8_t)(start >> 8)});
  return out;
}

std::vector<std::pair<uint16_t, uint8_t>> g_port_writes;
int record_port_write(uint16_t addr, uint8_t value) {
  g_port_writes.push_back({addr, value});
  return 0;
}

struct NativeSoundUploadTest : NativePortFixture {
  std::vector<Block> programs[7];
  uint16_t starts[7] = {};

  void SetUp() override {
    NativePortFixture::SetUp();
    native_routines_install();
  }
  void TearDown() override {
    bus_set_apu_write_filter(nullptr);
    native_routines_reset_for_tests();
    NativePortFixture::TearDown();
  }
  uint32_t place(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      image.put8(at, b);
      at++;
      if (!(at & 0xFFFF)) at |= 0x8000;
    }
    return at;
  }
  void set_program(unsigned i, uint32_t at, const std::vector<Block>& blocks, uint16_t start) {
    programs[i] = blocks;
    starts[i] = start;
    image.put8(0x82857E + i, (uint8_t)at);
    image.put8(0x828585 + i, (uint8_t)(at >> 8));
    image.put8(0x82858C + i, (uint8_t)(at >> 16));
    place(at, program(blocks, start));
  }
  void start(int engine) {
    boot();
    EngineMode = engine;
    NativeEntryPoints points{};
    points.spc_upload_ipl = native_spc_upload_ipl;
    native_entry_points_install(&points);
    NativeRegs.D = 0;
    NativeRegs.DB = 0x00;
    NativeRegs.S = 0x1FF0;
    native_sep(0x30);
  }
  // The reset's JSL to $82:8593 with X = i.
  void upload(unsigned i) {
    NativeRegs.S = 0x1FF0;
    NativeRegs.X = i;
    native_push8(0x80);
    native_push16(0x801B);
    native_82_8593();
    EXPECT_EQ(NativeRegs.S, 0x1FF0);
    devices_apu_run(con, 20000);
  }
  void expect_loaded(unsigned i) {
    for (const Block& b : programs[i])
      for (size_t k = 0; k < b.bytes.size(); k++)
        ASSERT_EQ(con->apu->ram[(uint16_t)(b.dest + k)], b.bytes[k]) << "program " << i << " byte " << k;
    const uint16_t pc = con->apu->processor->pc;  // polling in its code
    EXPECT_TRUE(pc >= starts[i] + kPollStart && pc < starts[i] + kPollEnd) << "program " << i << " pc " << pc;
    for (uint16_t p = 0x2140; p <= 0x2143; p++) EXPECT_EQ(native_read8(p), 0) << std::hex << p;
  }
};

}  // namespace

TEST_F(NativeSoundUploadTest, ProgramsByHandshake) {
  std::vector<uint8_t> table(300);
  for (size_t k = 0; k < table.size(); k++) table[k] = (uint8_t)(k * 13 + 1);
  set_program(0, 0x818000, {{0x0300, kSoundProgram}}, 0x0300);
  set_program(2, 0x819000, {{0x0500, kSoundProgram}, {0x2000, table}}, 0x0500);
  set_program(6, 0x81A000, {{0x4000, table}, {0x0700, kSoundProgram}}, 0x0700);
  start(1);
  upload(0);
  expect_loaded(0);
  upload(2);
  expect_loaded(2);
  upload(6);
  expect_loaded(6);
  EXPECT_EQ(g_ram[0x1978], 0);
  EXPECT_EQ(NativeRegs.DB, 0x00);  // the transfer gives the data bank back
  EXPECT_EQ(NativeRegs.fm, 1);
  EXPECT_EQ(NativeRegs.fx, 1);
}

TEST_F(NativeSoundUploadTest, ProgramRunsOnPastItsBanksEnd) {
  // One block of $800C bytes from $84:8000: the pointer index reaches $8000 inside the block's
  // data and the bytes go on from $85:8000.
  std::vector<uint8_t> big(0x800C);
  for (size_t k = 0; k < big.size(); k++) big[k] = (uint8_t)(k ^ (k >> 8));
  set_program(1, 0x848000, {{0x1000, big}, {0x0300, kSoundProgram}}, 0x0300);
  start(1);
  upload(1);
  expect_loaded(1);
  EXPECT_EQ(g_ram[0x02], 0x85);
}

TEST_F(NativeSoundUploadTest, HandshakeAfterIndexFcIsNeverZero) {
  // A block of 253 bytes ends at index $FC: $FC + 4 wraps to 0, so the next handshake is 4.
  std::vector<uint8_t> block(253, 0x11);
  set_program(3, 0x818000, {{0x3000, block}, {0x0300, kSoundProgram}}, 0x0300);
  start(1);
  bus_set_apu_write_filter(record_port_write);
  g_port_writes.clear();
  upload(3);
  bus_set_apu_write_filter(nullptr);
  expect_loaded(3);
  // Port 0's writes: $FF, the handshake $CC, indexes 0..$FC, then the next handshake.
  std::vector<uint8_t> port0;
  for (const auto& [a, v] : g_port_writes)
    if (a == 0x2140) port0.push_back(v);
  ASSERT_GE(port0.size(), 2u + 253u + 1u);
  EXPECT_EQ(port0[0], 0xFF);
  EXPECT_EQ(port0[1], 0xCC);
  EXPECT_EQ(port0[2 + 252], 0xFC);
  EXPECT_EQ(port0[2 + 253], 0x04);
}

TEST_F(NativeSoundUploadTest, HandshakeAndDirectUploadAgree) {
  std::vector<uint8_t> table(64);
  for (size_t k = 0; k < table.size(); k++) table[k] = (uint8_t)(0xA0 + k);
  set_program(2, 0x819000, {{0x0500, kSoundProgram}, {0x2000, table}}, 0x0500);
  start(0);  // the recompiled engine's direct upload
  upload(2);
  std::vector<uint8_t> direct(con->apu->ram + 0x0200, con->apu->ram + 0xFFC0);
  const uint16_t direct_pc = con->apu->processor->pc;

  TearDown();
  SetUp();
  start(1);  // the native engine's handshake
  upload(2);
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), con->apu->ram + 0x0200));
  const uint16_t pc = con->apu->processor->pc;
  EXPECT_TRUE(direct_pc >= 0x0500 + kPollStart && direct_pc < 0x0500 + kPollEnd) << direct_pc;
  EXPECT_TRUE(pc >= 0x0500 + kPollStart && pc < 0x0500 + kPollEnd) << pc;
}

TEST_F(NativeSoundUploadTest, ASilentSoundUnitEndsTheWaitWithALine) {
  set_program(5, 0x818000, {{0x0300, kDeafProgram}}, 0x0300);
  set_program(0, 0x819000, {{0x0400, kSoundProgram}}, 0x0400);
  start(1);
  // The boot program's signature never stands again: program 5 ignores the $FF.
  upload(5);
  NativeRegs.S = 0x1FF0;
  NativeRegs.X = 0;
  native_push8(0x80);
  native_push16(0x801B);
  testing::internal::CaptureStderr();
  native_82_8593();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[native] sound unit wait in $8285AA (boot program ready) gave up after two emulated seconds"),
            std::string::npos)
      << out;
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(NativeRegs.DB, 0x00);
}

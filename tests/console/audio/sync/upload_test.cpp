// The direct upload's stream rules on a bare sound unit: hand-over only, wrapping blocks, the
// block limit, streams that run past the image, and the return through a running driver.
#include <gtest/gtest.h>

#include <vector>

#include "console/audio/apu.h"
#include "console/audio/spc700.h"
#include "console/audio/spc_upload.h"

namespace {

struct Stream {
  std::vector<uint8_t> bytes;
  void block(uint16_t address, const std::vector<uint8_t>& data) {
    word((uint16_t)data.size());
    word(address);
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  void end(uint16_t entry) {
    word(0);
    word(entry);
  }
  void word(uint16_t w) {
    bytes.push_back((uint8_t)w);
    bytes.push_back((uint8_t)(w >> 8));
  }
};

struct Upload : ::testing::Test {
  ApuState* apu = nullptr;
  double budget = 5;
  void SetUp() override {
    apu = apu_create();
    apu_reset(apu);
  }
  void TearDown() override { apu_destroy(apu); }
  // The stream in a buffer of exactly its size, so reading past it is caught.
  bool upload(const std::vector<uint8_t>& s) {
    std::vector<uint8_t> exact(s);
    return apu_upload_stream(apu, &budget, exact.data(), exact.size(), 0x018000, true);
  }
};

TEST_F(Upload, HandOverOnlyOnAFreshUnit) {
  apu->cpu_to_apu[0] = 0x12;
  apu->apu_to_cpu[1] = 0x34;
  uint16_t pc = apu->processor->pc;
  Stream s;
  s.end(0);
  EXPECT_TRUE(upload(s.bytes));
  EXPECT_EQ(apu->ipl_mapped, 0);
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(apu->cpu_to_apu[p], 0);
    EXPECT_EQ(apu->apu_to_cpu[p], 0);
  }
  EXPECT_EQ(apu->processor->pc, pc);  // entry 0: the registers stay
  EXPECT_EQ(budget, 0.0);
}

TEST_F(Upload, BlocksWrapAndTheEntryStartsTheProgram) {
  Stream s;
  s.block(0xFFFE, {1, 2, 3, 4});
  s.end(0x0400);
  apu->processor->sp = 0;
  EXPECT_TRUE(upload(s.bytes));
  EXPECT_EQ(apu->ram[0xFFFE], 1);
  EXPECT_EQ(apu->ram[0xFFFF], 2);
  EXPECT_EQ(apu->ram[0x0000], 3);
  EXPECT_EQ(apu->ram[0x0001], 4);
  EXPECT_EQ(apu->processor->pc, 0x0400);
  EXPECT_EQ(apu->processor->sp, 0xEF);
  EXPECT_EQ(apu->cycles_left, 0);
}

TEST_F(Upload, AtMost512DataBlocks) {
  for (int blocks : {512, 513}) {
    SCOPED_TRACE(blocks);
    apu_reset(apu);
    Stream s;
    for (int i = 0; i < blocks; i++) s.block((uint16_t)(0x1000 + i), {(uint8_t)i});
    s.end(0);
    EXPECT_EQ(upload(s.bytes), blocks == 512);
    EXPECT_EQ(apu->ram[0x1000 + blocks - 1], (uint8_t)(blocks - 1));  // the 513th is still copied
  }
}

TEST_F(Upload, AStreamThatRunsPastTheImageIsRefused) {
  Stream s;
  s.block(0x0200, {1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.end() - 3);  // data cut short
  EXPECT_FALSE(upload(cut));
  EXPECT_EQ(apu->ram[0x0200], 0);  // nothing of the short block is copied
  Stream t;
  t.block(0x0200, {9});
  std::vector<uint8_t> header(t.bytes);
  header.push_back(0);  // the next header is cut after one byte
  EXPECT_FALSE(upload(header));
  EXPECT_EQ(apu->ram[0x0200], 9);
  EXPECT_EQ(apu->ipl_mapped, 1);  // no hand-over happened
}

TEST_F(Upload, ARunningDriverReturnsToTheBootProgramFirst) {
  // The first program maps the boot program back in and jumps to it, as a driver does before
  // it takes a new upload.
  Stream first;
  first.block(0x0300, {0x8F, 0x80, 0xF1,    // mov $F1,#$80
                       0x5F, 0xC0, 0xFF});  // jmp $FFC0
  first.end(0x0300);
  ASSERT_TRUE(upload(first.bytes));
  ASSERT_EQ(apu->ipl_mapped, 0);
  Stream second;
  second.block(0x0400, {0x2F, 0xFE});  // bra $0400
  second.end(0x0400);
  EXPECT_TRUE(upload(second.bytes));
  EXPECT_EQ(apu->ram[0x0400], 0x2F);
  for (int p = 0; p < 4; p++) EXPECT_EQ(apu->cpu_to_apu[p], 0);
  apu_run(apu, 200);
  EXPECT_GE(apu->processor->pc, 0x0400);
  EXPECT_LE(apu->processor->pc, 0x0401);
}

}  // namespace

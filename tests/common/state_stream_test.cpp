/*
 * Puts StateStream through a small Widget whose one state routine serves every mode: a counter
 * that only measures, memory and file writers and readers, and a dry reader that walks the data
 * without storing it. The tests check round trips, failure when the room or the data runs out,
 * peeking ahead, the watch that reports where a block landed, and the dry run's check of a
 * registered sound-engine block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/state_stream.h"

namespace {

// A component with the usual shape: one routine lists every field once.
struct Widget {
  uint32_t a = 0;
  uint8_t b[5] = {};
  uint16_t c = 0;
  // The order of the calls is the stream layout, so reading and writing must list the fields in
  // the same order.
  void state(StateStream* s) {
    state_io(s, a);
    state_io(s, b);
    state_io(s, c);
  }
};

Widget sample() {
  Widget w;
  w.a = 0xDEADBEEF;
  for (int i = 0; i < 5; i++) w.b[i] = (uint8_t)(i * 7 + 1);
  w.c = 0x1234;
  return w;
}

TEST(StateStream, CountedSizeEqualsWrittenSizeAndRoundTrips) {
  Widget w = sample();
  StateStream count = state_stream_counter();
  w.state(&count);
  ASSERT_FALSE(count.failed);
  // 4 + 5 + 2 = 11 bytes.
  EXPECT_EQ(count.position, 11u);

  std::vector<uint8_t> buf(count.position);
  StateStream wr = state_stream_memory_writer(buf.data(), buf.size());
  w.state(&wr);
  ASSERT_FALSE(wr.failed);
  EXPECT_EQ(wr.position, count.position);

  Widget back;
  StateStream rd = state_stream_memory_reader(buf.data(), buf.size());
  back.state(&rd);
  ASSERT_FALSE(rd.failed);
  EXPECT_EQ(back.a, w.a);
  EXPECT_EQ(0, memcmp(back.b, w.b, 5));
  EXPECT_EQ(back.c, w.c);

  StateStream dry = state_stream_dry_reader(buf.data(), buf.size());
  Widget untouched;
  untouched.state(&dry);
  EXPECT_FALSE(dry.failed);
  EXPECT_EQ(dry.position, buf.size());
  EXPECT_EQ(untouched.a, 0u);  // a dry run never writes its destinations
}

TEST(StateStream, ReaderRunningOffTheEndStaysFailedAndLeavesDestinationsAlone) {
  Widget w = sample();
  std::vector<uint8_t> buf(11);
  StateStream wr = state_stream_memory_writer(buf.data(), buf.size());
  w.state(&wr);
  for (auto make : {state_stream_memory_reader, state_stream_dry_reader}) {
    // Field a takes 4 of the 6 bytes, leaving 2 for b's 5, so the read fails. b is not partly
    // filled, and c, which comes later, is never touched.
    StateStream rd = make(buf.data(), 6);  // truncated: a, then b does not fit
    Widget back;
    back.c = 0x7777;
    back.state(&rd);
    EXPECT_TRUE(rd.failed);
    EXPECT_EQ(back.b[0], 0);
    EXPECT_EQ(back.c, 0x7777);
  }
}

TEST(StateStream, WriterOverCapacityFailsAndPeekLooksAhead) {
  Widget w = sample();
  uint8_t small[8];
  StateStream wr = state_stream_memory_writer(small, sizeof small);
  w.state(&wr);
  // 11 bytes do not fit in 8.
  EXPECT_TRUE(wr.failed);

  const uint8_t data[] = {'P', 'P', 'U', '0', 1, 2};
  StateStream rd = state_stream_memory_reader(data, sizeof data);
  char tag[4];
  ASSERT_TRUE(rd.peek(&rd, 0, tag, 4));
  EXPECT_EQ(0, memcmp(tag, "PPU0", 4));
  // A peek succeeds when offset plus length is at most the size: 2 + 4 = 6 fits and 3 + 4 = 7 does
  // not. It never moves the position, and a counter has nothing to peek at.
  EXPECT_TRUE(rd.peek(&rd, 2, tag, 4));
  EXPECT_FALSE(rd.peek(&rd, 3, tag, 4));
  EXPECT_EQ(rd.position, 0u);
  StateStream wr2 = state_stream_counter();
  EXPECT_FALSE(wr2.peek(&wr2, 0, tag, 1));
}

TEST(StateStream, WatchReportsWhereABlockLanded) {
  Widget w = sample();
  uint64_t where = ~0ull;
  StateStream count = state_stream_counter();
  count.watch_address = &w.c;
  count.watch_length = sizeof w.c;
  count.watch_result = &where;
  w.state(&count);
  // c comes after a (4 bytes) and b (5 bytes), so it lands at offset 9.
  EXPECT_EQ(where, 9u);
}

TEST(StateStream, DryRunChecksTheSoundEngineBlock) {
  static uint8_t engine[kDspEngineBlockSize];
  state_stream_register_dsp_block(engine);
  // Each case puts one value into an otherwise all-zero block and expects the listed verdict. For
  // example, 31 at offset 128 passes and 32 fails.
  struct Case { int offset; uint8_t value; bool ok; } cases[] = {
      {128, 31, true}, {128, 32, false}, {230, 7, true}, {230, 8, false},
      {255, 4, true}, {255, 8, true}, {255, 3, false}, {563, 12, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(kDspEngineBlockSize, 0);
    buf[c.offset] = c.value;
    StateStream dry = state_stream_dry_reader(buf.data(), buf.size());
    dry.transfer(&dry, engine, sizeof engine);
    EXPECT_EQ(!dry.failed, c.ok) << "offset " << c.offset << " value " << int(c.value);
    // The same bytes through another pointer are not examined.
    uint8_t other[kDspEngineBlockSize];
    StateStream dry2 = state_stream_dry_reader(buf.data(), buf.size());
    dry2.transfer(&dry2, other, sizeof other);
    EXPECT_FALSE(dry2.failed);
  }
  // Unregistering keeps later dry runs from checking this static array.
  state_stream_register_dsp_block(nullptr);
}

TEST(StateStream, FileStreamRoundTrip) {
  Widget w = sample();
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  StateStream wr = state_stream_file(f, true);
  w.state(&wr);
  EXPECT_FALSE(wr.failed);
  rewind(f);
  Widget back;
  StateStream rd = state_stream_file(f, false);
  back.state(&rd);
  EXPECT_FALSE(rd.failed);
  EXPECT_EQ(back.c, w.c);
  Widget more;
  // A second read finds no data left in the file, so the stream fails.
  more.state(&rd);  // past the end
  EXPECT_TRUE(rd.failed);
  fclose(f);
}

}  // namespace

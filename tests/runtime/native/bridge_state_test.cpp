/*
 * Checks the saved interpreter-bridge chunk. Saving gives 584 bytes that verify accepts, and a
 * table of single-field edits to a copy shows which field values verify turns down. A round trip
 * then checks that load brings back the bus counters, a read-cache row and the scheduler fields.
 * It also checks that load writes a rollback resume record only when the resume address actually
 * changes. The two helpers write little-endian fields at byte offsets, so each case can target one
 * field of the chunk.
 */
#include "runtime/bridge_state.h"

#include <cstring>

#include "native_fixture.h"

namespace {
using BridgeStateTest = NativeFixture;

// Writes v least-significant byte first. For example, v = $01020304 at offset 8 puts 04 03 02 01
// into bytes 8 to 11.
void put32(InterpBridgeChunk& c, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) c.bytes[off + i] = (uint8_t)(v >> (8 * i));
}
void put64(InterpBridgeChunk& c, size_t off, uint64_t v) {
  for (int i = 0; i < 8; ++i) c.bytes[off + i] = (uint8_t)(v >> (8 * i));
}

// The table's edits pin the layout: magic at 0, an untested word at 4, a 64-bit pending count at 8
// (at most $FFFFFFFF), free counters at 16 and 40, an access count at 48 (below 65,536), a 0/1
// flag at 52, a 24-bit resume address at 56, a 0/1 waiting word at 60, and a row whose address
// sits at 72+80 and valid byte at 72+85.
TEST_F(BridgeStateTest, VerifyTable) {
  InterpBridgeChunk base;
  interp_bridge_save(&base);
  // The size must be exactly 584; both 583 and 585 fail below.
  ASSERT_TRUE(interp_bridge_verify(&base, 584));
  const struct {
    const char* what;
    void (*edit)(InterpBridgeChunk&);
    size_t size;
    bool ok;
  } cases[] = {
      {"583 bytes", [](InterpBridgeChunk&) {}, 583, false},
      {"585 bytes", [](InterpBridgeChunk&) {}, 585, false},
      {"magic reversed", [](InterpBridgeChunk& c) { put32(c, 0, 0x53524249); }, 584, false},
      {"reserved word is not tested", [](InterpBridgeChunk& c) { put32(c, 4, 0xFFFFFFFF); }, 584, true},
      {"pending at the limit", [](InterpBridgeChunk& c) { put64(c, 8, 0xFFFFFFFFull); }, 584, true},
      {"pending past the limit", [](InterpBridgeChunk& c) { put64(c, 8, 0x100000000ull); }, 584, false},
      {"counters take any value", [](InterpBridgeChunk& c) { put64(c, 16, ~0ull); put64(c, 40, ~0ull); }, 584, true},
      {"access count 65,535", [](InterpBridgeChunk& c) { put32(c, 48, 65535); }, 584, true},
      {"access count 65,536", [](InterpBridgeChunk& c) { put32(c, 48, 65536); }, 584, false},
      {"accounting flag 2", [](InterpBridgeChunk& c) { put32(c, 52, 2); }, 584, false},
      {"resume $FFFFFF", [](InterpBridgeChunk& c) { put32(c, 56, 0xFFFFFF); }, 584, true},
      {"resume past 24 bits", [](InterpBridgeChunk& c) { put32(c, 56, 0x1000000); }, 584, false},
      {"waiting 2", [](InterpBridgeChunk& c) { put32(c, 60, 2); }, 584, false},
      {"invalid row with a wild address", [](InterpBridgeChunk& c) { put32(c, 72 + 80, 0xFFFFFFFF); }, 584, true},
      {"valid row with a wild address",
       [](InterpBridgeChunk& c) {
         // A row's address is checked only once its valid byte is 1, so the same wild address
         // passes while the byte is 0.
         put32(c, 72 + 80, 0xFFFFFFFF);
         c.bytes[72 + 85] = 1;
       },
       584, false},
      {"valid byte 2", [](InterpBridgeChunk& c) { c.bytes[72 + 85] = 2; }, 584, false},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh copy of base, so edits never add up across cases.
    InterpBridgeChunk chunk = base;
    c.edit(chunk);
    EXPECT_EQ(interp_bridge_verify(&chunk, c.size), c.ok) << c.what;
  }
  // A null chunk fails verify rather than being read.
  EXPECT_FALSE(interp_bridge_verify(nullptr, 584));
  EXPECT_EQ(interp_bridge_size(), 584u);
}

TEST_F(BridgeStateTest, SaveLoadRoundTrip) {
  // Each field gets its own value, so a field restored into the wrong place would show up.
  g_interp_bus.apu_pending_cycles = 1234;
  g_interp_bus.bus_write_count = 55;
  g_interp_bus.volatile_read_count = 66;
  g_interp_bus.read_change_count = 77;
  g_interp_bus.read_cache[10] = {0x7E0010, 0xAB, 1};
  sched_resume_pc = 0x808123;
  sched_waiting = 1;
  sched_deadline = 999999;
  InterpBridgeChunk saved;
  interp_bridge_save(&saved);
  EXPECT_EQ(memcmp(saved.bytes, "SRBI", 4), 0);
  ASSERT_TRUE(interp_bridge_verify(&saved, sizeof saved));

  // Clears the live state first, so every value checked after the load can only have come from the
  // chunk.
  native_runtime_reset();
  interp_bridge_load(&saved);
  EXPECT_EQ(g_interp_bus.apu_pending_cycles, 1234u);
  EXPECT_EQ(g_interp_bus.bus_write_count, 55u);
  EXPECT_EQ(g_interp_bus.volatile_read_count, 66u);
  EXPECT_EQ(g_interp_bus.read_change_count, 77u);
  EXPECT_EQ(g_interp_bus.read_cache[10].address, 0x7E0010u);
  EXPECT_EQ(g_interp_bus.read_cache[10].value, 0xAB);
  EXPECT_EQ(g_interp_bus.read_cache[10].valid, 1);
  EXPECT_EQ(sched_resume_pc, 0x808123u);
  EXPECT_EQ(sched_waiting, 1);
  EXPECT_EQ(sched_deadline, 999999u);
  // The resume address moved: one rollback record.
  ASSERT_EQ(g_interp_rings.resume_count, 1u);
  EXPECT_EQ(g_interp_rings.resumes[0].reason, kResumeRollback);
  EXPECT_EQ(g_interp_rings.resumes[0].action, kResumeRestore);
  EXPECT_EQ(g_interp_rings.resumes[0].from, 0u);
  EXPECT_EQ(g_interp_rings.resumes[0].to, 0x808123u);

  // Loading the live resume address again writes no record.
  interp_bridge_load(&saved);
  EXPECT_EQ(g_interp_rings.resume_count, 1u);

  // A magic in the other byte order changes nothing.
  InterpBridgeChunk wrong = saved;
  put32(wrong, 0, 0x53524249);
  // Pending is set to 42 so that a load which wrongly applied this chunk would show up in
  // apu_pending_cycles.
  put64(wrong, 8, 42);
  interp_bridge_load(&wrong);
  EXPECT_EQ(g_interp_bus.apu_pending_cycles, 1234u);
  // Null load and null save are only called here. The test asks only that they return.
  interp_bridge_load(nullptr);
  interp_bridge_save(nullptr);
}
}  // namespace

// The sound-program upload in the recompiled engine and the DMA log of hand-written code.
#include <fstream>
#include <sstream>

#include "console/audio/apu.h"
#include "native_port_fixture.h"
#include "runtime/bus.h"

namespace {

std::vector<std::pair<uint16_t, uint8_t>> g_port_writes;
int record_port_write(uint16_t addr, uint8_t value) {
  g_port_writes.push_back({addr, value});
  return 0;  // the write goes on to the sound unit
}

std::string read_text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

using NativeUploadTest = NativePortFixture;

}  // namespace

TEST_F(NativeUploadTest, UploadTwoGoesStraightIntoSoundRam) {
  // Upload 2's source $81:9000, byte by byte in the three tables below the routine.
  image.put8(0x82857E + 2, 0x00);
  image.put8(0x828585 + 2, 0x90);
  image.put8(0x82858C + 2, 0x81);
  // A block of 6 bytes at $0300 (a program that idles: BRA to itself), then the start at $0300.
  image.put(0x819000, {0x06, 0x00, 0x00, 0x03, 0x2F, 0xFE, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00, 0x03});
  boot();
  g_port_writes.clear();
  bus_set_apu_write_filter(record_port_write);
  EngineMode = 0;
  NativeRegs.X = 0x0002;
  NativeRegs.D = 0x0040;
  NativeRegs.S = 0x1FF0;
  g_ram[0x1978] = 0x55;
  native_82_8593();
  bus_set_apu_write_filter(nullptr);
  EXPECT_EQ(g_ram[0x40], 0x00);
  EXPECT_EQ(g_ram[0x41], 0x90);
  EXPECT_EQ(g_ram[0x42], 0x81);
  EXPECT_EQ(g_ram[0x1978], 0x00);
  ASSERT_FALSE(g_port_writes.empty());
  EXPECT_EQ(g_port_writes[0], (std::pair<uint16_t, uint8_t>{0x2140, 0xFF}));
  EXPECT_EQ(NativeRegs.S, 0x1FF3);
  EXPECT_EQ(NativeRegs.X, 0x0002);
  const uint8_t expect[] = {0x2F, 0xFE, 0x11, 0x22, 0x33, 0x44};
  for (int i = 0; i < 6; i++) EXPECT_EQ(con->apu->ram[0x300 + i], expect[i]) << i;
}

namespace {
int g_handshake_runs = 0;
uint32_t handshake_upload() {
  g_handshake_runs++;
  return native_rtl();
}
}  // namespace

TEST_F(NativeUploadTest, GivenSourceKeepsSAndTheNativeEngineTakesTheHandshake) {
  // A rider's own sound data: the same hand-over from a source the caller names.
  image.put(0x819100, {0x02, 0x00, 0x00, 0x05, 0x77, 0x88, 0x00, 0x00, 0x00, 0x05});
  boot();
  NativeRegs.D = 0x0040;
  NativeRegs.S = 0x1FF0;
  native_spc_upload_from(0x819100);
  EXPECT_EQ(NativeRegs.S, 0x1FF0);
  EXPECT_EQ(g_ram[0x41], 0x91);
  EXPECT_EQ(con->apu->ram[0x500], 0x77);
  EXPECT_EQ(con->apu->ram[0x501], 0x88);

  // The native engine leaves the upload to the hand-written handshake, which returns by RTL.
  NativeEntryPoints points{};
  points.spc_upload_ipl = handshake_upload;
  native_entry_points_install(&points);
  EngineMode = 1;
  g_handshake_runs = 0;
  native_82_8593();
  EXPECT_EQ(g_handshake_runs, 1);
  EXPECT_EQ(NativeRegs.S, 0x1FF3);
}

TEST_F(NativeUploadTest, DmaLogWritesEachDistinctTransferOnce) {
  const std::string path = test_temp_dir("dmalog") + "/dma.txt";
  ScopedEnvSwitch env("VORTLE_DMALOG", path.c_str());
  boot();
  g_ram[0x0076] = 0x0A;
  native_write8(0x002105, 0x01);  // BGMODE
  native_write8(0x00210B, 0x21);  // BG12NBA
  native_write8(0x002107, 0x7C);  // BG1SC
  native_write8(0x002101, 0x03);  // OBSEL
  auto channel = [](int n, uint8_t dmap, uint8_t bbad, uint32_t src, uint16_t size) {
    const uint32_t base = 0x004300 + 16u * n;
    native_write8(base + 0, dmap);
    native_write8(base + 1, bbad);
    native_write8(base + 2, (uint8_t)src);
    native_write8(base + 3, (uint8_t)(src >> 8));
    native_write8(base + 4, (uint8_t)(src >> 16));
    native_write8(base + 5, (uint8_t)size);
    native_write8(base + 6, (uint8_t)(size >> 8));
  };
  auto set_up = [&] {
    native_write8(0x002116, 0x00);
    native_write8(0x002117, 0x10);  // VRAM word $1000
    native_write8(0x002121, 0x20);  // CGRAM $20
    channel(0, 0x01, 0x18, 0x7E2000, 0x0040);
    channel(1, 0x00, 0x22, 0x7E3000, 0x0000);  // DAS 0: 65,536 bytes
  };
  set_up();
  native_write8(0x00420B, 0x03);
  set_up();
  native_write8(0x00420B, 0x03);  // the same two transfers again: nothing new
  // Two WMDATA transfers whose destinations differ only in bit 15.
  for (uint8_t high : {0x00, 0x80}) {
    native_write8(0x002181, 0x00);
    native_write8(0x002182, high);
    native_write8(0x002183, 0x00);
    channel(2, 0x00, 0x80, 0x808000, 0x0010);
    native_write8(0x00420B, 0x04);
  }
  EXPECT_EQ(read_text(path),
            "# src size bbad dmap dest bgmode bgTileAdr bgsc0 bgsc1 bgsc2 bgsc3 obsel mode\n"
            "7E2000 00040 18 01 1000 01 0021 7C 00 00 00 03 0A\n"
            "7E3000 10000 22 00 0020 01 0021 7C 00 00 00 03 0A\n"
            "808000 00010 80 00 0000 01 0021 7C 00 00 00 03 0A\n"
            "808000 00010 80 00 8000 01 0021 7C 00 00 00 03 0A\n");
}

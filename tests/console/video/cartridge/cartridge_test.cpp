// Picture cartridges run through the whole console: reset vector, set-up in forced blank, NMI,
// general DMA, HDMA per line and the frame driver's journal replay. Each scene's last frame is
// compared with the golden CRC-32 of its frame buffer (each picture was looked at once before
// its value was stored). A scene that differs is written as a PNG whose path the failure names;
// set QL_PPU_PNG_DIR to a folder to write every scene there.
//
// The upload cartridge is built twice from one source: once moving its bytes by DMA, once by CPU
// stores. Both must leave the picture processor in the same state and draw the same picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/hash.h"
#include "runtime/frame/frame_fixture.h"

namespace {

// Set-up in forced blank takes a few frames (clearing video RAM by DMA alone takes most of
// two); the screen goes on at the NMI after it. Pictures are taken after two whole frames more.
constexpr int kMaxSetUpFrames = 30;

// One cartridge run from power-on, every frame rendered as the host does it.
struct CartRun {
  SnesConsole* con = nullptr;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(256 * 224, 0);

  bool start(const std::string& cart, uint32_t flags = kPpuRenderWholeLine) {
    frame_runtime_reset();
    runtime_set_game_info(generic_title_info());
    std::vector<uint8_t> rom = test_read_file(test_cart_path(cart));
    if (rom.empty()) return false;
    con = SnesInit(rom.data(), rom.size());
    if (!con) return false;
    ppu_set_output(con->ppu, pixels.data(), 256 * 4, flags);
    return true;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) {
      run_frame(0);
      beam_render_lines();
    }
  }
  // Frames until the cartridge reports its set-up done, then two more. False if it never does.
  bool run_to_scene() {
    for (int i = 0; i < kMaxSetUpFrames && ram16(0x0000) != 0x600D; i++) frames(1);
    if (ram16(0x0000) != 0x600D) return false;
    frames(2);
    return true;
  }
  uint32_t crc() const { return crc32_compute(pixels.data(), pixels.size() * 4); }
  // The picture as a PNG in QL_PPU_PNG_DIR, or, when no folder is set and the picture failed, in a
  // fresh temporary folder (for the failure message). Empty when nothing was written.
  std::string save(const std::string& name, bool failed) const {
    const char* env = std::getenv("QL_PPU_PNG_DIR");
    std::string dir = env && *env ? std::string(env) : failed ? test_temp_dir("ppu_cart") : std::string();
    if (dir.empty()) return {};
    std::string path = dir + "/" + name + ".png";
    return ppu_write_png(con->ppu, path.c_str()) ? path : std::string("(could not write ") + path + ")";
  }
};

// What each picture shows is described at the top of its cartridge source.
struct Scene {
  const char* cart;
  uint32_t crc;
};

const Scene kScenes[] = {
    {"ppu_mode0", 0xDCB64C09},
    {"ppu_mode1", 0xE20EFD93},
    {"ppu_mode2", 0x802094F1},
    {"ppu_mode3", 0x1BE4000C},
    {"ppu_mode4", 0x6DC158A2},
    {"ppu_mode5", 0x83C60709},
    {"ppu_mode6", 0x2257448F},
    {"ppu_sprites", 0x2FBC2806},
    {"ppu_windows", 0xB1A3AFC1},
    {"ppu_colour_math", 0xF282E0E0},
    {"ppu_mode7", 0x5F129DEF},
    {"ppu_mode7_extbg", 0x94EFDE1C},
    {"ppu_split", 0x5D2805DF},
    {"ppu_sprite_limits", 0x284C1D3E},
    {"ppu_big_tiles", 0xD8B5F747},
    {"ppu_mosaic", 0x0F8EBD56},
    {"ppu_direct_colour", 0x635DF24D},
    {"ppu_upload_dma", 0x83A66892},
};

TEST(PpuCartridge, ScenesMatchTheirGoldenPictures) {
  for (const Scene& s : kScenes) {
    CartRun run;
    ASSERT_TRUE(run.start(s.cart)) << s.cart;
    EXPECT_TRUE(run.run_to_scene()) << s.cart << ": set-up did not finish";
    const uint16_t nmis = ram16(0x0002);
    const uint32_t before = run.crc();
    run.frames(1);
    EXPECT_EQ(ram16(0x0002), nmis + 1) << s.cart << ": one NMI per frame";
    uint32_t crc = run.crc();
    // A still scene: HDMA tables and the journal start afresh every frame.
    EXPECT_EQ(crc, before) << s.cart << ": the last two frames differ";
    std::printf("scene %-18s %08X\n", s.cart, crc);
    std::string png = run.save(s.cart, crc != s.crc);
    EXPECT_EQ(crc, s.crc) << s.cart << ": picture differs; it is in " << png;
  }
}

// The per-pixel renderer draws every scene exactly as the whole-line renderer does.
TEST(PpuCartridge, PerPixelPathDrawsTheSamePictures) {
  for (const Scene& s : kScenes) {
    CartRun run;
    ASSERT_TRUE(run.start(s.cart, 0)) << s.cart;
    EXPECT_TRUE(run.run_to_scene()) << s.cart << ": set-up did not finish";
    uint32_t crc = run.crc();
    std::string png = run.save(std::string(s.cart) + "_per_pixel", crc != s.crc);
    EXPECT_EQ(crc, s.crc) << s.cart << ": the per-pixel picture differs; it is in " << png;
  }
}

// The object limits as the program sees them: its NMI handler reads STAT77 after each frame.
TEST(PpuCartridge, SpriteLimitsSetTheFlagsTheProgramReads) {
  CartRun run;
  ASSERT_TRUE(run.start("ppu_sprite_limits"));
  ASSERT_TRUE(run.run_to_scene());
  EXPECT_EQ(g_ram[0x000A] & 0xC0, 0xC0) << "time over (bit 7) and range over (bit 6)";
}

// The picture processor's state after a run, copied out before the next cartridge replaces it.
struct PpuSnapshot {
  std::vector<uint16_t> vram, cgram;
  std::vector<uint8_t> oam;
  PpuRegs regs;
  uint16_t vram_addr;
  uint8_t cg_addr, oam_addr, vram_step, vram_remap;
  uint32_t crc;
};

PpuSnapshot snapshot(const CartRun& run) {
  const PpuState* p = run.con->ppu;
  PpuSnapshot s;
  s.vram.assign(p->vram, p->vram + 32768);
  s.cgram.assign(p->cgram, p->cgram + 256);
  s.oam.assign(p->oam, p->oam + 544);
  std::memcpy(&s.regs, &p->r, sizeof s.regs);
  s.vram_addr = p->vram_addr;
  s.cg_addr = p->cg_addr;
  s.oam_addr = p->oam_addr;
  s.vram_step = p->vram_step;
  s.vram_remap = p->vram_remap;
  s.crc = run.crc();
  return s;
}

// First index where two arrays differ, or -1.
template <typename T>
long first_difference(const std::vector<T>& a, const std::vector<T>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i]) return (long)i;
  return a.size() == b.size() ? -1 : (long)std::min(a.size(), b.size());
}

TEST(PpuCartridge, DmaAndCpuStoresLeaveTheSameState) {
  PpuSnapshot by[2];
  const char* carts[2] = {"ppu_upload_dma", "ppu_upload_cpu"};
  for (int i = 0; i < 2; i++) {
    CartRun run;
    ASSERT_TRUE(run.start(carts[i])) << carts[i];
    ASSERT_TRUE(run.run_to_scene()) << carts[i] << ": set-up did not finish";
    by[i] = snapshot(run);
    if (i == 1 && by[1].crc != by[0].crc) {
      std::string png = run.save("ppu_upload_cpu", true);
      ADD_FAILURE() << "the CPU variant's picture differs; it is in " << png;
    }
  }
  const PpuSnapshot& d = by[0];
  const PpuSnapshot& c = by[1];
  // The transfers reached their places (so that equal states are not two empty ones).
  EXPECT_EQ(d.vram[0x0C00], 0xA5A5);  // the fixed-source fill, first and last word
  EXPECT_EQ(d.vram[0x0CFF], 0xA5A5);
  EXPECT_EQ(d.vram[0x0D00], 0x0000);
  EXPECT_EQ(d.vram[0x0803 + 32], 0x4003);  // the 32-word column, second entry
  EXPECT_EQ(d.vram[0x0400 + 32 * 7], 0x0402);  // low byte (tile) and high byte (palette 1) apart
  EXPECT_EQ(d.cgram[16], 0x0821);  // the colour table read backwards: bytes $21, $08
  EXPECT_EQ(d.cgram[36], 0x03FF);  // the second of two channels started together
  EXPECT_EQ(d.oam[4], 104);  // from work RAM
  EXPECT_EQ(d.regs.wh[3], 200);
  EXPECT_EQ(d.regs.hofs[0], 12);
  EXPECT_EQ(d.regs.vofs[0], 5);
  EXPECT_EQ(d.regs.bgsc[1], 0x08);
  EXPECT_EQ(first_difference(d.vram, c.vram), -1) << "VRAM word";
  EXPECT_EQ(first_difference(d.cgram, c.cgram), -1) << "CGRAM entry";
  EXPECT_EQ(first_difference(d.oam, c.oam), -1) << "OAM byte";
  const uint8_t* rd = (const uint8_t*)&d.regs;
  const uint8_t* rc = (const uint8_t*)&c.regs;
  for (size_t i = 0; i < sizeof(PpuRegs); i++) EXPECT_EQ(rd[i], rc[i]) << "register block byte " << i;
  EXPECT_EQ(d.vram_addr, c.vram_addr);
  EXPECT_EQ(d.cg_addr, c.cg_addr);
  EXPECT_EQ(d.oam_addr, c.oam_addr);
  EXPECT_EQ(d.vram_step, c.vram_step);
  EXPECT_EQ(d.vram_remap, c.vram_remap);
  EXPECT_EQ(d.crc, c.crc);
}

}  // namespace

namespace {

uint32_t host_colour(int r, int g, int b) {
  auto c = [](int k) { return (uint32_t)(k << 3 | k >> 2); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// Rows of the picture that differ from the expected colours of their left and right halves.
std::vector<int> rows_differing(const CartRun& run, const std::vector<uint32_t>& left, const std::vector<uint32_t>& right,
                                std::string* first) {
  std::vector<int> bad;
  for (int y = 0; y < 224; y++) {
    for (int x = 0; x < 256; x++) {
      uint32_t want = x < 128 ? left[y] : right[y];
      uint32_t got = run.pixels[(size_t)y * 256 + x] & 0xFFFFFF;
      if (got != want) {
        if (bad.empty() && first) {
          char msg[96];
          std::snprintf(msg, sizeof(msg), "line %d x %d: %06X, want %06X", y + 1, x, got, want);
          *first = msg;
        }
        bad.push_back(y + 1);
        break;
      }
    }
  }
  return bad;
}

}  // namespace

// Two colours streamed into colour RAM every line by HDMA (CGADD, then two CGDATA pairs, the
// second colour reaching entry 1 through the port's auto-increment). The expected picture is
// worked from the cartridge's tables: the transfer in the blank after line v shows on line v + 1.
// The CPU variant writes the same backdrop colours from an H-IRQ late in each line: a colour
// RAM write made during the frame shows from the line after it, not from the frame's start.
TEST(PpuCartridge, PaletteGradientShowsFromTheNextLine) {
  std::vector<uint32_t> left(224), right(224);
  for (int v = 0; v < 224; v++) {
    left[v] = host_colour(v & 31, v >> 3, 31 - (v & 31));
    right[v] = host_colour(31 - (v >> 3), (v * 3) & 31, (v >> 1) & 31);
  }
  std::vector<uint32_t> still(224, host_colour(5, 10, 15));
  for (const char* cart : {"ppu_palette_hdma", "ppu_palette_cpu"}) {
    const bool cpu = std::string(cart) == "ppu_palette_cpu";
    for (uint32_t flags : {(uint32_t)kPpuRenderWholeLine, 0u}) {
      CartRun run;
      ASSERT_TRUE(run.start(cart, flags));
      ASSERT_TRUE(run.run_to_scene()) << cart;
      std::string first;
      std::vector<int> bad = rows_differing(run, left, cpu ? still : right, &first);
      std::string png = bad.empty() ? std::string() : run.save(cart, true);
      EXPECT_TRUE(bad.empty()) << cart << ": " << bad.size() << " lines differ, first " << first << " (flags "
                               << flags << "); " << png;
    }
  }
}

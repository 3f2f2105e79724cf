// The pictures a player supplies in the program's assets folder, drawn where the launcher places
// them: a copy of the rig beside an assets/img folder of single-colour pictures, on a private X
// server, checked on its screenshot.
#include "launcher/rig/rig_client.h"
#include "host/desktop/desk_run.h"
#include "support/test_paths.h"
#include "support/xvfb_suite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

struct Rgb {
  int r, g, b;
};

bool near(const unsigned char* p, Rgb c) {
  return std::abs(p[0] - c.r) <= 24 && std::abs(p[1] - c.g) <= 24 && std::abs(p[2] - c.b) <= 24;
}

// Where a colour shows in a screenshot: how many pixels and their bounding box.
struct Spot {
  int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Spot find(const std::string& png, Rgb colour) {
  Spot s;
  int w = 0, h = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, nullptr, 3);
  if (!px) return s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (near(px + ((size_t)y * w + x) * 3, colour)) {
        ++s.count;
        s.x0 = std::min(s.x0, x), s.y0 = std::min(s.y0, y), s.x1 = std::max(s.x1, x), s.y1 = std::max(s.y1, y);
      }
  stbi_image_free(px);
  return s;
}

// An uncompressed 24-bit TGA of W x H pixels of one colour.
std::string solid_tga(int w, int h, Rgb c) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = (char)(w & 255), t[13] = (char)(w >> 8), t[14] = (char)(h & 255), t[15] = (char)(h >> 8), t[16] = 24;
  for (int i = 0; i < w * h; ++i) t += std::string{(char)c.b, (char)c.g, (char)c.r};
  return t;
}

// Colours far from the default theme's own and from each other.
const Rgb kBoxArt{0, 255, 0}, kOk{255, 255, 0}, kWarn{255, 128, 0}, kBad{255, 0, 0}, kNone{0, 255, 255},
    kCard{255, 0, 255};

class PicturesRig : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (IsSkipped()) return;
    dir = test_temp_dir("rig_pictures");
    std::filesystem::create_directories(dir + "/prog/assets/img");
    private_program(dir + "/prog", "launcher_rig");
  }
  void picture(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/prog/assets/img/" + name, std::ios::binary) << bytes;
  }
  RigOutcome run(const std::string& scenario, const std::vector<std::string>& args, const std::string& script,
                 std::vector<std::string> more = {}) const {
    std::vector<std::string> e = rig_env(x(), script);
    e.insert(e.end(), more.begin(), more.end());
    return rig_run_program(dir + "/prog/launcher_rig", scenario, args, e, dir);
  }
  std::string dir;
};

// The disc verdict's icon stands at the left of its text, 1.35 times the font's height (18 pixels
// here, so about 24), the icon of the verdict and no other; without a disc the "none" icon shows
// and the title's box art stands in for the disc's missing covers.
TEST_F(PicturesRig, VerdictIconsAndTheBoxArtOnTheDiscCard) {
  picture("boxart.tga", solid_tga(60, 80, kBoxArt));
  picture("verdict_ok.tga", solid_tga(20, 20, kOk));
  picture("verdict_warn.tga", solid_tga(20, 20, kWarn));
  picture("verdict_bad.tga", solid_tga(20, 20, kBad));
  picture("verdict_none.tga", solid_tga(20, 20, kNone));
  std::filesystem::create_directories(dir + "/discs");
  std::ofstream(dir + "/discs/Game (Disc 1).cue") << "disc";

  // The rig's disc check calls the disc verified.
  const std::string shot = dir + "/verified.png";
  RigOutcome checked = run("psx-discs", {"--rom", dir + "/discs/Game (Disc 1).cue"},
                           "size:1100x800;wait:4;shot:" + shot + ";quit");
  ASSERT_EQ(checked.exit_code, 0) << checked.output;
  ASSERT_TRUE(checked.has("disc verdict:Disc verified")) << checked.output;
  const RigRect text = checked.items.at("disc verdict:Disc verified");
  Spot ok = find(shot, kOk);
  EXPECT_GT(ok.count, 24 * 24 / 2) << checked.output;  // scan lines darken every third row
  EXPECT_LT(ok.count, 26 * 26);
  EXPECT_NEAR(ok.y1 - ok.y0 + 1, 1.35 * 18, 2);
  EXPECT_LE(ok.x1, text.x0) << "the icon stands left of the verdict's text";
  EXPECT_GE(ok.x1, text.x0 - 10);
  EXPECT_LT(ok.y0, text.y1);
  EXPECT_GT(ok.y1, text.y0);
  for (Rgb other : {kWarn, kBad, kNone}) EXPECT_EQ(find(shot, other).count, 0);

  const std::string empty = dir + "/none.png";
  RigOutcome none = run("psx_covers", {}, "size:1200x1000;wait:4;shot:" + empty + ";quit");
  ASSERT_EQ(none.exit_code, 0) << none.output;
  ASSERT_TRUE(none.has("disc verdict:No disc selected")) << none.output;
  Spot mark = find(empty, kNone);
  EXPECT_GT(mark.count, 24 * 24 / 2) << none.output;
  EXPECT_LE(mark.x1, none.items.at("disc verdict:No disc selected").x0);
  EXPECT_EQ(find(empty, kOk).count, 0);
  // The box art fills the picture's place above the verdict, in its own 3:4 shape.
  ASSERT_TRUE(none.has("cover: box art")) << none.output;
  const RigRect cover = none.items.at("cover: box art");
  Spot art = find(empty, kBoxArt);
  // (The background's scan lines darken every third row.)
  EXPECT_GT(art.count, (int)((cover.x1 - cover.x0) * (cover.y1 - cover.y0) * 0.6)) << none.output;
  EXPECT_NEAR(art.x0, cover.x0, 2);
  EXPECT_NEAR(art.y1 + 1, cover.y1, 2);
  EXPECT_NEAR((art.x1 - art.x0 + 1) * 4.0, (art.y1 - art.y0 + 1) * 3.0, 8);
  EXPECT_LT(art.y1, mark.y0);
}

// The memory card slots draw memcard.tga at the slot's left, 108 pixels high in its own shape, where
// the slot's text column starts after it; without it they keep an empty space and the log says so
// once; one over 4,096 x 4,096 pixels is refused with a line in the log.
TEST_F(PicturesRig, MemoryCardPictureInTheSlots) {
  std::ofstream(dir + "/a.mcd") << "RALLY|BASLUS-001|1\n";
  std::ofstream(dir + "/b.mcd") << "";
  const std::vector<std::string> cards{"RIG_CARD0=" + dir + "/a.mcd", "RIG_CARD1=" + dir + "/b.mcd"};
  RigOutcome bare = run("psx-cards", {}, "size:1400x1000;wait:6;quit", cards);
  ASSERT_EQ(bare.exit_code, 0) << bare.output;
  const std::string line = "[zivo] no memcard.tga in assets/img; the memory card slots keep an empty space";
  size_t at = bare.output.find(line);
  EXPECT_NE(at, std::string::npos) << bare.output;
  EXPECT_EQ(bare.output.find(line, at + 1), std::string::npos) << "one line, not one a frame";

  picture("memcard.tga", solid_tga(54, 72, kCard));
  const std::string shot = dir + "/cards.png";
  RigOutcome r = run("psx-cards", {}, "size:1400x1000;wait:6;shot:" + shot + ";quit", cards);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(r.has("slot1:card") && r.has("slot2:card") && r.has("slot1:Enabled")) << r.output;
  EXPECT_EQ(r.output.find("no memcard.tga"), std::string::npos);
  Spot card = find(shot, kCard);
  // Two slots, each 81 x 108 (the background's scan lines darken every third row).
  EXPECT_GT(card.count, 2 * 81 * 108 * 6 / 10) << r.output;
  EXPECT_LT(card.count, 2 * 83 * 110);
  EXPECT_NEAR(card.y1 - card.y0 + 1, 108, 2);
  const RigRect s1 = r.items.at("slot1:card"), s2 = r.items.at("slot2:card");
  EXPECT_GT(card.x0, s1.x0);
  EXPECT_LT(card.x1, s2.x1);
  // The text column starts 14 pixels after the picture.
  EXPECT_NEAR(r.items.at("slot1:Enabled").x0 - r.items.at("slot1:Browse").x0, 81 + 14, 1) << r.output;

  {
    std::string big(18, '\0');
    big[2] = 10, big[12] = 0x01, big[13] = 0x10, big[14] = 0x01, big[15] = 0x10, big[16] = 24;  // 4097 x 4097
    for (int64_t left = 4097LL * 4097; left > 0; left -= 128)
      big += (char)(0x80 | (int)(std::min<int64_t>(128, left) - 1)), big += std::string("\x80\x80\x80", 3);
    picture("memcard.tga", big);
  }
  RigOutcome huge = run("psx-cards", {}, "size:1400x1000;wait:4;quit", cards);
  ASSERT_EQ(huge.exit_code, 0) << huge.output;
  EXPECT_NE(huge.output.find("[zivo] picture assets/img/memcard.tga refused: 4097 x 4097 is over the picture limit"),
            std::string::npos)
      << huge.output;
  EXPECT_NEAR(huge.items.at("slot1:Enabled").x0 - huge.items.at("slot1:Browse").x0, 0.902439f * 108 + 14, 1);
}

}  // namespace

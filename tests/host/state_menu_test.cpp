// The save-state menu with an injected clock: the gesture opens it once, Down repeats after 350
// ms and then every 90 ms and wraps, an empty slot says so, X saves a slot with its picture and A
// loads it back into the running game, a button held at closing waits for a new press; slot
// pictures that are not 128 x 112 are ignored; toasts are cut and expire; the picture is pinned.
#include "host/play/state_menu.h"
#include "host/input/hotkeys.h"
#include "host/loop/overlay_sessions.h"
#include "host/play/saves.h"
#include "host/play/savestate.h"
#include "host/startup/runtime_link.h"

#include "common/hash.h"
#include "runtime/cpu_state.h"
#include "runtime/frame_driver.h"
#include "runtime/startup.h"
#include "support/runtime_reset.h"
#include "support/test_paths.h"
#include "tools/headless/generic_title.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <string>
#include <vector>

namespace {

uint64_t g_now = 0;
uint64_t clock_now() { return g_now; }

std::vector<uint32_t> g_shown(256 * 224, 0xFF336699u);
int shown_picture(uint32_t* buffer, int capacity, int* w, int* h) {
  if ((int)g_shown.size() > capacity) return 0;
  std::copy(g_shown.begin(), g_shown.end(), buffer);
  *w = 256;
  *h = (int)g_shown.size() / 256;
  return 1;
}

class StateMenu : public testing::Test {
 protected:
  void SetUp() override {
    char here[1024];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    home_ = here;
    ASSERT_EQ(chdir(test_temp_dir("state_menu").c_str()), 0);
    savestate_menu_reset_for_tests();
    overlay_set_clock(clock_now);
    savestate_menu_set_picture_hook(shown_picture);
    g_now = 1000;
  }
  void TearDown() override {
    if (savestate_menu_open()) savestate_menu_close();
    savestate_menu_reset_for_tests();
    overlay_set_clock(nullptr);
    savestate_menu_set_picture_hook(nullptr);
    runtime_set_game_info(generic_title_info());
    ASSERT_EQ(chdir(home_.c_str()), 0);
  }
  void start() {
    frame_runtime_reset();
    ASSERT_TRUE(host_runtime_start(generic_title_info(), nullptr, 0, ""));
    rom_ = test_read_file(test_cart_path("desk_input"));
    ASSERT_FALSE(rom_.empty());
    ASSERT_NE(SnesInit(rom_.data(), rom_.size()), nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      run_frame(0);
      beam_render_lines();
    }
  }
  // One pump of the open menu with PAD held at time T.
  void pump(uint16_t pad, uint64_t t) {
    g_now = t;
    savestate_menu_pad(pad, t);
  }
  std::string home_;
  std::vector<uint8_t> rom_;
};

TEST_F(StateMenu, TheGestureOpensOnceAndAgainOnlyAfterARelease) {
  EXPECT_FALSE(savestate_menu_gesture(0x800));
  EXPECT_TRUE(savestate_menu_gesture(0x804));
  EXPECT_TRUE(savestate_menu_open());
  pump(0x804, 1000);  // still held: stays open
  EXPECT_TRUE(savestate_menu_open());
  pump(0x000, 1010);
  pump(0x804, 1020);  // complete again: closes
  EXPECT_FALSE(savestate_menu_open());
  EXPECT_FALSE(savestate_menu_gesture(0x804));  // held since: no
  EXPECT_FALSE(savestate_menu_gesture(0x004));
  EXPECT_TRUE(savestate_menu_gesture(0x804));
  savestate_menu_close();
  savestate_menu_request();  // the hotkey
  EXPECT_TRUE(savestate_menu_open());
}

TEST_F(StateMenu, DownMovesAtOnceAfter350ThenEvery90AndWraps) {
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  pump(0, 1000);
  struct Step {
    uint64_t t;
    int selected;
  } const steps[] = {{2000, 1}, {2349, 1}, {2350, 2}, {2439, 2}, {2440, 3}, {2530, 4}, {2619, 4}, {2620, 5}};
  for (const Step& s : steps) {
    pump(0x20, s.t);
    EXPECT_EQ(savestate_menu_selected(), s.selected) << s.t;
  }
  pump(0, 2700);
  pump(0x10, 2710);  // Up at once
  EXPECT_EQ(savestate_menu_selected(), 4);
  savestate_menu_key('q', false);
  EXPECT_EQ(savestate_menu_selected(), 12);
  pump(0, 2720);
  pump(0x20, 2730);  // down from the quick slot: SLOT 01
  EXPECT_EQ(savestate_menu_selected(), 0);
  struct Key {
    int key;
    int selected;
  } const keys[] = {{'1', 0}, {'9', 8}, {'0', 9}, {'-', 10}, {'=', 11}, {'q', 12}, {'x', 12}};
  for (const Key& k : keys) {
    savestate_menu_key(k.key, false);
    EXPECT_EQ(savestate_menu_selected(), k.selected) << (char)k.key;
  }
  savestate_menu_key('3', true);  // a key repeat does nothing
  EXPECT_EQ(savestate_menu_selected(), 12);
  savestate_menu_key(27, false);
  EXPECT_FALSE(savestate_menu_open());
}

TEST_F(StateMenu, AnEmptySlotSaysSoAndASavedSlotLoadsBack) {
  start();
  frames(10);
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  pump(0, 1000);
  savestate_menu_key('5', false);
  pump(0x100, 1010);  // A on SLOT 05, which is empty
  EXPECT_STREQ(savestate_menu_status(), "SLOT 05 IS EMPTY");
  EXPECT_STREQ(overlay_toast_text(g_now), "Slot 4 empty");
  EXPECT_TRUE(savestate_menu_open());
  pump(0, 1020);
  pump(0x200, 1030);  // X saves it, with the shown picture as its thumbnail
  EXPECT_STREQ(savestate_menu_status(), "SAVED SLOT 05");
  EXPECT_STREQ(overlay_toast_text(g_now), "Slot 4 saved");
  char path[512];
  savestate_path(4, path, sizeof path);
  std::string thumb;
  {
    std::ifstream f(std::string(path) + ".thumb", std::ios::binary);
    thumb.assign(std::istreambuf_iterator<char>(f), {});
  }
  ASSERT_EQ(thumb.size(), 12u + 4u * 128u * 112u);
  EXPECT_EQ(thumb.substr(0, 12), std::string("STHB\x80\0\0\0\x70\0\0\0", 12));
  EXPECT_EQ((uint8_t)thumb[12], 0x99);  // BGRX little-endian: 0xFF336699
  EXPECT_EQ((uint8_t)thumb[15], 0xFF);
  std::vector<uint8_t> saved(g_ram, g_ram + kRamSize);
  savestate_menu_close();
  frames(10);
  ASSERT_NE(std::vector<uint8_t>(g_ram, g_ram + kRamSize), saved);
  uint64_t epoch = state_epoch();
  savestate_menu_gesture(0);
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  pump(0, 1100);
  EXPECT_EQ(savestate_menu_selected(), 4);
  pump(0x100, 1110);  // A loads it and closes the menu
  EXPECT_FALSE(savestate_menu_open());
  EXPECT_STREQ(overlay_toast_text(g_now), "Slot 4 loaded");
  EXPECT_EQ(state_epoch(), epoch + 1);
  EXPECT_EQ(std::vector<uint8_t>(g_ram, g_ram + kRamSize), saved);
  // The toast goes after its 2,000 ms.
  EXPECT_STREQ(overlay_toast_text(1110 + 1999), "Slot 4 loaded");
  EXPECT_STREQ(overlay_toast_text(1110 + 2000), "");
}

TEST_F(StateMenu, AButtonHeldAtClosingWaitsForANewPress) {
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  pump(0, 1000);
  pump(0x101, 1010);  // B closes with A also held... B is taken first
  EXPECT_FALSE(savestate_menu_open());
  EXPECT_EQ(savestate_menu_filter_pad(0x101), 0);
  EXPECT_EQ(savestate_menu_filter_pad(0x100), 0);      // A still held since
  EXPECT_EQ(savestate_menu_filter_pad(0x000), 0);      // released
  EXPECT_EQ(savestate_menu_filter_pad(0x101), 0x101);  // pressed again: both reach the game
}

TEST_F(StateMenu, SlotPicturesOfAnotherSizeAreIgnored) {
  save_dirs_create();
  char path[512];
  savestate_path(2, path, sizeof path);
  std::string body(4 * 128 * 112, '\x11');
  std::ofstream(std::string(path) + ".thumb", std::ios::binary) << std::string("STHB\x80\0\0\0\x6F\0\0\0", 12) << body;
  savestate_path(3, path, sizeof path);
  std::ofstream(std::string(path) + ".thumb", std::ios::binary) << std::string("STHB\x80\0\0\0\x70\0\0\0", 12) << body;
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  savestate_menu_key('3', false);
  const uint32_t* p = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(savestate_menu_picture(&p, &w, &h));
  ASSERT_EQ(w, 512);
  ASSERT_EQ(h, 448);
  // Rows 1-3 show slots 02-04; the picture box of slot 03 (128 x 111) is empty, slot 04's shows
  // its pixels.
  auto box = [&](int row) { return p[(52 + 112 * row + 50) * 512 + 108 + 58]; };
  EXPECT_EQ(box(1), 0xFF242A35u);
  EXPECT_EQ(box(2), 0xFF111111u);
  savestate_menu_close();
}

TEST_F(StateMenu, AnOversizedShownPictureKeepsTheCurrentSlotPicture) {
  start();
  frames(3);
  std::vector<uint32_t> green(256 * 224, 0xFF00FF00u);
  state_thumb_from_picture(green.data(), 256, 224);
  g_shown.assign(600 * 500, 0xFF000000u);  // more than 262,144 pixels
  EXPECT_EQ(savestate_menu_save(6), 1);
  g_shown.assign(256 * 224, 0xFF336699u);
  char path[512];
  savestate_path(6, path, sizeof path);
  std::ifstream f(std::string(path) + ".thumb", std::ios::binary);
  std::string thumb((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(thumb.size(), 12u + 4u * 128u * 112u);
  EXPECT_EQ(thumb.substr(12, 4), std::string("\0\xFF\0\xFF", 4));
}

// With no shown picture to copy, a save's slot picture is the last picture handed over while the
// menu was closed, as it was when handed over: the pictures handed over under the open menu change
// nothing.
TEST_F(StateMenu, WithoutAShownPictureASaveTakesTheLastPictureHandedOver) {
  start();
  frames(3);
  g_shown.assign(600 * 500, 0xFF000000u);  // more than 262,144 pixels: no shown picture
  auto slot_picture = [](int slot) {
    char path[512];
    savestate_path(slot, path, sizeof path);
    std::ifstream f(std::string(path) + ".thumb", std::ios::binary);
    std::string thumb((std::istreambuf_iterator<char>(f)), {});
    return thumb.size() == 12u + 4u * 128u * 112u ? thumb.substr(12 + 4 * (56 * 128 + 64), 4) : std::string("none");
  };
  std::vector<uint32_t> red(512 * 448, 0xFFFF0000u), blue(256 * 224, 0x000000FFu), white(256 * 224, 0xFFFFFFFFu);
  savestate_menu_thumb(red.data(), 512, 448);
  savestate_menu_thumb(blue.data(), 256, 224);
  EXPECT_TRUE(savestate_menu_thumb_taken());
  EXPECT_EQ(savestate_menu_save(4), 1);
  EXPECT_EQ(slot_picture(4), std::string("\xFF\0\0\xFF", 4)) << "the blue picture, made opaque";
  // Handed over, then the menu opens; what is handed over while it is open and what happens to
  // the buffers since is not the slot's picture.
  savestate_menu_thumb(red.data(), 512, 448);
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  savestate_menu_thumb(white.data(), 256, 224);
  std::fill(red.begin(), red.end(), 0xFF00FF00u);
  EXPECT_EQ(savestate_menu_save(5), 1);
  EXPECT_EQ(slot_picture(5), std::string("\0\0\xFF\xFF", 4)) << "the red picture";
  savestate_menu_close();
  g_shown.assign(256 * 224, 0xFF336699u);
}

TEST_F(StateMenu, ThePictureWithNoSavesLookedAtOnce) {
  ASSERT_TRUE(savestate_menu_gesture(0x804));
  const uint32_t* p = nullptr;
  int w = 0, h = 0;
  ASSERT_TRUE(savestate_menu_picture(&p, &w, &h));
  // SAVE STATES, 01-03 / 13, three NEW SLOT cards with SLOT 01 selected, the badges and the keys.
  EXPECT_EQ(crc32_compute(p, 512 * 448 * 4), 0x0F1903B8u) << "golden";
  if (const char* dump = getenv("MENU_TEST_DUMP")) {
    std::ofstream f(dump, std::ios::binary);
    f << "P6\n512 448\n255\n";
    for (int i = 0; i < 512 * 448; ++i) f << (char)(p[i] >> 16) << (char)(p[i] >> 8) << (char)p[i];
  }
}

TEST(Toast, CutTo63Characters) {
  overlay_set_clock(clock_now);
  g_now = 50;
  overlay_toast(std::string(70, 'x').c_str(), 0);
  EXPECT_EQ(std::string(overlay_toast_text(50)), std::string(63, 'x'));
  EXPECT_STREQ(overlay_toast_text(50 + 2000), "");
  overlay_toast("", 100);  // ignored
  EXPECT_STREQ(overlay_toast_text(60), "");
  overlay_set_clock(nullptr);
}

// The browser's session takes the keyboard's pad keys as pad buttons: Down (bound to player 1's
// Down) moves one slot, X (bound to A) loads the empty slot, Escape closes; every key let go
// releases its button, so nothing stays held in the game afterwards.
TEST_F(StateMenu, TheKeyboardPadDrivesTheBrowserSession) {
  start();
  frames(3);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  keymap_clear();
  ASSERT_NE(keymap_bind(keymap_pack_name("Down"), kCmdControls + 1), 0);
  ASSERT_NE(keymap_bind(keymap_pack_name("X"), kCmdControls + 6), 0);
  auto key = [](uint32_t type, SDL_Keycode sym) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.keysym.sym = sym;
    SDL_PushEvent(&ev);
  };
  savestate_menu_gesture(0);
  savestate_menu_gesture(0x804);
  ASSERT_TRUE(savestate_menu_open());
  key(SDL_KEYDOWN, SDLK_DOWN);
  std::thread player([&] {
    const SDL_Keycode keys[] = {SDLK_DOWN, SDLK_x, SDLK_x, SDLK_ESCAPE};
    const uint32_t types[] = {SDL_KEYUP, SDL_KEYDOWN, SDL_KEYUP, SDL_KEYDOWN};
    for (int i = 0; i < 4; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      key(types[i], keys[i]);
    }
  });
  bool running = true;
  savestate_browser_session(&running);
  player.join();
  EXPECT_TRUE(running);
  EXPECT_FALSE(savestate_menu_open());
  EXPECT_EQ(savestate_menu_selected(), 1);
  EXPECT_STREQ(overlay_toast_text(g_now), "Slot 1 empty");
  EXPECT_EQ(g_pad_words.keyboard12 & 0xFFFu, 0u);
  keymap_clear();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace

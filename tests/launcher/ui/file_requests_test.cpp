// File requests: the type check, file URLs, start places, the desktop chooser through a stand-in
// zenity on PATH, and the built-in browser's save and folder modes driven through ImGui.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/ui/file_browser.h"
#include "launcher/ui/file_requests.h"
#include "launcher/ui/main_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

// Writes the bytes in binary mode and truncates any existing file, so each call leaves exactly
// these bytes; the default "x" gives a non-empty file.
void touch(const std::string& path, const std::string& bytes = "x") { std::ofstream(path, std::ios::binary) << bytes; }
// Returns the whole file as one string so that argument logs can be compared exactly, newlines
// included.
std::string slurp(const std::string& path) {
  auto b = test_read_file(path);
  return std::string(b.begin(), b.end());
}

// Sets (or, with null, unsets) an environment variable for one scope.
struct EnvGuard {
  std::string name;
  // An empty optional means the variable was unset before, so the destructor unsets it instead of
  // setting it to an empty string.
  std::optional<std::string> saved;
  // The old value is captured before any change; the overwrite flag 1 replaces any current value.
  EnvGuard(const char* n, const char* value) : name(n) {
    if (const char* v = getenv(n)) saved = v;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  // Guards on the same variable unwind in reverse order of declaration, so in StartPlaceOrder HOME
  // and RECOMP_APPIMAGE_PATH get their outermost saved values back last.
  ~EnvGuard() {
    if (saved)
      setenv(name.c_str(), saved->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// Zero-fills every byte after construction, so game_path starts as an empty C string and each test
// sets only the fields it uses.
std::unique_ptr<ZivoModel> model() {
  auto m = std::make_unique<ZivoModel>();
  memset(m.get(), 0, sizeof(ZivoModel));
  return m;
}

TEST(LauncherFileRequests, PickedTypeIsCheckedByExtension) {
  std::string empty = test_temp_dir("nozenity");
  EnvGuard path("PATH", empty.c_str());  // no warning box can show: only the answer counts here
  struct Case {
    std::vector<std::string> patterns;
    const char* path;
    int want;
  } cases[] = {
      {{"*.sfc", "*.smc"}, "/games/GAME.SFC", 0},   // letter case does not matter
      {{"*.sfc", "*.smc"}, "/games/x.smc", 0},
      {{"*.sfc", "*.smc"}, "/games/rom.sfc.bak", 1},  // the last dot decides
      {{"*.sfc"}, "/games/sfc", 1},                  // no extension at all
      {{"*"}, "/games/README", 0},                   // any file, even without an extension
      {{"*.*"}, "/games/README", 0},
      {{}, "/games/anything.bin", 0},
      {{"", "game.sfc"}, "/games/game.sfc", 1},      // other pattern forms accept nothing
      {{"*.sfc"}, "C:\\games\\a.SFC", 0},
  };
  for (const Case& c : cases) {
    // The path is copied into a writable buffer because a refused path is cleared in place.
    char p[256];
    snprintf(p, sizeof p, "%s", c.path);
    // Per these cases, 0 means accepted and 1 means refused.
    EXPECT_EQ(zivo_check_picked_type("Select ROM", c.patterns, p), c.want) << c.path;
    EXPECT_EQ(p[0] == 0, c.want == 1) << c.path;  // a refused path is emptied
  }
}

TEST(LauncherFileRequests, FileAndFolderUrls) {
  // Backslashes become slashes, a space becomes %20 and # becomes %23; a drive path gets three
  // slashes and a UNC host follows two.
  EXPECT_EQ(zivo_file_url("C:\\My Games\\a#b"), "file:///C:/My%20Games/a%23b");
  EXPECT_EQ(zivo_file_url("\\\\server\\share\\x"), "file://server/share/x");
  EXPECT_EQ(zivo_file_url("/home/u"), "file:///home/u");
  std::string dir = test_temp_dir("folder_url");
  touch(dir + "/file.txt");
  std::string url, error;
  // A regular file is not a folder: the call fails, sets the error and leaves url empty.
  EXPECT_FALSE(zivo_folder_url((dir + "/file.txt").c_str(), &url, &error));
  EXPECT_EQ(error, "The selected folder does not exist.");
  EXPECT_EQ(url, "");
  EXPECT_TRUE(zivo_folder_url(dir.c_str(), &url, &error));
  EXPECT_EQ(url, zivo_file_url(dir.c_str()));
  // An empty path fails with its own message.
  EXPECT_FALSE(zivo_folder_url("", &url, &error));
  EXPECT_EQ(error, "No folder selected.");
}

TEST(LauncherFileRequests, GameFileRequestStartsAtTheGameOrTheHint) {
  std::string dir = test_temp_dir("game_request");
  std::string hint = dir + "/hint.sfc", game = dir + "/game.sfc";
  touch(hint);
  auto m = model();
  // game_path names a file that was never created, so it cannot be the start place.
  snprintf(m->game_path, sizeof m->game_path, "%s", (dir + "/deleted.sfc").c_str());
  {
    EnvGuard e("RECOMP_DISC_HINT", hint.c_str());
    // A null title falls back to "Select game file"; kind 0 is the open request, as opposed to
    // save (1) and folder (2) in the browser tests.
    ZivoFileRequest r = zivo_game_file_request(m.get(), nullptr, {"*.sfc"}, "SNES ROM", false);
    EXPECT_EQ(r.start_path, hint);  // the game file is gone: the hint stands in
    EXPECT_EQ(r.title, "Select game file");
    EXPECT_EQ(r.kind, 0);
    touch(game);
    snprintf(m->game_path, sizeof m->game_path, "%s", game.c_str());
    // Once the game file exists it wins over the hint.
    EXPECT_EQ(zivo_game_file_request(m.get(), "Select ROM", {}, "", false).start_path, game);
  }
  EnvGuard e("RECOMP_DISC_HINT", (dir + "/missing.sfc").c_str());
  snprintf(m->game_path, sizeof m->game_path, "%s", (dir + "/deleted.sfc").c_str());
  // Neither the game file nor the hint exists, so no start path is given.
  EXPECT_EQ(zivo_game_file_request(m.get(), "t", {}, "", false).start_path, "");
}

TEST(LauncherFileBrowser, StartPlaceOrder) {
  std::string dir = test_temp_dir("start_place");
  std::string file = dir + "/start.sfc", game = dir + "/game.sfc", app = dir + "/app/Game.AppImage";
  touch(file);
  touch(game);
  // Only the AppImage's folder is created; the AppImage file itself is absent, and the start is
  // still that folder.
  mkdir((dir + "/app").c_str(), 0755);
  auto m = model();
  snprintf(m->game_path, sizeof m->game_path, "%s", game.c_str());
  EnvGuard image("RECOMP_APPIMAGE_PATH", app.c_str());
  EnvGuard home("HOME", "/tmp");
  EXPECT_EQ(zivo_browser_start_folder(m.get(), file.c_str()), file);           // 1. the start path
  EXPECT_EQ(zivo_browser_start_folder(m.get(), dir.c_str()), dir);             //    (a folder too)
  EXPECT_EQ(zivo_browser_start_folder(m.get(), (dir + "/no").c_str()), game);  // 2. the game file
  // Clearing game_path skips step 2, and a null start path skips step 1.
  m->game_path[0] = 0;
  EXPECT_EQ(zivo_browser_start_folder(m.get(), nullptr), dir + "/app");        // 3. beside the AppImage
  EnvGuard no_image("RECOMP_APPIMAGE_PATH", nullptr);
  EXPECT_EQ(zivo_browser_start_folder(m.get(), nullptr), "/tmp");              // 4. HOME
  EnvGuard no_home("HOME", nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(zivo_browser_start_folder(m.get(), nullptr), cwd);                 // 5. the working folder
}

TEST(LauncherFileBrowser, FilterAndSort) {
  struct Case {
    std::vector<std::string> patterns;
    const char* path;
    bool want;
  } cases[] = {
      {{"*.mcd"}, "/c/card.MCD", true},
      {{"*.mcd"}, "/c/card.mcd.bak", false},
      {{"*.mcd", "*.srm"}, "/c/a.srm", true},
      {{}, "/c/anything", true},
      {{""}, "/c/anything", true},
      {{"*"}, "/c/x", true},
      {{"*.*"}, "/c/x", true},
      {{"save.txt"}, "/c/SAVE.TXT", true},  // a plain pattern is the whole name
      {{"save.txt"}, "/c/my save.txt", false},
      {{"a*b"}, "/c/axb", false},           // a star inside a pattern is only a star
      {{"a*b"}, "/c/a*b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(zivo_name_matches(c.patterns, c.path), c.want) << c.path;
  // af and bf mark entries that are folders.
  struct Order {
    const char* a;
    bool af;
    const char* b;
    bool bf;
  } less[] = {
      {"/x/zz", true, "/x/aa", false},   // folders first
      {"/x/abc", false, "/x/abd", false},
      {"/x/ab", false, "/x/abc", false},  // a prefix first
      {"/x/a", false, "/x/B", false},     // without regard to case
      {"/y/a", false, "/x/b", false},     // by name, not by folder
  };
  // Each pair is checked both ways, so the order must be strict: a sorts before b, and b never
  // sorts before a.
  for (const Order& o : less) {
    EXPECT_TRUE(zivo_browser_entry_less(o.a, o.af, o.b, o.bf)) << o.a << " " << o.b;
    EXPECT_FALSE(zivo_browser_entry_less(o.b, o.bf, o.a, o.af)) << o.a << " " << o.b;
  }
}

// A stand-in zenity that records its arguments one per line and answers with ANSWER (exit 0).
std::string fake_zenity(const std::string& dir, const std::string& answer) {
  // The script appends each argument on its own line to dir/args and then prints the answer; %%
  // keeps a literal % through fprintf.
  std::string script = dir + "/zenity";
  FILE* f = fopen(script.c_str(), "w");
  fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done >> '%s/args'\nprintf '%%s\\n' '%s'\n",
          dir.c_str(), answer.c_str());
  fclose(f);
  chmod(script.c_str(), 0755);
  // The temp folder comes first on the returned PATH, so this script is found before any zenity in
  // the system folders.
  return dir + ":/usr/bin:/bin";
}

TEST(LauncherFileRequests, DesktopChooserAnswersReachTheCallback) {
  std::string dir = test_temp_dir("zenity_req");
  std::string chosen = dir + "/game.sfc";
  touch(chosen);
  EnvGuard path("PATH", fake_zenity(dir, chosen).c_str());
  // Availability follows PATH, so it is true only because the script is found there.
  ASSERT_TRUE(zivo_native_picker_available());
  auto m = model();
  int calls = 0;
  std::string got = "unset";
  // The title holds quotes, $(...) and a semicolon to show that it reaches zenity as one argument
  // and that the shell never reads it.
  const char* title = "Pick \"it\" $(touch hacked); rm -rf x";
  zivo_request_open_file(m.get(), title, {"*.sfc"}, "SNES ROM", [&](const char* p) {
    ++calls;
    got = p ? p : "(null)";
  });
  // The chooser answers before the request returns, so the callback has already run once.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, chosen);
  EXPECT_FALSE(zivo_browser_is_open());
  // The title arrived whole, as one argument, and nothing in it ran.
  EXPECT_EQ(slurp(dir + "/args"), "--file-selection\n--title=" + std::string(title) + "\n--file-filter=SNES ROM | *.sfc\n");
  // The absence of dir/hacked shows that the $(...) in the title was never run.
  EXPECT_NE(access((dir + "/hacked").c_str(), F_OK), 0);

  // A refused type: the warning box shows and the callback receives null.
  unlink((dir + "/args").c_str());
  calls = 0;
  // The script still answers game.sfc, which fails *.srm, so a warning is shown through zenity and
  // the callback receives null.
  zivo_request_open_file(m.get(), "Import SRAM save", {"*.srm"}, "Battery save", [&](const char* p) {
    ++calls;
    got = p ? p : "(null)";
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, "(null)");
  std::string args = slurp(dir + "/args");
  EXPECT_NE(args.find("--warning\n--no-markup\n--title=Import SRAM save\n--text=That file type is not allowed for this "
                      "picker.\nPlease choose"),
            std::string::npos)
      << args;
}

TEST(LauncherFileRequests, WithoutAChooserTheBuiltInBrowserTakesTheRequest) {
  std::string empty = test_temp_dir("nozenity_browser");
  EnvGuard path("PATH", empty.c_str());
  auto m = model();
  int calls = 0;
  // With no zenity on PATH, the request opens the built-in browser and the callback waits for it.
  zivo_request_select_folder(m.get(), "Pick a folder", [&](const char*) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(zivo_browser_is_open());
  EXPECT_FALSE(zivo_picker_failed());  // nothing failed: there was no chooser to try
  // Finishing with null delivers exactly one callback and closes the browser.
  zivo_browser_finish(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(zivo_browser_is_open());
}

// ---- the browser's save and folder modes through ImGui ----

std::map<std::string, ImVec2> g_items;
// Stores the centre of each drawn item's rectangle under its label, so click can aim the mouse
// there.
void record(const char* label, float x0, float y0, float x1, float y1) {
  g_items[label] = ImVec2((x0 + x1) / 2, (y0 + y1) / 2);
}

struct BrowserUi {
  ZivoTheme theme;
  std::unique_ptr<ZivoModel> m = model();
  // Building the font atlas is needed before ImGui::NewFrame; a null IniFilename keeps window
  // state out of any file.
  BrowserUi() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(900, 800);
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    zivo_default_theme(&theme);
    zivo_set_active_theme(&theme);
    zivo_set_item_recorder(record);
  }
  ~BrowserUi() {
    // Resetting the browser keeps an open request from leaking into the next test.
    zivo_browser_reset();
    zivo_set_item_recorder(nullptr);
    zivo_set_active_theme(nullptr);
    ImGui::DestroyContext();
  }
  // g_items is cleared each frame, so it holds only the items drawn in the latest frame; the
  // default mouse position lies outside the window.
  void frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    g_items.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(760, 780));
    ImGui::Begin("host");
    if (zivo_browser_is_open()) zivo_browser_draw(m.get(), &theme, false);
    ImGui::End();
    ImGui::Render();
  }
  // The first frame finds the item, the second hovers it, the third presses and the fourth
  // releases; ImGui registers a button click on release over the item.
  void click(const std::string& label) {
    frame();
    ASSERT_TRUE(g_items.count(label)) << label;
    ImVec2 at = g_items[label];
    frame(at);
    frame(at, true);
    frame(at, false);
  }
  void type(const char* text) {
    // Queued characters go to the focused field on the next frame.
    ImGui::GetIO().AddInputCharactersUTF8(text);
    frame();
  }
  bool shows(const std::string& label) {
    frame();
    return g_items.count(label) != 0;
  }
};

TEST(LauncherFileBrowser, SaveModeArmsOverwriteAndAListClickDisarmsIt) {
  std::string dir = test_temp_dir("browser_save");
  touch(dir + "/old.srm");
  touch(dir + "/other.srm");
  BrowserUi ui;
  int calls = 0;
  std::string got;
  ZivoFileRequest r;
  r.kind = 1;
  r.patterns = {"*.srm"};
  r.start_path = dir;
  r.callback = [&](const char* p) {
    ++calls;
    got = p ? p : "(null)";
  };
  zivo_browser_open(ui.m.get(), std::move(r));
  // Two frames pass before typing so that the name field holds keyboard focus.
  ui.frame();  // the name field takes the keyboard focus (active from the frame after)
  ui.frame();
  ui.type("old.srm");
  // Saving over an existing name arms the overwrite question and does not call back.
  ui.click("Save here");
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(ui.shows("error:That file already exists. Press Overwrite to replace it."));
  EXPECT_TRUE(ui.shows("Overwrite"));
  // Another pick in the list is not the file the player agreed to replace.
  ui.click("entry:other.srm");
  EXPECT_TRUE(ui.shows("Save here"));
  // After the list click the name is other.srm, which also exists, so Save here asks again rather
  // than saving.
  ui.click("Save here");
  EXPECT_EQ(calls, 0);
  ui.click("Overwrite");
  EXPECT_EQ(calls, 1);
  // The callback receives the file picked from the list, not the typed old.srm.
  EXPECT_EQ(got, dir + "/other.srm");
  EXPECT_FALSE(zivo_browser_is_open());
}

TEST(LauncherFileBrowser, FolderModeAndCancel) {
  std::string dir = test_temp_dir("browser_folder");
  mkdir((dir + "/music").c_str(), 0755);
  touch(dir + "/music/track.pcm");
  BrowserUi ui;
  int calls = 0;
  std::string got;
  ZivoFileRequest r;
  r.kind = 2;
  r.start_path = dir;
  r.callback = [&](const char* p) {
    ++calls;
    got = p ? p : "(null)";
  };
  zivo_browser_open(ui.m.get(), std::move(r));
  EXPECT_FALSE(ui.shows("Name field"));  // a folder request has no name field
  ui.click("entry:music");
  // Inside music, its file track.pcm is not listed in folder mode.
  EXPECT_FALSE(ui.shows("entry:track.pcm"));  // only folders are listed
  // Going up and back into music checks that Up returns to the parent folder.
  ui.click("Up");
  ui.click("entry:music");
  ui.click("Use this folder");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, dir + "/music");

  ZivoFileRequest c;
  // Kind 0 is an open request; Cancel gives its callback null and counts as the second call.
  c.kind = 0;
  c.start_path = dir;
  c.callback = [&](const char* p) {
    ++calls;
    got = p ? p : "(null)";
  };
  zivo_browser_open(ui.m.get(), std::move(c));
  ui.click("Cancel");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(got, "(null)");
}

}  // namespace

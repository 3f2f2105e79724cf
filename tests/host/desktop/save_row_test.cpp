// The launcher's save row and the game look at one battery file: the game writes its SRAM, the
// row built from the host's descriptor finds that file, and Clear removes it (keeping copies of it
// and its backup, which the game never loads).
#include "console/devices/cartridge.h"
#include "console/devices/snes_console.h"
#include "host/config/config_ini.h"
#include "host/play/saves.h"
#include "host/startup/desktop_main.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/title_descriptor.h"
#include "launcher/core/model.h"
#include "launcher/core/save_files.h"
#include "runtime/startup.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(SaveRow, TheRowShowsAndClearsTheGamesBatteryFile) {
  std::string dir = test_temp_dir("save_row");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  TitleDescriptor title{};
  title.display_name = "Game";
  title.max_players = 1;
  title.save_path = sram_default_path();  // as the title's descriptor names it
  g_title = &title;
  host_known_roms_build();
  config_reset_defaults();
  memset(&g_run, 0, sizeof(g_run));
  std::string config = dir + "/config.ini";
  g_run.config_path = config.c_str();

  ZivoHostSettings s;
  ZivoDescriptor d;
  launcher_descriptor_fill(&s, &d, config.c_str(), false);
  auto model = std::make_unique<ZivoModel>();
  ZivoModel* m = model.get();
  zivo_model_init(m, &s, &d, nullptr);
  EXPECT_FALSE(zivo_save_file_exists(m));  // "no save yet"

  SnesConsole* con = SnesInit(nullptr, 0);  // a console with 2 KiB of SRAM
  ASSERT_NE(con, nullptr);
  memset(con->cart->sram, 0x3C, con->cart->sram_size);
  ASSERT_EQ(sram_save(), 1);
  EXPECT_STREQ(m->save_path, "saves/save.srm");
  EXPECT_TRUE(zivo_save_file_exists(m));
  EXPECT_EQ(test_read_file(dir + "/saves/save.srm"), std::vector<uint8_t>(2048, 0x3C));
  memset(con->cart->sram, 0x3D, con->cart->sram_size);
  ASSERT_EQ(sram_save(), 1);  // a second write: save.srm.bak holds the first
  EXPECT_TRUE(zivo_sram_clear(m));
  EXPECT_FALSE(std::filesystem::exists(dir + "/saves/save.srm"));
  // Both files are kept: the save, and the backup that the next start's writes would replace.
  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/saves/kept")) kept.push_back(e.path());
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].filename().string().rfind("save.srm.2", 0), 0u) << kept[0];
  EXPECT_EQ(test_read_file(kept[0].string()), std::vector<uint8_t>(2048, 0x3D));
  EXPECT_EQ(kept[1].filename().string().rfind("save.srm.bak.", 0), 0u) << kept[1];
  EXPECT_EQ(test_read_file(kept[1].string()), std::vector<uint8_t>(2048, 0x3C));
  EXPECT_FALSE(zivo_save_file_exists(m));
  // The next start begins from the SRAM the loader made, not from a copy of the cleared save; the
  // backup stays as it was.
  memset(con->cart->sram, 0, con->cart->sram_size);
  sram_load();
  EXPECT_EQ(std::vector<uint8_t>(con->cart->sram, con->cart->sram + con->cart->sram_size),
            std::vector<uint8_t>(2048, 0));
  EXPECT_EQ(test_read_file(dir + "/saves/save.srm.bak"), std::vector<uint8_t>(2048, 0x3C));

  // Opened over the running game, the launcher has no save row.
  launcher_descriptor_fill(&s, &d, config.c_str(), true);
  EXPECT_EQ(d.save_path, nullptr);
  g_title = nullptr;
  host_known_roms_build();
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace

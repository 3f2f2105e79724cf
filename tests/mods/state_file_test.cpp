#include "mods/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  const std::vector<uint8_t> bytes = test_read_file(path.string());
  return std::string(bytes.begin(), bytes.end());
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

fs::path fixture(const std::string& name) { return fs::path(test_source_dir()) / "tests/mods/fixtures/state" / name; }

// The maps of the 23-line example file.
void fill_example(ModRuntime& rt) {
  rt.shared_resources["shared.tracks"] = "/music/tracks";
  ModPackageState& p = rt.package_states["demo-pack"];
  p.selected_version = "1.0.0";
  ModFeatureState& f = p.features["hud"];
  f.enabled = true;
  f.explicit_ = true;
  f.values["scale"] = "2";
  f.resource_paths["font"] = "/fonts/big.bin";
}

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_temp_dir("state");
    rt_.root = dir_ / "mods";
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Loads the runtime's state file into a fresh runtime with the same root and installed packages.
  ModRuntime reload() {
    ModRuntime back;
    back.root = rt_.root;
    back.installed = rt_.installed;
    std::string error;
    EXPECT_TRUE(mod_state_load(back, error)) << error;
    return back;
  }

  fs::path dir_;
  ModRuntime rt_;
};

TEST_F(StateFile, ExampleFileByteForByte) {
  fill_example(rt_);
  std::string error;
  ASSERT_TRUE(mod_state_save(rt_, error)) << error;  // also creates the missing root folder
  const std::string expected = read_text(fixture("example.toml"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(read_text(rt_.root / "state.toml"), expected);
  EXPECT_FALSE(fs::exists(rt_.root / "state.toml.tmp"));

  ModRuntime loaded;
  loaded.root = rt_.root;
  loaded.package_states["stale"];  // a load starts from empty maps
  ASSERT_TRUE(mod_state_load(loaded, error)) << error;
  EXPECT_EQ(loaded.package_states, rt_.package_states);
  EXPECT_EQ(loaded.shared_resources, rt_.shared_resources);
  EXPECT_EQ(mod_state_text(loaded), expected);
}

TEST_F(StateFile, SaveThenLoadReproducesTheMaps) {
  rt_.shared_resources["b"] = "C:\\Games\\\"quoted\" dir";
  rt_.shared_resources["a"] = "line\nfeed\ttab\rcr # hash";
  ModPackageState& zeta = rt_.package_states["zeta"];  // no version selected yet
  zeta.features["x"].enabled = false;
  zeta.features["x"].explicit_ = true;
  ModPackageState& alpha = rt_.package_states["alpha"];
  alpha.selected_version = "1.10.0";
  ModFeatureState& on = alpha.features["on"];
  on.enabled = true;
  on.explicit_ = true;
  on.values["mode"] = "say \"hi\" \\ back";
  on.values["empty"] = "";
  on.resource_paths["rom"] = "/roms/\xC3\xA9t\xC3\xA9.sfc";
  on.resource_paths["unset"] = "";  // empty paths are not written
  ModFeatureState& by_default = alpha.features["\xFF-last"];  // sorts after every ASCII key
  by_default.enabled = true;                                   // a default, not a decision

  std::string error;
  ASSERT_TRUE(mod_state_save(rt_, error)) << error;
  const std::string text = read_text(rt_.root / "state.toml");
  EXPECT_LT(text.find("id = \"on\""), text.find("id = \"\xFF-last\""));
  EXPECT_LT(text.find("[[package]]\nid = \"alpha\""), text.find("[[package]]\nid = \"zeta\""));
  EXPECT_NE(text.find("version = \"\"\n"), std::string::npos);

  ModRuntime back = reload();
  // What the file cannot carry: every written state comes back explicit, empty paths are gone.
  by_default.explicit_ = true;
  on.resource_paths.erase("unset");
  EXPECT_EQ(back.package_states, rt_.package_states);
  EXPECT_EQ(back.shared_resources, rt_.shared_resources);
}

TEST_F(StateFile, ReaderQuirks) {
  ModManifest beta;
  beta.id = "beta";
  beta.version = "2.0";
  beta.features.resize(2);
  beta.features[0].id = "first";
  beta.features[1].id = "second";
  ModResource rom;
  rom.feature = "second";
  rom.id = "rom";
  beta.resources.push_back(rom);
  rt_.installed["beta"]["2.0"] = beta;

  fs::create_directories(rt_.root);
  fs::copy_file(fixture("quirks.toml"), rt_.root / "state.toml");
  ModRuntime back = reload();

  ASSERT_EQ(back.package_states.size(), 3u);
  const ModPackageState& alpha = back.package_states.at("alpha");
  EXPECT_EQ(alpha.selected_version, "");
  ASSERT_EQ(alpha.features.size(), 2u);
  const ModFeatureState& off = alpha.features.at("off-by-choice");
  EXPECT_FALSE(off.enabled);
  EXPECT_TRUE(off.explicit_);
  const ModFeatureState& on = alpha.features.at("on");
  EXPECT_TRUE(on.enabled);
  EXPECT_TRUE(on.explicit_);
  const std::map<std::string, std::string> values{
      {"\"quoted\"", "kept with its quotes"},
      {"mode", "fast # not a comment"},
      {"after_foo", "still a value"},
      {"id", "gamma"},
      {"late", "values too"},
  };
  EXPECT_EQ(on.values, values);

  const ModPackageState& beta_state = back.package_states.at("beta");
  EXPECT_EQ(beta_state.selected_version, "2.0");
  ASSERT_EQ(beta_state.features.size(), 1u);
  const ModFeatureState& second = beta_state.features.at("second");
  EXPECT_FALSE(second.explicit_);
  EXPECT_EQ(second.resource_paths, (std::map<std::string, std::string>{{"rom", "/roms/beta.sfc"}}));

  EXPECT_TRUE(back.package_states.at("ghost").features.empty());
  EXPECT_EQ(back.shared_resources, (std::map<std::string, std::string>{{"shared.key", "/shared"}}));
}

TEST_F(StateFile, MissingOrMinimalFilesGiveEmptyState) {
  rt_.package_states["left"];
  rt_.shared_resources["over"] = "x";
  std::string error;
  ASSERT_TRUE(mod_state_load(rt_, error));  // no root folder, no file
  EXPECT_TRUE(rt_.package_states.empty());
  EXPECT_TRUE(rt_.shared_resources.empty());
  fs::create_directories(rt_.root);
  for (const char* text : {"format_version = 1\n", "format_version = 2\r\n", ""}) {
    write_text(rt_.root / "state.toml", text);
    ASSERT_TRUE(mod_state_load(rt_, error));
    EXPECT_TRUE(rt_.package_states.empty()) << text;
  }
  EXPECT_EQ(error, "");
}

TEST_F(StateFile, StaleOptionValuesFallBackToTheirDefault) {
  ModManifest m;
  m.id = "pack";
  m.version = "1.0";
  m.features.resize(1);
  m.features[0].id = "f";
  ModOption laps;
  laps.feature = "f";
  laps.id = "laps";
  laps.label = "Laps";
  laps.type = kModOptionInteger;
  laps.min = 1;
  laps.max = 9;
  laps.default_ = "3";
  ModOption mode = laps;
  mode.id = "mode";
  mode.type = kModOptionChoice;
  mode.choices = {{"fast", "Fast"}, {"slow", "Slow"}};
  mode.default_ = "fast";
  m.options = {laps, mode};
  rt_.installed["pack"]["1.0"] = m;

  fs::create_directories(rt_.root);
  write_text(rt_.root / "state.toml",
             "format_version = 1\n"
             "[[package]]\nid = \"pack\"\nversion = \"1.0\"\n"
             "[[feature]]\npackage_id = \"pack\"\nid = \"f\"\nenabled = true\n"
             "[feature.values]\nlaps = \"12\"\nmode = \"slow\"\nunknown = \"anything\"\n"
             "[[feature]]\npackage_id = \"gone\"\nid = \"f\"\nenabled = true\n"
             "[feature.values]\nlaps = \"12\"\n");
  ModRuntime back = reload();
  // An out-of-range value is dropped; a valid one, one for an unknown option and one of a
  // package that is not installed are kept as data.
  EXPECT_EQ(back.package_states.at("pack").features.at("f").values,
            (std::map<std::string, std::string>{{"mode", "slow"}, {"unknown", "anything"}}));
  EXPECT_EQ(back.package_states.at("gone").features.at("f").values,
            (std::map<std::string, std::string>{{"laps", "12"}}));
}

TEST_F(StateFile, FailedSavesKeepThePublishedFile) {
  fill_example(rt_);
  std::string error;
  ASSERT_TRUE(mod_state_save(rt_, error)) << error;
  const fs::path final_path = rt_.root / "state.toml";
  const fs::path tmp = rt_.root / "state.toml.tmp";
  const std::string old_text = read_text(final_path);
  rt_.package_states["newer"].selected_version = "2";

  // The temporary file cannot be opened.
  fs::create_directory(tmp);
  EXPECT_FALSE(mod_state_save(rt_, error));
  EXPECT_EQ(error, "cannot write mod state");
  EXPECT_EQ(read_text(final_path), old_text);
  fs::remove(tmp);

  // A link planted at the temporary's name (to a file outside the mods root, or to a device) is
  // never written through: it is replaced by a fresh regular file and the outside file is unchanged.
  const fs::path outside = dir_ / "outside.txt";
  write_text(outside, "precious\n");
  for (const fs::path& target : {outside, fs::path("/dev/full")}) {
    fs::create_symlink(target, tmp);
    error.clear();
    ASSERT_TRUE(mod_state_save(rt_, error)) << error;
    EXPECT_EQ(read_text(outside), "precious\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(final_path)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
    EXPECT_EQ(read_text(final_path), mod_state_text(rt_));
  }
  write_text(final_path, old_text);

  // The rename cannot replace what stands at state.toml: it is left alone, never deleted, and the
  // new text waits in the temporary file.
  fs::rename(final_path, dir_ / "kept.toml");
  fs::create_directories(final_path / "occupied");
  error.clear();
  EXPECT_FALSE(mod_state_save(rt_, error));
  EXPECT_EQ(error.rfind("cannot publish mod state: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("cannot publish mod state: ").size());
  EXPECT_TRUE(fs::exists(final_path / "occupied"));
  EXPECT_EQ(read_text(tmp), mod_state_text(rt_));
  fs::remove_all(final_path);
  fs::rename(dir_ / "kept.toml", final_path);

  // The in-memory maps were never touched; the next save publishes them.
  ASSERT_TRUE(mod_state_save(rt_, error)) << error;
  EXPECT_EQ(reload().package_states, rt_.package_states);
}

TEST_F(StateFile, UnreadableStateFails) {
  std::string error;
  // A folder in place of the file.
  fs::create_directories(rt_.root / "state.toml");
  rt_.package_states["kept"];
  EXPECT_FALSE(mod_state_load(rt_, error));
  EXPECT_EQ(error, "cannot read mod state: " + (rt_.root / "state.toml").string() + ": refused, a folder, not a regular file");
  EXPECT_TRUE(rt_.package_states.empty());
  fs::remove(rt_.root / "state.toml");

  // A pipe is refused without waiting for a writer; a file past the size bound or holding more
  // records than the bound is refused before anything of it is kept.
  ASSERT_EQ(mkfifo((rt_.root / "state.toml").c_str(), 0600), 0);
  rt_.package_states["kept"];
  EXPECT_FALSE(mod_state_load(rt_, error));
  EXPECT_EQ(error, "cannot read mod state: " + (rt_.root / "state.toml").string() + ": refused, a pipe, not a regular file");
  EXPECT_TRUE(rt_.package_states.empty());
  fs::remove(rt_.root / "state.toml");
  write_text(rt_.root / "state.toml", "format_version = 1\n");
  ASSERT_EQ(truncate((rt_.root / "state.toml").c_str(), static_cast<off_t>(kModStateSizeLimit + 1)), 0);
  EXPECT_FALSE(mod_state_load(rt_, error));
  EXPECT_NE(error.find("state.toml: refused, 4194305 bytes is more than the 4194304"), std::string::npos) << error;
  std::string many = "format_version = 1\n";
  for (size_t i = 0; i <= kModStateRecordLimit; ++i) many += "[[package]]\n";
  write_text(rt_.root / "state.toml", many);
  EXPECT_FALSE(mod_state_load(rt_, error));
  EXPECT_EQ(error, "cannot read mod state: " + (rt_.root / "state.toml").string() + ": holds more than 65536 records");
  fs::remove(rt_.root / "state.toml");

  // A file the system will not open, and one whose reading fails after its first line: the
  // fault hook stands in for the system, since file permissions do not bind the superuser. A
  // state cut short is dropped whole rather than half kept.
  write_text(rt_.root / "state.toml",
             "format_version = 1\n[[package]]\nid = \"pack\"\nversion = \"1.0\"\n");
  for (const ModStateReadFault fault : {ModStateReadFault::OpenRefused, ModStateReadFault::ReadFails}) {
    rt_.package_states["kept"];
    error.clear();
    mod_state_set_read_fault(fault);
    const bool loaded = mod_state_load(rt_, error);
    mod_state_set_read_fault(ModStateReadFault::None);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(error.rfind("cannot read mod state: " + (rt_.root / "state.toml").string() + ": ", 0), 0u) << error;
    EXPECT_TRUE(rt_.package_states.empty());
  }
  error.clear();
  ASSERT_TRUE(mod_state_load(rt_, error)) << error;  // the same file reads once the fault is gone
  EXPECT_EQ(rt_.package_states.count("pack"), 1u);
  fs::remove(rt_.root / "state.toml");

  // An existence test that fails for another reason than "not found" is raised to the caller.
  rt_.root = dir_ / std::string(300, 'n');
  EXPECT_THROW(mod_state_load(rt_, error), fs::filesystem_error);
}

TEST_F(StateFile, PackageStateOnDemand) {
  ModManifest m;
  m.id = "pack";
  m.version = "1.2";
  ModPackageState& s = mod_package_state(rt_, m);
  EXPECT_EQ(s.selected_version, "1.2");
  s.selected_version = "1.0";
  m.version = "2.0";
  EXPECT_EQ(&mod_package_state(rt_, m), &s);
  EXPECT_EQ(s.selected_version, "1.0");
  EXPECT_EQ(rt_.package_states.size(), 1u);
}

}  // namespace

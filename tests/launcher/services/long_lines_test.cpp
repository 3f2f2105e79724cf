// Over-long lines in the binding files of every family. Each reader holds 257 characters of a line
// (511 + CR LF for the genesis settings.ini); whatever lies past that is never read as a line of its
// own. A line over the limit is skipped whole by the snes and nes keybinds.ini readers, while the
// psx keybinds.ini, the pad store and the genesis settings.ini read the piece that fits.
#include "launcher/services/binds_genesis.h"
#include "launcher/services/binds_n64.h"
#include "launcher/services/binds_nes.h"
#include "launcher/services/binds_psx.h"
#include "launcher/services/keybinds_file.h"
#include "launcher/services/pad_binds.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

// Reads the family's file at PATH afresh and gives the value of the one binding a case looks at.
using Reader = std::function<std::string(const std::string& path)>;

std::string psx_cross(const std::string& path) {
  zivo_psx_keys_unload();
  zivo_psx_keys_load(path.c_str());
  return std::to_string(zivo_psx_keys_get(path.c_str(), 0, 6, 0));
}
std::string nes_a(const std::string& path) {
  zivo_nes_keys_unload();
  zivo_nes_keys_load(path.c_str());
  return std::to_string(zivo_nes_keys_get(path.c_str(), 0, 4));
}
std::string snes_a(const std::string& path) {
  zivo_keybinds_reset_all();
  zivo_keybinds_read(path.c_str());
  return std::to_string(zivo_keybinds_get(1, 0));
}
std::string n64_a(const std::string& path) {
  zivo_n64_cfg_unload();
  zivo_n64_cfg_load(path.c_str());
  int kind = -9, code = -9;
  zivo_n64_cfg_get(path.c_str(), 0, 0, 0, &kind, &code);
  return std::to_string(kind) + ":" + std::to_string(code);
}
std::string genesis_a(const std::string& path) {
  zivo_genesis_unload();
  zivo_genesis_load(path.c_str());
  return std::to_string(zivo_genesis_get_key(path.c_str(), 0, 4));
}
std::string pad_cross(const std::string& path) {
  pad_binds_clear_all();
  pad_binds_open(&kPsxPadSpec, path.c_str());
  char label[32] = "";
  pad_binds_source_label(&kPsxPadSpec, path.c_str(), "dev1", 6, label, sizeof label);
  pad_binds_clear_all();
  return label;
}

TEST(BindingFileLongLines, TheRestOfALongLineIsNeverALine) {
  const std::string blanks(300, ' ');
  // A comment that fills the reader's buffer exactly, so that a reader taking the rest as a new
  // line would see the binding behind it.
  auto comment = [](size_t capacity, const std::string& binding) {
    return "#" + std::string(capacity - 2, 'x') + binding + "\n";
  };
  struct Case {
    const char* name;
    Reader read;
    std::string head, long_line, tail;
    std::string bound;  // what the binding on the long line reads as
    bool first_piece;   // the long line's first piece is read
  } const cases[] = {
      {"psx: a long comment", psx_cross, "[player1]\n", comment(258, "cross = Z"), "triangle = A\n", "29", false},
      {"psx: a long binding keeps its first piece", psx_cross, "[player1]\n", "cross = Z" + blanks + "circle = Q\n",
       "triangle = A\n", "29", true},
      {"nes: a long comment", nes_a, "[player1]\n", comment(258, "a = Q"), "", "20", false},
      {"nes: a long binding is skipped whole", nes_a, "[player1]\n", "a = Q" + blanks + "\n", "", "20", false},
      {"snes: a long comment", snes_a, "[player1]\n", comment(258, "a = Q"), "", "20", false},
      {"snes: a long binding is skipped whole", snes_a, "[player1]\n", "a = Q" + blanks + "\n", "", "20", false},
      {"n64: a long comment", n64_a, "", comment(258, "kb.A.0=key:20"), "", "1:20", false},
      {"genesis: a long comment", genesis_a, "[input.p1]\n", comment(514, "key.A = 20"), "", "20", false},
      {"genesis: a long binding keeps its first piece", genesis_a, "[input.p1]\n",
       "key.A = 20" + blanks + blanks + "key.A = 30\n", "", "20", true},
      {"pad store: a long comment", pad_cross, "[mapping.dev1]\n", comment(258, "cross = y"), "", "y", false},
      {"pad store: a long binding keeps its first piece", pad_cross, "[mapping.dev1]\n",
       "cross = y" + blanks + "cross = b\n", "", "y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test_temp_dir("long_lines");
    std::ofstream(dir + "/plain") << c.head << c.tail;
    std::ofstream(dir + "/long") << c.head << c.long_line << c.tail;
    const std::string plain = c.read(dir + "/plain");
    ASSERT_NE(plain, c.bound) << "the binding must differ from what the file gives without it";
    EXPECT_EQ(c.read(dir + "/long"), c.first_piece ? c.bound : plain);
  }
}

}  // namespace

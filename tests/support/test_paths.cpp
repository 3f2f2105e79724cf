#include "support/test_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

std::string test_source_dir() { return QL_SOURCE_DIR; }
std::string test_cart_path(const std::string& name) { return std::string(QL_CART_DIR) + "/" + name + ".sfc"; }
std::string test_testdata_path(const std::string& rel) { return std::string(QL_TESTDATA_DIR) + "/" + rel; }
std::string test_bin_path(const std::string& name) { return std::string(QL_BIN_DIR) + "/" + name; }

std::vector<uint8_t> test_read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

namespace {

// The folders this test process made, removed when it ends (QL_KEEP_TEST_DIRS keeps them for a
// look afterwards), so runs do not fill the disk.
std::vector<std::string>& made_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}
pid_t g_maker = 0;

// Only the process that made them removes them: a forked child that exits (a death test) must
// not take its parent's folders away.
void remove_made_dirs() {
  if (getpid() != g_maker) return;
  const char* keep = std::getenv("QL_KEEP_TEST_DIRS");
  if (keep && *keep && *keep != '0') return;
  std::error_code ec;
  for (const std::string& d : made_dirs()) std::filesystem::remove_all(d, ec);
}

}  // namespace

// A folder that cannot be made ends the test program: a test handed an empty path would write
// beside the working folder or into the root.
std::string test_temp_dir(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/ql-" + tag + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) {
    fprintf(stderr, "test_temp_dir: cannot make %s: %s\n", tmpl.c_str(), strerror(errno));
    abort();
  }
  if (made_dirs().empty()) {
    g_maker = getpid();
    atexit(remove_made_dirs);
  }
  made_dirs().push_back(buf.data());
  return std::string(buf.data());
}

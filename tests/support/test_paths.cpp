#include "support/test_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::string test_source_dir() { return QL_SOURCE_DIR; }
std::string test_cart_path(const std::string& name) { return std::string(QL_CART_DIR) + "/" + name + ".sfc"; }
std::string test_testdata_path(const std::string& rel) { return std::string(QL_TESTDATA_DIR) + "/" + rel; }
std::string test_bin_path(const std::string& name) { return std::string(QL_BIN_DIR) + "/" + name; }

std::vector<uint8_t> test_read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string test_temp_dir(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/ql-" + tag + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return {};
  return std::string(buf.data());
}

// Where tests find the project's files, the built test cartridges and the test vectors kept in tests/data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::string test_source_dir();
std::string test_cart_path(const std::string& name);  // e.g. "smoke" -> build/carts/smoke.sfc
std::string test_testdata_path(const std::string& rel);  // relative to tests/data
std::string test_bin_path(const std::string& name);  // a built program, e.g. "headless"
std::vector<uint8_t> test_read_file(const std::string& path);  // empty when unreadable
// A fresh empty folder under the system's temporary folder, unique per call.
std::string test_temp_dir(const std::string& tag);

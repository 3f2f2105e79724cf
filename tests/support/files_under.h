// Every file under a folder with its bytes, for tests that check a run left a tree as it was.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Every regular file under ROOT, by its path below ROOT, with its bytes; files named in SKIP
// (by file name, in any folder) are left out.
inline std::map<std::string, std::string> files_under(const std::string& root, const std::vector<std::string>& skip = {}) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    if (std::find(skip.begin(), skip.end(), e.path().filename().string()) != skip.end()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    files[std::filesystem::relative(e.path(), root).string()] =
        std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return files;
}

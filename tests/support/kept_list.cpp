/*
 * Lists the kept copies of one file, oldest first, and reads their bytes in that order. kept_names
 * scans one folder level and keeps names of the form NAME.<24-character time> with an optional
 * tail. A tail of ".N" marks a numbered copy and "-N" marks a same-millisecond unnumbered one.
 * Each name becomes a sort key tuple, and one sort gives the order. kept_bytes reads each file in
 * the order kept_names gives.
 */
#include "support/kept_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

namespace {

// "2026-12-16T10-01-28.123Z"
bool is_time(const std::string& s) {
  // Each 'd' stands for any digit and every other character must match exactly, so a time is
  // exactly 24 characters.
  static const char shape[] = "dddd-dd-ddTdd-dd-dd.dddZ";
  if (s.size() != sizeof shape - 1) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  return true;
}

// An empty string fails, so a name ending in a bare "." or "-" after the time is skipped.
bool digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

std::vector<std::string> kept_names(const std::string& kept_folder, const std::string& name) {
  // (numbered, number, time, same-millisecond number, name)
  std::vector<std::tuple<bool, unsigned long long, std::string, long, std::string>> found;
  std::error_code ec;
  // A missing folder, or an error while listing it, yields an empty list instead of an exception.
  if (!std::filesystem::is_directory(kept_folder, ec)) return {};
  for (const auto& e : std::filesystem::directory_iterator(kept_folder, ec)) {
    std::string n = e.path().filename().string();
    // This is a prefix test for "NAME.", and the size check ensures there is room for the
    // 24-character time.
    if (n.rfind(name + ".", 0) != 0 || n.size() < name.size() + 25) continue;
    std::string when = n.substr(name.size() + 1, 24), tail = n.substr(name.size() + 25);
    if (!is_time(when)) continue;
    if (tail.empty()) {
      // A copy with no tail gets same-millisecond number 1, so it sorts before its "-2" sibling.
      found.emplace_back(false, 0, when, 1, n);
    } else if (tail[0] == '.' && digits(tail.substr(1))) {
      // The time is left empty because numbered copies sort by number alone, and false sorts
      // before true, so these come after every unnumbered copy.
      found.emplace_back(true, std::strtoull(tail.c_str() + 1, nullptr, 10), "", 0, n);
    } else if (tail[0] == '-' && digits(tail.substr(1))) {
      found.emplace_back(false, 0, when, std::strtol(tail.c_str() + 1, nullptr, 10), n);
    }
  }
  // The fixed-width times compare as text in time order, and the name breaks any remaining tie.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(std::get<4>(f));
  return out;
}

std::vector<std::string> kept_bytes(const std::string& kept_folder, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& n : kept_names(kept_folder, name)) {
    // A file that cannot be opened yields an empty string, so the result stays aligned with
    // kept_names.
    std::ifstream in(kept_folder + "/" + n, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

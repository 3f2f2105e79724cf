// The cover gallery's file side: which pictures of a disc's artwork folder are shown, and in
// which order (front, back, disc, then the others, each by path).
#pragma once
#include <string>
#include <vector>

enum ZivoCoverKind { kCoverFront = 0, kCoverBack = 1, kCoverDisc = 2, kCoverOther = 3 };

// 1..64 characters of A-Z, a-z, 0-9, '-', '.', '_', not starting with '.'.
bool zivo_is_plain_file_name(const std::string& text);
int zivo_cover_kind_of(const std::string& path);
bool zivo_cover_less(const std::string& a, const std::string& b);
// The pictures (.png .jpg .jpeg .tga, at most 32 MiB, no links) in BASE/NAME, sorted; empty for a
// name that is not a plain file name or a folder that cannot be read.
std::vector<std::string> zivo_scan_covers(const std::string& base, const std::string& name);
// The gallery keeps a loaded cover while the covers kept so far and this one hold at most 32 Mi
// pixels together; TOTAL then grows by this cover's pixels.
bool zivo_cover_within_budget(unsigned long long* total, int width, int height);

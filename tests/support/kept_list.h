// The copies the program keeps of a player's file before it is replaced (FOLDER/kept/NAME.<time>...),
// listed in the order they were made, as the program orders them: copies named by a number after
// the time ("save.srm.2026-12-16T10-01-28.123Z.7") by that number, after the unnumbered copies of
// older builds ("save.srm.<time>", "save.srm.<time>-2"), which go by their times.
#pragma once
#include <string>
#include <vector>

// The names (without the folder) of the copies of NAME in KEPT_FOLDER, first made first.
std::vector<std::string> kept_names(const std::string& kept_folder, const std::string& name);
// Their bytes, in the same order.
std::vector<std::string> kept_bytes(const std::string& kept_folder, const std::string& name);

// What the game keeps beside it between runs, as the launcher's save section edits it: the
// battery-save file (Import over it, Clear it, each keeping the previous file under "kept") and a
// password, kept either as a text file's first line or as a small checked record in a save file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ZivoModel;

// The record: "KRVPASS" and a zero, version 1, twelve digits 1..8, a check byte.
constexpr size_t kZivoPasswordRecordSize = 22;
// The check byte over the twelve digits: the running byte starts at the seed, takes each digit
// in by exclusive or, and is multiplied by the odd factor between digits.
constexpr uint8_t kZivoPasswordSeed = 0x5A;
constexpr uint8_t kZivoPasswordFactor = 0x1D;
uint8_t zivo_password_check(const uint8_t digits[12]);

void zivo_password_load(ZivoModel* m);
void zivo_password_store(ZivoModel* m, const char* text);

// Copies in 8 KiB blocks; false when the source cannot be read to its end (an open or read
// error), the target cannot be created, or a block is written short.
bool zivo_copy_file(const char* source, const char* target);
// Both leave the save as it was on any failure, with one "[launcher]" line naming the file.
// Import keeps the replaced save as SAVE.bak and under the kept folder beside it (kept/SAVE.<UTC
// time>), and the SAVE.bak it replaces there too; a replaced save of another size than the game's
// (torn or empty) is kept there only, never made the backup, which stays as it is. Clear keeps it
// under the kept folder, which the game never loads from, and removes the save, setting aside
// (kept the same way, then removed) the game's autosave slot and the temporaries of cut-short
// writes of the save, so that nothing the game loads by itself brings it back. Each says where the
// copy went in save_import_text.
bool zivo_sram_import(ZivoModel* m, const char* picked);
bool zivo_sram_clear(ZivoModel* m);
// The save file exists (a non-empty save path that opens for reading).
bool zivo_save_file_exists(const ZivoModel* m);
// The battery file the row, Import and Clear act on: the one the selected game plays from (its own
// TITLE-CRC.srm when that is its file), else the descriptor's save path; "" when the row is not
// shown. SETTLE carries out what the game's start would do to take its file (another image's save
// there moves to that image's name). AUTOSAVE, when given, gets the game's autosave slot ("" when
// not known).
std::string zivo_save_file(const ZivoModel* m, bool settle = false, std::string* autosave = nullptr);

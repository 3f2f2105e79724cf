// An in-memory memory-card service for the launcher's tests: card files are plain files whose
// lines name their saves ("title|file|blocks"); each card's draft is kept here with a revision that
// changes whenever the draft does, and a request against another revision is refused. Every
// request is logged with its fields.
#pragma once
#include "launcher/services/cards.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fake_cards {

// One save as a card file line names it; blocks stays 1 when the line's third field is empty.
struct Save {
  std::string title, file;
  uint32_t blocks = 1;
};

// State of one card slot. The revision starts at 1 and rises on open, revert, save, save-as and
// every draft change, and copy, remove and export are refused unless the request carries the
// current value. Dirty is set by a draft change and cleared by open, revert, save and save-as.
struct Card {
  std::string path;
  bool loaded = false, dirty = false, structure_valid = true, writable = true;
  uint64_t revision = 1;
  std::vector<Save> draft;
  // What card_info hands out (kept alive until the next call).
  std::vector<ZivoSaveInfo> infos;
  ZivoCardInfo info{};
  std::string unavailable;
};

// The path is copied into a string so the log keeps it without holding the request's pointer.
struct Logged {
  CardRequest r;
  std::string path;
};

// Both slots are picked with card & 1, so any card number maps to slot 0 or 1; created and
// destroyed count the create and destroy calls; primary and secondary are the folders
// backup_folder hands back.
struct Service {
  Card cards[2];
  std::vector<Logged> log;
  int created = 0, destroyed = 0;
  std::string primary, secondary;
  bool fail_create = false;
};

// One static instance is shared by every function here and by each handle create returns; reset
// puts it back to its starting state between tests.
inline Service& service() {
  static Service s;
  return s;
}

inline bool exists(const std::string& p) {
  struct stat sb;
  return stat(p.c_str(), &sb) == 0;
}

// Parses a card file line by line, skipping blank lines and lines that start with 'M'. For example
// "Race|SAVE01|3" gives title Race, file SAVE01 and 3 blocks. A missing file gives an empty list,
// and std::stoul throws on a block field that is not a number.
inline std::vector<Save> read_card(const std::string& path) {
  std::vector<Save> saves;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == 'M') continue;  // a blank card's "MC" header
    Save s;
    std::stringstream ls(line);
    std::string blocks;
    std::getline(ls, s.title, '|');
    std::getline(ls, s.file, '|');
    std::getline(ls, blocks, '|');
    s.blocks = blocks.empty() ? 1 : (uint32_t)std::stoul(blocks);
    saves.push_back(s);
  }
  return saves;
}

// Truncates and writes one title|file|blocks line per save with no "MC" header, so read_card gives
// back the same saves.
inline void write_card(const std::string& path, const std::vector<Save>& saves) {
  std::ofstream out(path, std::ios::trunc);
  for (const Save& s : saves) out << s.title << '|' << s.file << '|' << s.blocks << '\n';
}

// The handle is the shared Service itself; with fail_create set it returns null and created is not
// counted.
inline void* create() {
  Service& s = service();
  if (s.fail_create) return nullptr;
  ++s.created;
  return &s;
}

inline void destroy(void*) { ++service().destroyed; }

// Rebuilds the slot's save list on each call. The strings in infos point into the draft, so they
// hold only until the draft changes or card_info runs again. Saves take consecutive bits of used
// from bit 0, capped at 15. For example, saves of 2 and 3 blocks set bits 0 to 4 (used = 0x1F),
// leaving next = 5 and free_blocks = 10.
inline const ZivoCardInfo* card_info(void*, int32_t c) {
  Card& k = service().cards[c & 1];
  k.infos.clear();
  uint16_t used = 0;
  int next = 0;
  for (const Save& s : k.draft) {
    ZivoSaveInfo i;
    memset(&i, 0, sizeof i);
    i.file_name = s.file.c_str();
    i.title = s.title.c_str();
    i.region = "NTSC-U";
    i.game_id = s.file.c_str();
    i.raw_title = s.title.c_str();
    i.blocks = s.blocks;
    i.size = 8192ull * s.blocks;
    i.icon_frame_count = 1;
    for (int p = 0; p < 256; ++p) i.icons[0][p] = 0xFF3080F0u;
    // Blocks past the fifteenth are not counted, so free_blocks never goes below 0.
    for (uint32_t b = 0; b < s.blocks && next < 15; ++b) used |= (uint16_t)(1u << next++);
    k.infos.push_back(i);
  }
  memset(&k.info, 0, sizeof k.info);
  k.info.path = k.path.c_str();
  k.info.unavailable = k.unavailable.c_str();
  k.info.note = "";
  k.info.loaded = k.loaded;
  // Format and structure validity both follow loaded, so an unloaded slot reports neither.
  k.info.format_valid = k.loaded;
  k.info.structure_valid = k.loaded && k.structure_valid;
  k.info.writable = k.writable;
  k.info.dirty = k.dirty;
  k.info.free_blocks = 15 - next;
  k.info.used = used;
  k.info.revision = k.revision;
  k.info.save_count = k.infos.size();
  k.info.saves = k.infos.data();
  return &k.info;
}

// Writes the message, cut to capacity, into the caller's buffer and returns 0, the failure result;
// success paths return 1.
inline int32_t refuse(char* error, size_t capacity, const std::string& text) {
  snprintf(error, capacity, "%s", text.c_str());
  return 0;
}

// Every request is logged before it is checked, so refused requests also appear in the log.
inline int32_t submit(void*, const CardRequest* r, char* error, size_t capacity) {
  Service& s = service();
  s.log.push_back({*r, r->path ? r->path : ""});
  std::string path = r->path ? r->path : "";
  Card& k = s.cards[r->card & 1];
  auto changed = [&](Card& c) {
    c.dirty = true;
    ++c.revision;
  };
  switch (r->kind) {
    case kCardOpen:
      // Opening bumps the revision, so a request made against the card's earlier contents is
      // refused afterwards.
      if (path.empty() || !exists(path)) return refuse(error, capacity, "Card file not found: " + path);
      k.path = path;
      k.loaded = true;
      k.dirty = false;
      k.unavailable.clear();
      k.draft = read_card(path);
      ++k.revision;
      return 1;
    // Rereads from the slot's own path without checking that the file exists; a missing file
    // leaves an empty draft.
    case kCardRevert:
      k.draft = read_card(k.path);
      k.dirty = false;
      ++k.revision;
      return 1;
    // Only the source card's revision is checked. The save is appended to the target, whose
    // revision and dirty flag change while the source's stay as they are.
    case kCardCopy: {
      Card& to = s.cards[r->target & 1];
      if (r->revision != k.revision) return refuse(error, capacity, "The source card changed; select the save again");
      if (!to.loaded) return refuse(error, capacity, "No card in the other slot");
      if (r->value >= k.draft.size()) return refuse(error, capacity, "No such save");
      to.draft.push_back(k.draft[r->value]);
      changed(to);
      return 1;
    }
    // The index is checked before erase, so an index past the end is refused rather than erasing
    // out of range.
    case kCardRemove:
      if (r->revision != k.revision || r->value >= k.draft.size()) return refuse(error, capacity, "Stale removal");
      k.draft.erase(k.draft.begin() + (long)r->value);
      changed(k);
      return 1;
    // Only the file's first save is taken; a file with no save lines, or one that does not exist,
    // is refused.
    case kCardImport: {
      std::vector<Save> one = read_card(path);
      if (one.empty()) return refuse(error, capacity, "Not a single save: " + path);
      k.draft.push_back(one[0]);
      changed(k);
      return 1;
    }
    // Export writes the one save to the request's path and leaves the card's draft, dirty flag and
    // revision untouched.
    case kCardExport:
      if (r->revision != k.revision || r->value >= k.draft.size()) return refuse(error, capacity, "Stale export");
      write_card(path, {k.draft[r->value]});
      return 1;
    // The printed line lets a test read which slot was saved (shown 1-based) and where.
    case kCardSave:
      write_card(k.path, k.draft);
      k.dirty = false;
      ++k.revision;
      printf("[card] saved %d %s\n", r->card + 1, k.path.c_str());
      return 1;
    // Refuses an existing path; on success the slot's path switches to the new file.
    case kCardSaveAs:
      if (exists(path)) return refuse(error, capacity, "Save As never overwrites: " + path);
      write_card(path, k.draft);
      k.path = path;
      k.dirty = false;
      ++k.revision;
      printf("[card] saved %d %s\n", r->card + 1, path.c_str());
      return 1;
    // The backup folders are only stored here and handed back by backup_folder.
    case kCardBackupPrimary:
      s.primary = path;
      return 1;
    case kCardBackupSecondary:
      s.secondary = path;
      return 1;
  }
  // Reached for any kind the switch does not name.
  return refuse(error, capacity, "Unknown request");
}

// Any nonzero which gives the secondary folder.
inline const char* backup_folder(void*, int32_t which) {
  return which ? service().secondary.c_str() : service().primary.c_str();
}

// One static table shared by all callers; the leading 1 is its first field, ahead of the five
// functions.
inline const ZivoCardService* table() {
  static const ZivoCardService t{1, create, destroy, card_info, submit, backup_folder};
  return &t;
}

// The probe: a card file's saves light one block each from block 1.
inline int32_t probe(const char* path, void* result24) {
  // Returns 0 when the file is missing and leaves the result as it is. Otherwise it marks the
  // first n blocks used, where n is the number of saves capped at 15, whatever each save's block
  // count is.
  if (!exists(path)) return 0;
  ZivoCardProbeResult* r = static_cast<ZivoCardProbeResult*>(result24);
  r->usable = 1;
  size_t n = read_card(path).size();
  for (size_t i = 0; i < n && i < 15; ++i) r->block_used[i] = 1;
  return 1;
}

// Clears both slots, the log, the counters, the backup folders and the failure switch; the static
// instance otherwise lasts across tests.
inline void reset() {
  Service& s = service();
  s.cards[0] = Card{};
  s.cards[1] = Card{};
  s.log.clear();
  s.created = s.destroyed = 0;
  s.primary.clear();
  s.secondary.clear();
  s.fail_create = false;
}

}  // namespace fake_cards

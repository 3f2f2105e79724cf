// The card slots of the save page and the memory-card service behind the manager: requests, the
// launcher's copy of both cards, and the manager's opening and closing.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/cards.h"

#include <cstdio>
#include <cstring>

namespace {

// Process-wide manager state; zivo_card_service_close resets it to its defaults along with both
// snapshots.
ZivoCardManagerState g_state;
// One snapshot per card; zivo_card_snapshot maps any card number other than 1 to index 0.
ZivoCardSnapshot g_cards[2];
// g_service and g_handle are set together by zivo_card_manager_open and cleared together on close,
// and every service call checks both first.
const ZivoCardService* g_service = nullptr;
void* g_handle = nullptr;

bool slot_ok(int slot) { return slot == 0 || slot == 1; }

// The format takes at most 511 characters of the path, and snprintf cuts further to CAPACITY - 1;
// a null path becomes empty.
void copy_path(char* out, size_t capacity, const char* path) { snprintf(out, capacity, "%.511s", path ? path : ""); }

std::string text_or_empty(const char* t) { return t ? t : ""; }

// Strings from the service are copied into std::string members, and null pointers become empty
// strings.
void snapshot_from(ZivoCardSnapshot* s, const ZivoCardInfo* info) {
  s->path = text_or_empty(info->path);
  s->unavailable = text_or_empty(info->unavailable);
  s->notes.clear();
  // Only one note is kept, and an empty note adds none.
  if (info->note && *info->note) s->notes.push_back(info->note);
  s->loaded = info->loaded != 0;
  s->format_valid = info->format_valid != 0;
  s->structure_valid = info->structure_valid != 0;
  s->writable = info->writable != 0;
  // read_only is derived here and is always the inverse of writable.
  s->read_only = !s->writable;
  s->dirty = info->dirty != 0;
  s->free_blocks = info->free_blocks;
  // Bit n of used becomes used[n]: used 0x0005 sets used[0] and used[2], that is, blocks 1 and 3.
  for (int n = 0; n < 15; ++n) s->used[n] = (info->used >> n) & 1;
  s->revision = info->revision;
  s->saves.clear();
  // A null saves pointer gives an empty list, whatever save_count says.
  for (uint64_t i = 0; info->saves && i < info->save_count; ++i) {
    const ZivoSaveInfo& in = info->saves[i];
    ZivoSaveEntry e;
    e.file_name = text_or_empty(in.file_name);
    e.title = text_or_empty(in.title);
    e.region = text_or_empty(in.region);
    e.game_id = text_or_empty(in.game_id);
    e.raw_title = text_or_empty(in.raw_title);
    e.size = in.size;
    e.blocks = in.blocks;
    // At most three frames of 256 colour words are copied, even when icon_frame_count reports
    // more.
    for (uint32_t f = 0; f < in.icon_frame_count && f < 3; ++f) {
      std::array<uint32_t, 256> frame;
      memcpy(frame.data(), in.icons[f], sizeof in.icons[f]);
      e.icon_frames.push_back(frame);
    }
    s->saves.push_back(std::move(e));
  }
  // The selection from the previous snapshot survives only while it still indexes a save: selected
  // 4 becomes -1 once the list shrinks to 3 entries.
  if (s->selected < 0 || s->selected >= (int32_t)s->saves.size()) s->selected = -1;
}

}  // namespace

ZivoCardManagerState& zivo_card_state() { return g_state; }
ZivoCardSnapshot& zivo_card_snapshot(int card) { return g_cards[card == 1 ? 1 : 0]; }

// ---- Slots -------------------------------------------------------------------------------------

uint16_t zivo_card_block_mask(const ZivoModel* m, int slot) {
  if (!slot_ok(slot)) return 0;
  // A successful probe's mask always wins.
  if (m->card_probed[slot]) return m->card_block_mask[slot];
  // A newly created card, or a model whose probe hook failed, shows no used blocks instead of the
  // sample row.
  if (m->card_created[slot] || m->card_probe_hook) return 0;
  // When the profile's mask hook accepts the path, the mask already stored in the model is
  // returned.
  if (m->profile && m->profile->card_mask_hook && m->profile->card_mask_hook(m->settings.card_path[slot]))
    return m->card_block_mask[slot];
  // No probe at all: a sample row, so that the slot does not look like an empty card.
  return slot == 0 ? 0x25 : 0x09;
}

void zivo_card_slot_probe(ZivoModel* m, int slot) {
  if (!slot_ok(slot)) return;
  // Both flags are cleared first, so a skipped or failed probe leaves the slot unprobed; the old
  // mask stays stored but is not read while card_probed is 0.
  m->card_probed[slot] = 0;
  m->card_ok[slot] = 0;
  if (!m->card_probe_hook || !m->settings.card_path[slot][0]) return;
  ZivoCardProbeResult r;
  // The result is zero-filled, so any block the hook leaves untouched reads as unused.
  memset(&r, 0, sizeof r);
  if (!m->card_probe_hook(m->settings.card_path[slot], &r)) return;
  uint16_t mask = 0;
  // block_used[n] becomes bit n: blocks 1 and 4 used give mask 0x09.
  for (int n = 0; n < 15; ++n)
    if (r.block_used[n]) mask |= (uint16_t)(1u << n);
  m->card_block_mask[slot] = mask;
  m->card_probed[slot] = 1;
  m->card_ok[slot] = r.usable != 0;
}

void zivo_card_slot_set_path(ZivoModel* m, int slot, const char* path) {
  if (!slot_ok(slot)) return;
  copy_path(m->settings.card_path[slot], sizeof m->settings.card_path[slot], path);
  m->card_created[slot] = 0;
  zivo_card_slot_probe(m, slot);
}

void zivo_card_slot_create_new(ZivoModel* m, int slot, const char* path) {
  if (!slot_ok(slot) || !path || !*path) return;
  // The model stays unchanged when the file cannot be written, including when a file of that name
  // already exists.
  if (zivo_card_create_blank_file(path) != 0) return;
  copy_path(m->settings.card_path[slot], sizeof m->settings.card_path[slot], path);
  m->card_created[slot] = 0;
  zivo_card_slot_probe(m, slot);
  // This is set after the probe, so if the probe failed, zivo_card_block_mask shows the new card
  // as empty.
  m->card_created[slot] = 1;
}

void zivo_toggle_card_slot(ZivoModel* m, int slot) {
  if (!slot_ok(slot)) return;
  m->settings.card_enabled[slot] = m->settings.card_enabled[slot] ? 0 : 1;
}

std::string zivo_card_slot_name(const ZivoModel* m, int slot) {
  if (!slot_ok(slot)) return "";
  const char* p = m->settings.card_path[slot];
  const char* last = p;
  // Both '/' and '\' count as separators; a path ending in one yields the "Memory Card N"
  // fallback.
  for (const char* c = p; *c; ++c)
    if (*c == '/' || *c == '\\') last = c + 1;
  std::string name = last;
  if (name.empty()) {
    char text[64];
    snprintf(text, sizeof text, "%s %d", "Memory Card", slot + 1);
    name = text;
  }
  if (name.size() > 39) name.resize(39);
  return name;
}

// ---- Service -----------------------------------------------------------------------------------

bool zivo_card_request(int32_t kind, int32_t card, uint64_t value, int32_t target, const std::string& path,
                       int32_t flag, int64_t revision, std::string* error) {
  if (!g_handle || !g_service || !g_service->submit) {
    if (error) *error = "No card service";
    return false;
  }
  CardRequest r;
  memset(&r, 0, sizeof r);
  r.kind = kind;
  r.card = card;
  r.target = target;
  r.flag = flag;
  r.value = value;
  // -1 takes the snapshot's current revision, which is the card state the launcher last saw.
  r.revision = revision == -1 ? zivo_card_snapshot(card).revision : (uint64_t)revision;
  // The pointer refers into the caller's string and stays valid only for the duration of this
  // call.
  r.path = path.c_str();
  char text[1024];
  memset(text, 0, sizeof text);
  // The service writes its failure text into the buffer; the last byte is forced to NUL so
  // unterminated text stays bounded.
  if (!g_service->submit(g_handle, &r, text, sizeof text)) {
    text[sizeof text - 1] = 0;
    if (error) *error = text;
    return false;
  }
  // After a success both cards are read again, not only the one named.
  zivo_card_snapshot_refresh();
  return true;
}

bool zivo_card_request_open(int card, const std::string& path) {
  std::string error;
  if (zivo_card_request(kCardOpen, card, 0, 0, path, 0, -1, &error)) {
    zivo_card_snapshot(card).selected = -1;
    return true;
  }
  g_state.card_status = error;
  ZivoCardSnapshot& s = zivo_card_snapshot(card);
  // Only a card that is not loaded takes the failure text and path, so the slot can show why; a
  // loaded card keeps its own state.
  if (!s.loaded) {
    s.unavailable = error;
    s.path = path;
  }
  return false;
}

void zivo_card_snapshot_refresh() {
  if (!g_handle || !g_service || !g_service->card_info) return;
  // A null info leaves that card's previous snapshot in place.
  for (int c = 0; c < 2; ++c)
    if (const ZivoCardInfo* info = g_service->card_info(g_handle, c)) snapshot_from(&g_cards[c], info);
}

void zivo_card_service_close() {
  // destroy runs only when the table has one, but the pointers are cleared either way.
  if (g_handle && g_service && g_service->destroy) g_service->destroy(g_handle);
  g_handle = nullptr;
  g_service = nullptr;
  g_cards[0] = ZivoCardSnapshot{};
  g_cards[1] = ZivoCardSnapshot{};
  g_state = ZivoCardManagerState{};
}

void zivo_card_set_backup_folder(int index, const char* path) {
  if (!path) return;
  std::string error;
  // Index 0 picks the primary folder and any other value the secondary; the request always names
  // card 0.
  if (!zivo_card_request(index ? kCardBackupSecondary : kCardBackupPrimary, 0, 0, 0, path, 0, -1, &error))
    g_state.card_status = error;
}

bool zivo_card_manager_open(ZivoModel* m) {
  g_state.card_status.clear();
  g_state.details_open = 0;
  g_state.quit_after_close = 0;
  // Any earlier service is destroyed and all snapshots and state are reset before the new service
  // is created.
  zivo_card_service_close();
  // A table that is missing, of another version, or without create returns false and sets no
  // status text.
  if (!m->cards || m->cards->version != 1 || !m->cards->create) return false;
  void* handle = m->cards->create();
  if (!handle) {
    g_state.card_status = "Cannot create card service";
    return false;
  }
  g_service = m->cards;
  g_handle = handle;
  // Both slots are opened even if one fails; each failure overwrites card_status, and the manager
  // still counts as open.
  for (int i = 0; i < 2; ++i) zivo_card_request_open(i, m->settings.card_path[i]);
  g_state.manager_open = 1;
  return true;
}

const char* zivo_card_backup_folder(int which) {
  if (!g_handle || !g_service || !g_service->backup_folder) return nullptr;
  return g_service->backup_folder(g_handle, which);
}

bool zivo_card_any_dirty() { return g_cards[0].dirty || g_cards[1].dirty; }

bool zivo_card_editable(int card) {
  const ZivoCardSnapshot& s = zivo_card_snapshot(card);
  // Needs loaded and structure_valid; format_valid and writable are not checked.
  return s.loaded && s.structure_valid;
}

bool zivo_card_has_selection(int card) {
  const ZivoCardSnapshot& s = zivo_card_snapshot(card);
  return s.selected >= 0 && s.selected < (int32_t)s.saves.size();
}

std::string zivo_card_folder(int card) {
  const std::string& p = zivo_card_snapshot(card).path;
  // The result is empty when the path holds neither separator.
  size_t at = p.find_last_of("/\\");
  return at == std::string::npos ? std::string() : p.substr(0, at);
}

#include "launcher/core/save_files.h"

#include "common/capped_read.h"

#include "host/play/kept_copies.h"
#include "host/play/saves.h"
#include "platform/fs.h"
#include "launcher/core/model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kTag[8] = {'K', 'R', 'V', 'P', 'A', 'S', 'S', 0};

bool is_file(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

uint8_t zivo_password_check(const uint8_t digits[12]) {
  uint8_t r = kZivoPasswordSeed;
  for (int i = 0; i < 12; ++i) {
    if (i > 0) r = (uint8_t)(r * kZivoPasswordFactor);
    r ^= digits[i];
  }
  return r;
}

void zivo_password_load(ZivoModel* m) {
  m->password_display[0] = 0;
  if (m->password_record_file && *m->password_record_file) {
    FILE* f = fopen_capped(m->password_record_file, kCapSaveState);
    if (!f) return;
    uint8_t rec[kZivoPasswordRecordSize];
    bool ok = (m->password_record_offset <= 0 || fseek(f, m->password_record_offset, SEEK_SET) == 0) &&
              fread(rec, 1, sizeof rec, f) == sizeof rec;
    fclose(f);
    if (!ok || memcmp(rec, kTag, 8) != 0 || rec[8] != 1) return;
    for (int i = 0; i < 12; ++i)
      if (rec[9 + i] < 1 || rec[9 + i] > 8) return;
    if (zivo_password_check(rec + 9) != rec[21]) return;
    const uint8_t* d = rec + 9;
    snprintf(m->password_display, sizeof m->password_display, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3],
             d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    return;
  }
  if (m->password_text_file && *m->password_text_file) {
    FILE* f = fopen_capped(m->password_text_file, kCapTextFile);
    if (!f) return;
    char line[128];
    if (fgets(line, sizeof line, f)) {
      size_t n = strlen(line);
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
      snprintf(m->password_display, sizeof m->password_display, "%s", line);
    }
    fclose(f);
  }
}

void zivo_password_store(ZivoModel* m, const char* text) {
  if (!text) text = "";
  if (!m->password_record_file || !*m->password_record_file) {
    if (!m->password_text_file || !*m->password_text_file) return;
    FILE* f = fopen(m->password_text_file, "w");
    if (!f) return;
    fprintf(f, "%s\n", text);
    fclose(f);
    zivo_password_load(m);
    return;
  }
  if (!*text) return;
  uint8_t rec[kZivoPasswordRecordSize];
  memcpy(rec, kTag, 8);
  rec[8] = 1;
  int n = 0;
  for (const char* s = text; *s; ++s) {
    if (*s == '\t' || *s == '\n' || *s == '\r' || *s == ' ' || *s == '-') continue;
    if (*s < '1' || *s > '8' || n == 12) return;
    rec[9 + n++] = (uint8_t)(*s - '0');
  }
  if (n < 12) return;
  rec[21] = zivo_password_check(rec + 9);
  long size = m->password_record_min_size > 0 ? m->password_record_min_size : 2048;
  long offset = m->password_record_offset > 0 ? m->password_record_offset : 0;
  long want = size > offset + (long)sizeof rec ? size : offset + (long)sizeof rec;
  FILE* f = fopen(m->password_record_file, "r+b");
  if (!f) f = fopen(m->password_record_file, "w+b");
  if (!f) return;
  bool ok = fseek(f, 0, SEEK_END) == 0;
  long have = ok ? ftell(f) : -1;
  static const uint8_t zeros[256] = {};
  while (ok && have >= 0 && have < want) {
    size_t piece = (size_t)(want - have < 256 ? want - have : 256);
    ok = fwrite(zeros, 1, piece, f) == piece;
    have += (long)piece;
  }
  ok = ok && fseek(f, offset, SEEK_SET) == 0 && fwrite(rec, 1, sizeof rec, f) == sizeof rec;
  if (fclose(f) != 0) ok = false;
  if (!ok) fprintf(stderr, "[launcher] could not write the password into %s\n", m->password_record_file);
  zivo_password_load(m);
}

// Opens TARGET for writing from its start; a link or a pipe planted at the name is refused, never
// written through or waited on.
static FILE* open_target(const char* target) {
  int fd = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE* out = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "wb") : nullptr;
  if (!out) close(fd);
  return out;
}

// Copies SOURCE into the open stream OUT, which it closes.
static bool copy_into(const char* source, FILE* out);

bool zivo_copy_file(const char* source, const char* target) {
  if (!source || !target) return false;
  FILE* out = nullptr;
  {
    FILE* probe = fopen_capped(source, kCapSaveState);
    if (!probe) return false;
    fclose(probe);
  }
  out = open_target(target);
  if (!out) return false;
  return copy_into(source, out);
}

static bool copy_into(const char* source, FILE* out) {
  FILE* in = fopen_capped(source, kCapSaveState);
  if (!in) {
    fclose(out);
    return false;
  }
  char block[8192];
  bool ok = true;
  for (;;) {
    size_t n = fread(block, 1, sizeof block, in);
    if (n > 0 && fwrite(block, 1, n, out) != n) {
      ok = false;
      break;
    }
    if (n < sizeof block) {
      // The end of the source, or a read error (a folder, a failing disc): only the end counts.
      if (ferror(in)) ok = false;
      break;
    }
  }
  fclose(in);
  if (fclose(out) != 0) ok = false;
  return ok;
}

std::string zivo_save_file(const ZivoModel* m, bool settle, std::string* autosave) {
  if (autosave) autosave->clear();
  if (!m->save_path || !*m->save_path) return "";
  if (m->game_save_files && m->game_selected && m->game_path[0]) {
    char battery[512], slot[512];
    if (m->game_save_files(m->game_path, settle ? 1 : 0, battery, sizeof battery, slot, sizeof slot)) {
      if (autosave) *autosave = slot;
      return battery;
    }
  }
  return m->save_path;
}

bool zivo_save_file_exists(const ZivoModel* m) {
  std::string save = zivo_save_file(m);
  if (save.empty()) return false;
  FILE* f = fopen_capped(save.c_str(), kCapAnySize);
  if (!f) return false;
  fclose(f);
  return true;
}

namespace {

// The battery size of the selected game: -1 when no game is selected, 0 when it keeps none, and 0
// too when the launcher cannot tell (no size hook).
int64_t selected_save_size(const ZivoModel* m) {
  if (!m->game_save_size) return 0;
  return m->game_selected ? m->game_save_size(m->game_path) : -1;
}

// Keeps the save's backup BAK under the kept folder before anything may replace it: NEXT (SIZE
// bytes) when they are about to, the next start's writes otherwise. Nothing is kept when NEXT
// holds its bytes or it is empty.
KeptCopy keep_backup(const std::string& bak, const uint8_t* next, size_t size, const char* when) {
  static const uint8_t kNothing = 0;
  KeptCopy copy = kept_copy_file(bak.c_str(), next ? next : &kNothing, next ? size : 0);
  kept_copy_report(copy, (bak + " " + when).c_str());
  return copy;
}

}  // namespace

bool zivo_sram_import(ZivoModel* m, const char* picked) {
  if (!m->save_path || !*m->save_path || !picked || !*picked) return false;
  // The selected game's own battery file (another image's save is never written over).
  const std::string save_file = zivo_save_file(m, true);
  const char* save = save_file.c_str();
  auto refuse = [&](const char* fmt, auto... args) {
    m->save_import_result = -1;
    snprintf(m->save_import_text, sizeof m->save_import_text, fmt, args...);
    fprintf(stderr, "[launcher] %s\n", m->save_import_text);
    return false;
  };
  if (!is_file(picked)) return refuse("%s is not a save file to import; the save was left as it is.", picked);
  // The picked file is read before anything beside the save changes: it may be the save's own
  // backup, which the steps below replace.
  std::vector<uint8_t> imported;
  {
    std::string reason;
    if (read_file_capped(picked, kCapSaveState, &imported, &reason) != CappedRead::kOk)
      return refuse("Could not read %s (%s); the save was left as it is.", picked, reason.c_str());
  }
  // The game reads exactly its battery's bytes: a file of another size is another game's save or
  // no save at all.
  int64_t whole_size = 0;  // the game's battery size, when known
  if (m->game_save_size) {
    int64_t want = selected_save_size(m);
    long long have = (long long)imported.size();
    if (want < 0)
      return refuse("Select a game file first: an imported save must match its battery save size.");
    if (want == 0) return refuse("This game keeps no battery save; %s was not imported.", picked);
    if (have != want)
      return refuse("%s holds %lld bytes; this game's battery save holds %lld. It was not imported.", picked, have,
                    (long long)want);
    whole_size = want;
  }
  // A fresh install has no saves folder until the first play: make it.
  std::string folder = save;
  size_t sep = folder.find_last_of("/\\");
  if (sep != std::string::npos && sep > 0) {
    folder.resize(sep);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return refuse("Could not make the folder %s (%s); the save was not imported.", folder.c_str(),
                          ec.message().c_str());
  }
  // Every file beside the save whose bytes a write may replace is kept under the kept folder
  // first, where no later import or write replaces it: the save itself, and its backup, which
  // the whole save replaces now and the next start's writes replace otherwise. A save of another
  // size than the game's (cut, longer, or empty as a write that never reached the disk leaves it)
  // is no save the game would load; it is never made the backup. The game loads the backup in
  // its place, so that is the save the import replaces. An empty file holds nothing to keep.
  std::string kept_at, bak_kept_at;
  const std::string bak = std::string(save) + ".bak";
  long long held = -1;
  bool torn = false;
  std::vector<uint8_t> bytes;
  if (is_file(save)) {
    std::string reason;
    if (read_file_capped(save, kCapSaveState, &bytes, &reason) != CappedRead::kOk)
      return refuse("Could not keep a copy of the save (%s); the save was left as it is.", reason.c_str());
    held = (long long)bytes.size();
    torn = bytes.empty() || (whole_size > 0 && held != whole_size);
    if (!bytes.empty()) {
      KeptCopy copy = kept_copy_bytes(save, bytes.data(), bytes.size());
      kept_copy_report(copy, (std::string(save) + " before the imported save replaces it").c_str());
      if (!copy.kept)
        return refuse("Could not keep a copy of the save (%s); the save was left as it is.", copy.error.c_str());
      kept_at = copy.path;
    }
  }
  const bool whole = held >= 0 && !torn;
  {
    KeptCopy copy = whole ? keep_backup(bak, bytes.data(), bytes.size(), "before the save it backs up is copied over it")
                          : keep_backup(bak, nullptr, 0, "before the imported save's next writes replace it");
    if (copy.failed())
      return refuse("Could not keep a copy of the save's backup %s (%s); the save was left as it is.", bak.c_str(),
                    copy.error.c_str());
    if (copy.kept) bak_kept_at = copy.path;
  }
  // Replaced in one step: a copy cut short never leaves half a backup.
  if (whole && !platform_write_file_atomic(bak.c_str(), bytes.data(), bytes.size())) {
    fprintf(stderr, "[launcher] could not keep a copy of the save as %s (%s); the save was left as it is\n",
            bak.c_str(), strerror(errno ? errno : EIO));
    return refuse("Could not keep a copy of the save as %s; the save was left as it is.", bak.c_str());
  }
  // The new save goes beside the old one first and replaces it whole, so a failed copy never
  // leaves half a save behind.
  // Under a new name of its own (never a file, link or pipe already there).
  std::string temp = std::string(save) + ".importXXXXXX";
  errno = 0;
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd >= 0) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as any new file, not the temporary's private mode
  }
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (fd >= 0 && !out) close(fd);
  bool written = out && (imported.empty() || fwrite(imported.data(), 1, imported.size(), out) == imported.size());
  if (written && (fflush(out) != 0 || fsync(fileno(out)) != 0)) written = false;  // on the disk before it replaces the save
  if (out && fclose(out) != 0) written = false;
  if (!written || rename(temp.c_str(), save) != 0) {
    int error_number = errno;
    if (fd >= 0) remove(temp.c_str());
    return refuse("Could not import %s over %s (%s); the save was left as it is.", picked, save,
                  error_number ? strerror(error_number) : "the copy failed");
  }
  m->save_import_result = 1;
  std::string said = std::string("Imported ") + picked + " as the battery save.";
  if (whole) {
    if (!kept_at.empty()) said += " The save it replaced is kept as " + kept_at;
    said += bak_kept_at.empty() ? "." : ", and the backup it replaced as " + bak_kept_at + ".";
  } else {
    if (held > 0)
      said += " The save it replaced held " + std::to_string(held) + " bytes, not this game's " +
              std::to_string(whole_size) + "; it is kept as " + kept_at + ".";
    else if (held == 0)
      said += " The empty file it replaced held nothing to keep.";
    if (!bak_kept_at.empty()) said += " Its backup " + bak + " is kept as " + bak_kept_at + ".";
  }
  snprintf(m->save_import_text, sizeof m->save_import_text, "%s", said.c_str());
  fprintf(stderr, "[launcher] %s\n", m->save_import_text);
  return true;
}

bool zivo_sram_clear(ZivoModel* m) {
  std::string autosave;
  const std::string save_file = zivo_save_file(m, true, &autosave);
  const char* save = save_file.c_str();
  if (!is_file(save)) return false;
  auto refuse = [&](const std::string& error) {
    m->save_import_result = -1;
    snprintf(m->save_import_text, sizeof m->save_import_text,
             "Could not keep a copy of the save (%s); the save was left as it is.", error.c_str());
    fprintf(stderr, "[launcher] %s\n", m->save_import_text);
    return false;
  };
  // The copy goes under the kept folder, which the game never loads from (its .bak it may load
  // after a cut-short write), so the cleared save stays cleared and no later clear replaces it.
  KeptCopy copy = kept_copy_file(save);
  kept_copy_report(copy, (save_file + " before Clear removes it").c_str());
  if (!copy.kept) return refuse(copy.error);
  // The backup is kept the same way: in the place of a save of another size than the game's it is
  // the save the game loads, and whatever it holds the next start's second write replaces it.
  const std::string bak = save_file + ".bak";
  KeptCopy bak_copy = keep_backup(bak, nullptr, 0, "before the next start's writes replace it");
  if (bak_copy.failed()) return refuse(bak_copy.error);
  // What the game would load by itself in the cleared save's place is set aside too, kept the same
  // way: the image's autosave (resumed at the next start, its battery RAM would bring the save
  // back) and the temporaries of cut-short writes (one newer than the backup makes the next start
  // load the backup). Nothing is removed before every copy is made.
  std::vector<std::string> aside = save_write_leftovers(save, true);
  if (!autosave.empty() && is_file(autosave.c_str())) aside.insert(aside.begin(), autosave);
  std::string autosave_kept;
  for (const std::string& file : aside) {
    KeptCopy c = kept_copy_file(file.c_str());
    kept_copy_report(c, (file + " set aside by Clear, so that it does not bring the save back").c_str());
    if (!c.kept && !c.absent) return refuse(c.error);
    if (file == autosave) autosave_kept = c.path;
  }
  for (const std::string& file : aside)
    if (remove(file.c_str()) != 0 && errno != ENOENT)
      fprintf(stderr, "[launcher] could not remove %s (%s)\n", file.c_str(), strerror(errno));
  if (remove(save) != 0) {
    fprintf(stderr, "[launcher] could not remove %s (%s)\n", save, strerror(errno));
    return false;
  }
  m->save_import_result = 1;
  // A save of another size than the game's was never loaded: the copy of the whole backup the game
  // loaded in its place is the one named first.
  const int64_t whole_size = selected_save_size(m);
  auto size_of = [](const std::string& path) -> int64_t {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int64_t)st.st_size : -1;
  };
  const int64_t cleared_size = size_of(copy.path);
  std::string said;
  if (whole_size > 0 && cleared_size != whole_size && bak_copy.kept && size_of(bak_copy.path) == whole_size)
    said = "Cleared the battery save. It held " + std::to_string(cleared_size) + " bytes, not this game's " +
           std::to_string(whole_size) + ", so the game loaded its backup: that is kept as " + bak_copy.path +
           ", and the cleared file as " + copy.path + ".";
  else
    said = "Cleared the battery save. A copy is kept as " + copy.path +
           (bak_copy.kept ? ", and its backup as " + bak_copy.path + "." : ".");
  if (!autosave_kept.empty()) said += " The autosave is set aside as " + autosave_kept + ".";
  snprintf(m->save_import_text, sizeof m->save_import_text, "%s", said.c_str());
  fprintf(stderr, "[launcher] %s\n", m->save_import_text);
  return true;
}

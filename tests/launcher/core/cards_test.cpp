// Memory cards without a window: the blank image New writes, the slots' probes and block rows, the
// requests the manager sends its card service, and the pending action and confirmations that
// stand between a click and a written card.
#include "launcher/core/model.h"
#include "launcher/core/profiles.h"
#include "launcher/services/cards.h"
#include "launcher/support/fake_card_service.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The blank card, field by field, from the raw frame layout of a formatted card.
TEST(BlankCard, WritesTheFormattedImageOnlyWhereNoFileExists) {
  std::string dir = test_temp_dir("blank_card");
  std::string path = dir + "/new.mcd";
  std::filesystem::remove(path);
  ASSERT_EQ(zivo_card_create_blank_file(path.c_str()), 0);
  std::vector<uint8_t> b = read_all(path);
  ASSERT_EQ(b.size(), 131072u);
  EXPECT_EQ(b[0], 'M');
  EXPECT_EQ(b[1], 'C');
  EXPECT_EQ(b[127], 0x0E);  // 'M' ^ 'C'
  for (int i = 2; i < 127; ++i) ASSERT_EQ(b[i], 0) << i;
  for (int f = 1; f <= 15; ++f) {
    const uint8_t* e = &b[128 * f];
    EXPECT_EQ(e[0], 0xA0) << f;
    EXPECT_EQ(e[8], 0xFF) << f;
    EXPECT_EQ(e[9], 0xFF) << f;
    EXPECT_EQ(e[127], 0xA0) << f;  // 0xA0 ^ 0xFF ^ 0xFF
    for (int i : {1, 7, 10, 126}) EXPECT_EQ(e[i], 0) << f << ":" << i;
  }
  for (int f = 16; f <= 35; ++f) {
    const uint8_t* e = &b[128 * f];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i], 0xFF) << f;
    EXPECT_EQ(e[8], 0xFF);
    EXPECT_EQ(e[9], 0xFF);
    EXPECT_EQ(e[127], 0x00) << f;  // four and two 0xFF bytes cancel out
  }
  for (int i = 4608; i < 8064; ++i) ASSERT_EQ(b[i], 0) << i;
  for (int i = 0; i < 128; ++i) ASSERT_EQ(b[8064 + i], b[i]) << i;
  for (size_t i = 8192; i < b.size(); ++i) ASSERT_EQ(b[i], 0xFF) << i;

  // Over an existing file: refused, and the file keeps its bytes.
  std::string other = dir + "/mine.mcd";
  std::ofstream(other) << "my saves";
  EXPECT_EQ(zivo_card_create_blank_file(other.c_str()), -1);
  EXPECT_EQ(read_all(other).size(), 8u);
  EXPECT_EQ(zivo_card_create_blank_file(""), -1);
  EXPECT_EQ(zivo_card_create_blank_file(nullptr), -1);
  // A folder that does not exist: nothing is left behind.
  EXPECT_EQ(zivo_card_create_blank_file((dir + "/missing/x.mcd").c_str()), -1);
}

// A write that fails half-way (here: a file-size limit below a card's size) leaves no half card
// behind to block the next New under that name.
TEST(BlankCard, AFailedWriteRemovesTheFileItCreated) {
  std::string path = test_temp_dir("blank_card_limit") + "/half.mcd";
  std::filesystem::remove(path);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = zivo_card_create_blank_file(path.c_str());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, was);
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(zivo_card_create_blank_file(path.c_str()), 0);
}

struct Slots : ::testing::Test {
  void SetUp() override {
    dir = test_temp_dir("card_slots");
    d.console_name = "PLAYSTATION";
    d.cache_path_fixed = 1;
    s = std::make_unique<ZivoHostSettings>();
  }
  std::unique_ptr<ZivoModel> build() {
    auto m = std::make_unique<ZivoModel>();
    zivo_model_init(m.get(), s.get(), &d, nullptr);
    return m;
  }
  std::string dir;
  ZivoDescriptor d{};
  std::unique_ptr<ZivoHostSettings> s;
};

TEST_F(Slots, BlockRowsFromTheProbeOrThePlaceholder) {
  // No probe, nothing created: the placeholder rows (3 and 2 used blocks).
  auto m = build();
  EXPECT_EQ(zivo_card_block_mask(m.get(), 0), 0x25);
  EXPECT_EQ(zivo_card_block_mask(m.get(), 1), 0x09);
  EXPECT_EQ(zivo_card_block_mask(m.get(), 2), 0);
  // New without a probe: an empty row, not the placeholder.
  std::string fresh = dir + "/fresh.mcd";
  std::filesystem::remove(fresh);
  zivo_card_slot_create_new(m.get(), 1, fresh.c_str());
  EXPECT_STREQ(m->settings.card_path[1], fresh.c_str());
  EXPECT_EQ(zivo_card_block_mask(m.get(), 1), 0);
  // New over the same name again: the slot keeps its path, the file its bytes.
  std::string before = dir + "/before.mcd";
  zivo_card_slot_set_path(m.get(), 1, before.c_str());
  zivo_card_slot_create_new(m.get(), 1, fresh.c_str());
  EXPECT_STREQ(m->settings.card_path[1], before.c_str());

  // A probe answering bytes 8 and 22: blocks 1 and 15.
  static int32_t calls;
  calls = 0;
  d.card_probe_hook = [](const char*, void* r) -> int32_t {
    ++calls;
    uint8_t* b = static_cast<uint8_t*>(r);
    for (int i = 0; i < 24; ++i)
      if (b[i]) return 0;  // the record must arrive zero-filled
    b[0] = 1;
    b[8] = 1;
    b[22] = 7;
    b[23] = 1;  // not read
    return 1;
  };
  snprintf(s->card_path[0], sizeof s->card_path[0], "%s/a.mcd", dir.c_str());
  m = build();
  EXPECT_EQ(calls, 1);  // slot 1 has no path: not probed
  EXPECT_EQ(zivo_card_block_mask(m.get(), 0), 0x4001);
  EXPECT_TRUE(m->card_ok[0]);
  // A probe answering 0 leaves the slot unprobed: 0 used blocks with a probe hook present.
  d.card_probe_hook = [](const char*, void*) -> int32_t { return 0; };
  m = build();
  EXPECT_FALSE(m->card_probed[0]);
  EXPECT_EQ(zivo_card_block_mask(m.get(), 0), 0);

  zivo_toggle_card_slot(m.get(), 0);
  EXPECT_EQ(m->settings.card_enabled[0], 1);
  zivo_toggle_card_slot(m.get(), 0);
  EXPECT_EQ(m->settings.card_enabled[0], 0);
}

TEST_F(Slots, CardNames) {
  auto m = build();
  struct Case {
    int slot;
    const char* path;
    const char* name;
  } const cases[] = {{0, "", "Memory Card 1"},
                     {1, "C:\\cards\\", "Memory Card 2"},
                     {0, "/home/me/card_a.mcd", "card_a.mcd"},
                     {0, "C:\\cards\\card_b.mcr", "card_b.mcr"},
                     {0, "/x/abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG.mcd", "abcdefghijklmnopqrstuvwxyz0123456789ABC"}};
  for (const Case& c : cases) {
    zivo_card_slot_set_path(m.get(), c.slot, c.path);
    EXPECT_EQ(zivo_card_slot_name(m.get(), c.slot), c.name) << c.path;
  }
}

// The manager's service: requests and their fields, snapshots, failures and the pending action.
struct Manager : ::testing::Test {
  void SetUp() override {
    fake_cards::reset();
    zivo_card_service_close();
    dir = test_temp_dir("card_manager");
    a = dir + "/a.mcd";
    b = dir + "/b.mcd";
    fake_cards::write_card(a, {{"RALLY", "BASLUS-001", 1}, {"PUZZLE", "BASLUS-002", 2}});
    fake_cards::write_card(b, {});
    d.console_name = "PLAYSTATION";
    d.cache_path_fixed = 1;
    d.cards = fake_cards::table();
    s = std::make_unique<ZivoHostSettings>();
    snprintf(s->card_path[0], sizeof s->card_path[0], "%s", a.c_str());
    snprintf(s->card_path[1], sizeof s->card_path[1], "%s", b.c_str());
    m = std::make_unique<ZivoModel>();
    zivo_model_init(m.get(), s.get(), &d, nullptr);
    // The file dialog answers what the test puts here ("" cancels).
    answer.clear();
    zivo_card_set_dialog(
        [this](int32_t kind, const std::string& start, std::string* chosen) {
          dialogs.push_back({kind, start});
          if (answer.empty()) return 0;
          *chosen = answer;
          return 1;
        },
        [this]() { return dialog_code; });
  }
  void TearDown() override {
    zivo_card_service_close();
    zivo_card_set_dialog(nullptr, nullptr);
  }
  fake_cards::Service& svc() { return fake_cards::service(); }
  std::string dir, a, b, answer;
  int dialog_code = 0;
  std::vector<std::pair<int, std::string>> dialogs;
  ZivoDescriptor d{};
  std::unique_ptr<ZivoHostSettings> s;
  std::unique_ptr<ZivoModel> m;
};

TEST_F(Manager, RequestsCarryTheirFieldsAndTheSnapshotFollows) {
  std::string error;
  EXPECT_FALSE(zivo_card_request(kCardSave, 0, 0, 0, "", 1, -1, &error));
  EXPECT_EQ(error, "No card service");
  ASSERT_TRUE(zivo_card_manager_open(m.get()));
  EXPECT_EQ(svc().created, 1);
  ASSERT_EQ(svc().log.size(), 2u);
  EXPECT_EQ(svc().log[0].r.kind, kCardOpen);
  EXPECT_EQ(svc().log[0].path, a);
  EXPECT_EQ(svc().log[1].r.card, 1);
  ZivoCardSnapshot& c0 = zivo_card_snapshot(0);
  ASSERT_EQ(c0.saves.size(), 2u);
  EXPECT_EQ(c0.saves[1].title, "PUZZLE");
  EXPECT_EQ(c0.free_blocks, 12);
  EXPECT_EQ(c0.used[2], 1);
  EXPECT_EQ(c0.used[3], 0);
  EXPECT_EQ(c0.saves[0].icon_frames.size(), 1u);

  // Revision -1 stands for the snapshot's revision at the time of the call.
  uint64_t rev = c0.revision;
  ASSERT_TRUE(zivo_card_request(kCardCopy, 0, 1, 1, "", 0, -1, &error)) << error;
  const CardRequest& copy = svc().log.back().r;
  EXPECT_EQ(copy.revision, rev);
  EXPECT_EQ(copy.value, 1u);
  EXPECT_EQ(copy.target, 1);
  EXPECT_EQ(copy.flag, 0);
  EXPECT_TRUE(zivo_card_snapshot(1).dirty);
  ASSERT_EQ(zivo_card_snapshot(1).saves.size(), 1u);

  // A refused request: the service's text, the snapshot unchanged.
  uint64_t rev1 = zivo_card_snapshot(1).revision;
  EXPECT_FALSE(zivo_card_request(kCardCopy, 0, 0, 1, "", 0, (int64_t)rev - 1, &error));
  EXPECT_EQ(error, "The source card changed; select the save again");
  EXPECT_EQ(zivo_card_snapshot(1).revision, rev1);

  // Fields per kind through the manager's own actions.
  zivo_card_snapshot(0).selected = 0;
  answer = dir + "/out.mcs";
  zivo_card_export_selected(0);
  zivo_card_dialog_pump();
  EXPECT_EQ(dialogs.back().first, kCardDialogExport);
  EXPECT_EQ(dialogs.back().second, dir + "/BASLUS-001.mcs");
  EXPECT_EQ(svc().log.back().r.kind, kCardExport);
  EXPECT_EQ(svc().log.back().path, dir + "/out.mcs");
  EXPECT_EQ(zivo_card_state().card_status, "MCS exported. No card changed and no backup created.");
  answer = dir + "/out.mcs";
  zivo_card_import(1);
  zivo_card_dialog_pump();
  EXPECT_EQ(dialogs.back().first, kCardDialogImport);
  EXPECT_EQ(dialogs.back().second, dir + "/");  // the card's folder, with no file name
  EXPECT_EQ(svc().log.back().r.kind, kCardImport);
  EXPECT_EQ(svc().log.back().r.card, 1);
  EXPECT_EQ(zivo_card_snapshot(1).saves.size(), 2u);
  EXPECT_EQ(zivo_card_state().card_status, "Save imported into the draft. Use Save Card to write changes.");

  zivo_card_set_backup_folder(1, "/backups/two");
  EXPECT_EQ(svc().log.back().r.kind, kCardBackupSecondary);
  EXPECT_EQ(svc().log.back().r.card, 0);
  EXPECT_STREQ(zivo_card_backup_folder(1), "/backups/two");
  size_t n = svc().log.size();
  zivo_card_set_backup_folder(0, nullptr);  // a cancelled folder request
  EXPECT_EQ(svc().log.size(), n);

  // Refresh after the last save went: a selection past the end becomes -1.
  zivo_card_snapshot(1).selected = 1;
  ASSERT_TRUE(zivo_card_request(kCardRevert, 1, 0, 0, "", 1, -1, &error));
  EXPECT_EQ(svc().log.back().r.flag, 1);
  EXPECT_EQ(zivo_card_snapshot(1).selected, -1);

  // Opening twice: the first service goes before the second comes.
  ASSERT_TRUE(zivo_card_manager_open(m.get()));
  EXPECT_EQ(svc().destroyed, 1);
  EXPECT_EQ(svc().created, 2);
}

TEST_F(Manager, FailuresLandOnTheStatusLineAndThePane) {
  svc().fail_create = true;
  EXPECT_FALSE(zivo_card_manager_open(m.get()));
  EXPECT_EQ(zivo_card_state().card_status, "Cannot create card service");
  EXPECT_FALSE(zivo_card_state().manager_open);
  svc().fail_create = false;

  snprintf(m->settings.card_path[1], sizeof m->settings.card_path[1], "%s/gone.mcd", dir.c_str());
  ASSERT_TRUE(zivo_card_manager_open(m.get()));
  std::string why = "Card file not found: " + dir + "/gone.mcd";
  EXPECT_EQ(zivo_card_state().card_status, why);
  EXPECT_EQ(zivo_card_snapshot(1).unavailable, why);
  EXPECT_EQ(zivo_card_snapshot(1).path, dir + "/gone.mcd");
  EXPECT_FALSE(zivo_card_editable(1));

  // A dialog that fails: its code on the status line, nothing requested.
  size_t n = svc().log.size();
  dialog_code = 12;
  zivo_card_import(0);
  zivo_card_dialog_pump();
  EXPECT_EQ(zivo_card_state().card_status, "The file dialog failed (code 12). No card was changed.");
  EXPECT_EQ(svc().log.size(), n);
  // Cancelled: no message, nothing requested.
  dialog_code = 0;
  zivo_card_state().card_status.clear();
  zivo_card_import(0);
  zivo_card_dialog_pump();
  EXPECT_EQ(zivo_card_state().card_status, "");
  EXPECT_EQ(svc().log.size(), n);
  // One dialog at a time.
  EXPECT_TRUE(zivo_card_queue_dialog(kCardDialogOpen, "", nullptr));
  EXPECT_FALSE(zivo_card_queue_dialog(kCardDialogOpen, "", nullptr));
  EXPECT_EQ(zivo_card_state().card_status, "A file selection is already pending");
  zivo_card_dialog_pump();
  EXPECT_FALSE(zivo_card_state().dialog.queued);
}

TEST_F(Manager, ConfirmationsCheckTheRevisionTheyWereOpenedAgainst) {
  ASSERT_TRUE(zivo_card_manager_open(m.get()));
  std::string error;
  ASSERT_TRUE(zivo_card_request(kCardCopy, 0, 0, 1, "", 0, -1, &error));
  // Save: the draft changes after the confirmation opened (a drop landed) -> nothing is written.
  zivo_card_save_requested(1, false);
  EXPECT_TRUE(zivo_card_state().save.requested);
  ASSERT_TRUE(zivo_card_request(kCardCopy, 0, 1, 1, "", 0, -1, &error));
  size_t n = svc().log.size();
  zivo_card_save_confirmed();
  EXPECT_EQ(svc().log.size(), n);
  EXPECT_EQ(zivo_card_state().card_status, "Draft changed after confirmation was opened; review and save again.");
  EXPECT_FALSE(zivo_card_state().save.requested);
  zivo_card_save_requested(1, false);
  zivo_card_save_confirmed();
  EXPECT_EQ(svc().log.back().r.kind, kCardSave);
  EXPECT_EQ(zivo_card_state().card_status, "Memory Card 2 saved. Backups verified.");
  EXPECT_EQ(fake_cards::read_card(b).size(), 2u);

  // Save As: the chosen file; an existing one is refused by the service, the draft stays.
  answer = a;
  zivo_card_save_requested(1, true);
  zivo_card_dialog_pump();
  EXPECT_EQ(dialogs.back().first, kCardDialogSaveAs);
  EXPECT_EQ(zivo_card_state().save.target, a);
  zivo_card_save_confirmed();
  EXPECT_EQ(svc().log.back().r.kind, kCardSaveAs);
  EXPECT_EQ(svc().log.back().r.flag, 1);
  EXPECT_EQ(zivo_card_state().card_status, "Save As never overwrites: " + a);

  // Delete after the card was read again: the selection is stale.
  zivo_card_snapshot(0).selected = 1;
  zivo_card_confirm_delete(0);
  EXPECT_EQ(zivo_card_state().remove.title, "PUZZLE");
  zivo_card_manager_request_action(0, kPendingReread, a, nullptr);
  n = svc().log.size();
  zivo_card_delete_confirmed();
  EXPECT_EQ(svc().log.size(), n);
  EXPECT_EQ(zivo_card_state().card_status, "Save selection changed; select it again");
  zivo_card_snapshot(0).selected = 1;
  zivo_card_confirm_delete(0);
  zivo_card_delete_confirmed();
  EXPECT_EQ(svc().log.back().r.kind, kCardRemove);
  EXPECT_EQ(svc().log.back().r.value, 1u);
  EXPECT_EQ(svc().log.back().r.flag, 1);
  EXPECT_EQ(zivo_card_state().card_status, "Save removed from the draft. Use Save Card to write changes.");
}

// The pending-action machine: closing and quitting wait for both drafts, card 1 first.
TEST_F(Manager, PendingActionsWaitForUnsavedDrafts) {
  ASSERT_TRUE(zivo_card_manager_open(m.get()));
  std::string error;
  ASSERT_TRUE(zivo_card_request(kCardCopy, 0, 0, 1, "", 0, -1, &error));
  ASSERT_TRUE(zivo_card_request(kCardCopy, 1, 0, 0, "", 0, -1, &error));
  ASSERT_TRUE(zivo_card_snapshot(0).dirty && zivo_card_snapshot(1).dirty);
  auto& st = zivo_card_state();

  zivo_card_manager_request_close(false);
  EXPECT_EQ(st.pending.kind, kPendingClose);
  EXPECT_EQ(st.pending.card, 0);
  EXPECT_TRUE(st.manager_open);
  zivo_card_discard_draft();
  EXPECT_EQ(svc().log.back().r.kind, kCardRevert);
  EXPECT_EQ(st.pending.card, 1);
  EXPECT_TRUE(st.manager_open);
  zivo_card_discard_draft();
  EXPECT_EQ(st.pending.kind, kPendingNone);
  EXPECT_FALSE(st.manager_open);
  EXPECT_FALSE(st.quit_after_close);

  // Quit with one dirty draft: Keep Editing cancels it; Save and Continue ends it with the quit.
  ASSERT_TRUE(zivo_card_request(kCardCopy, 0, 0, 1, "", 0, -1, &error));
  zivo_card_manager_request_close(true);
  EXPECT_EQ(st.pending.kind, kPendingQuit);
  EXPECT_EQ(st.pending.card, 1);
  zivo_card_keep_editing();
  EXPECT_EQ(st.pending.kind, kPendingNone);
  EXPECT_FALSE(st.quit_after_close);
  EXPECT_TRUE(st.manager_open);
  zivo_card_manager_request_close(true);
  zivo_card_save_and_continue();
  EXPECT_TRUE(st.quit_after_close);
  EXPECT_FALSE(st.manager_open);

  // Open another card over a dirty draft: held until the draft is resolved, then the follow-up runs.
  st.quit_after_close = 0;
  ASSERT_TRUE(zivo_card_request(kCardCopy, 0, 0, 1, "", 0, -1, &error));
  int followed = 0;
  zivo_card_manager_request_action(1, kPendingOpen, a, [&]() { ++followed; });
  EXPECT_EQ(st.pending.kind, kPendingOpen);
  EXPECT_EQ(followed, 0);
  zivo_card_discard_draft();
  EXPECT_EQ(followed, 1);
  EXPECT_EQ(zivo_card_snapshot(1).path, a);
  // A pending open whose card fails ends there, its failure on the status line.
  zivo_card_manager_request_action(1, kPendingOpen, dir + "/none.mcd", [&]() { ++followed; });
  EXPECT_EQ(st.pending.kind, kPendingNone);
  EXPECT_EQ(followed, 1);
  EXPECT_EQ(st.card_status, "Card file not found: " + dir + "/none.mcd");

  // Copy to a slot with no card: the Open Card dialog first, the copy once that card opened.
  zivo_card_service_close();
  fake_cards::reset();
  fake_cards::write_card(b, {});
  snprintf(m->settings.card_path[1], sizeof m->settings.card_path[1], "%s/none.mcd", dir.c_str());
  ASSERT_TRUE(zivo_card_manager_open(m.get()));
  ASSERT_FALSE(zivo_card_snapshot(1).loaded);
  zivo_card_snapshot(0).selected = 0;
  answer = "";
  zivo_card_copy_selected(0);
  zivo_card_dialog_pump();  // cancelled: nothing copied
  EXPECT_EQ(dialogs.back().first, kCardDialogOpen);
  EXPECT_FALSE(zivo_card_snapshot(1).loaded);
  answer = b;
  zivo_card_copy_selected(0);
  zivo_card_dialog_pump();
  EXPECT_TRUE(zivo_card_snapshot(1).loaded);
  ASSERT_EQ(zivo_card_snapshot(1).saves.size(), 1u);
  EXPECT_EQ(zivo_card_snapshot(1).saves[0].title, "RALLY");
  EXPECT_EQ(st.card_status, "Save copied to the other card draft. Use Save Card to write it.");

  zivo_card_service_close();
  EXPECT_EQ(zivo_card_snapshot(0).selected, -1);
  EXPECT_TRUE(zivo_card_snapshot(0).path.empty());
  EXPECT_EQ(st.pending.kind, kPendingNone);
}

}  // namespace

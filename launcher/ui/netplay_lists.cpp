// The netplay mode choice (screen 8), the sign-in (screen 9), the lobby list (screen 3) with its
// footer, and the pieces they share: "Your display", the region flag and the chat panel.
#include "launcher/ui/netplay_screens.h"

#include "host/config/text_helpers.h"
#include "launcher/core/model.h"
#include "launcher/core/netplay_helpers.h"
#include "launcher/core/netplay_ops.h"
#include "launcher/ui/emoji.h"
#include "launcher/ui/netplay_common.h"

#include <cstring>

using namespace netplay_ui;

namespace {

// Seconds of the UI's clock when a saved sign-in started to be checked (screen 8) and when the wait
// for the sign-in page began (screen 9); 0 while not running.
double g_checking_since;
double g_waiting_since;
// Set the first time zivo_netplay_draw_lobbies runs and not cleared anywhere in this file, so that
// function's one-time setup block (settings read, the two list switches, interface listing) runs
// once per process.
bool g_lobbies_seen;

// Hands out the service table only while zivo_netplay_on says netplay is on, so every null check
// on the result also covers netplay being off.
const ZivoNetplayService* table_of(const ZivoModel* m) { return zivo_netplay_on(m) ? m->netplay : nullptr; }

// Yields 0 when there is no table or no sign_in_state callback. This file treats 1 as a check or
// sign-in in progress, 2 as signed in and 3 as not signed in with an error that may be shown.
int sign_in_state(const ZivoNetplayService* t) { return t && t->sign_in_state ? t->sign_in_state(t->user) : 0; }

// Mode 2 is the online lobby list. Clearing lobby_list_pending makes zivo_netplay_draw_lobbies
// request a refresh on its next frame. That function looks for the "Connecting" prefix of this
// status to clear it or replace it with a failure message.
void go_online(ZivoModel* m) {
  m->netplay_mode = 2;
  m->lobby_list_pending = 0;
  text_copy(m->netplay_status, sizeof m->netplay_status, "Connecting to lobby server\xE2\x80\xA6");
  zivo_set_screen(m, 3);
}

double now() { return ImGui::GetTime(); }

}  // namespace

// A function-local static, so there is one instance, built on first call. Its server_chat member
// keeps the server chat panel's input and scroll memory between frames.
ZivoNetplayUi& zivo_netplay_ui() {
  static ZivoNetplayUi ui;
  return ui;
}

// With no profile, or a profile that is not disc based, hosting is allowed whenever netplay is on.
// zivo_netplay_draw_lobbies also uses this result to disable every Join button.
bool zivo_netplay_can_host(const ZivoModel* m) {
  if (!zivo_netplay_on(m)) return false;
  if (!m->profile || !m->profile->disc_based) return true;
  // A disc title hosts from a verified disc only (the disc check passed and named the disc).
  return m->game_selected && m->disc_verdict == 1;
}

// Yields -1 when there is no model or profile, or when the profile id is not "psx". Otherwise it
// yields 0 when settings.card_enabled[0] is off and 1 when it is on.
int zivo_netplay_card_state(const ZivoModel* m) {
  if (!m || !m->profile || strcmp(m->profile->id, "psx") != 0) return -1;
  if (!m->settings.card_enabled[0]) return 0;
  return 1;
}

// Drawn only when there is more than one display size to pick from. The preview indexes
// display_sizes with settings.netplay_display directly, so that setting has to stay below
// netplay_display_count.
void zivo_netplay_display_choice(ZivoModel* m) {
  const ZivoDescriptor* d = m->descriptor;
  if (m->netplay_display_count <= 1 || !d || !d->display_sizes) return;
  ImGui::SetNextItemWidth(200);
  const char* preview = d->display_sizes[m->settings.netplay_display];
  if (ImGui::BeginCombo(zivo_tr("Your display##netplay_view"), preview ? preview : "")) {
    for (int i = 0; i < m->netplay_display_count; ++i) {
      const char* name = d->display_sizes[i] ? d->display_sizes[i] : "";
      if (ImGui::Selectable(name, i == m->settings.netplay_display)) m->settings.netplay_display = i;
      // Each option is recorded under a "display:" prefix, but only on frames where the combo is
      // open.
      record_as("display:", name);
    }
    ImGui::EndCombo();
  }
  zivo_record_item("Your display");
  if (ImGui::IsItemHovered()) tooltip(zivo_tr("Only changes your view. Other players can use a different size."));
  ImGui::Spacing();
}

// An InvisibleButton provides the hit area and state. The card is then painted on the window draw
// list at the saved cursor position p. Online cards use the accent and highlight colours, and LAN
// cards use the info colour. A disabled card gets no hover outline and draws its text at half
// alpha.
bool zivo_netplay_mode_card(const ZivoTheme* t, const char* id, const char* title, const char* text, float width,
                            bool online, bool enabled) {
  ImGui::PushID(id);
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::BeginDisabled(!enabled);
  bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150));
  // Hover or press lights the card only when it is enabled, because a disabled card must not look
  // clickable.
  bool lit = enabled && (ImGui::IsItemHovered() || ImGui::IsItemActive());
  ImGui::EndDisabled();
  char label[96];
  // The recorded label is "card:" plus the id, for example "card:lan". Ids too long for 96 bytes
  // are cut off.
  snprintf(label, sizeof label, "card:%s", id);
  zivo_record_item(label);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 q(p.x + width, p.y + 150);
  ImVec4 fill = colour(t, lit ? kThemePanelRaised : kThemePanel);
  dl->AddRectFilled(p, q, ImGui::GetColorU32(fill), 10);
  ImVec4 accent = colour(t, online ? kThemeAccent : kThemeInfo);
  if (lit)
    dl->AddRect(p, q, ImGui::GetColorU32(accent), 10, 0, 2);
  else
    dl->AddRect(p, q, ImGui::GetColorU32(colour(t, kThemeBorder)), 10, 0, 1);
  float alpha = enabled ? 1.0f : 0.5f;
  ImVec4 title_colour = colour(t, online ? kThemeHighlight : kThemeInfo);
  title_colour.w *= alpha;
  dl->AddText(ImVec2(p.x + 20, p.y + 18), ImGui::GetColorU32(title_colour), zivo_tr(title));
  ImVec4 body = colour(t, kThemeText);
  body.w *= alpha;
  // The body text wraps at width - 48. For a 420-wide card that is 372 px, which leaves the 20 px
  // left margin and 28 px on the right.
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50), ImGui::GetColorU32(body), zivo_tr(text),
              nullptr, width - 48);
  // Draw-list text does not advance the layout cursor, so the cursor is placed by hand 164 px
  // below the top: 150 for the card plus a 14 px gap.
  ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 164));
  ImGui::PopID();
  return clicked && enabled;
}

// Accepts only two ASCII letters in either case, followed by either the end of the string or a
// space. Any other code draws nothing and skips the trailing SameLine. For example, "se" becomes
// 'S','E', while "USA" is rejected at code[2].
void zivo_region_flag(const ZivoTheme* t, const char* code) {
  if (!code) return;
  char a = code[0], b = a ? code[1] : 0;
  if (a >= 'a' && a <= 'z') a = (char)(a - 32);
  if (b >= 'a' && b <= 'z') b = (char)(b - 32);
  // The || chain stops at the first failing letter test, so code[2] is read only after both
  // code[0] and code[1] have been found to be letters.
  if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z' || (code[2] && code[2] != ' ')) return;
  // The emoji flag is used when a flag cell exists for the pair, or when emoji are available on a
  // backend other than "directwrite". Otherwise the code falls back to muted text such as "[SE]".
  if (zivo_flag_cell_present(a, b) || (zivo_emoji_available() && strcmp(zivo_emoji_backend_name(), "directwrite") != 0)) {
    // The two regional-indicator symbols U+1F1E6 + letter - 'A', 4 bytes of UTF-8 each.
    char text[16], glyphs[32];
    int n = 0;
    for (char c : {a, b}) {
      // Worked example for 'S': 18 is added to the base, giving U+1F1F8. The four bytes come out
      // as F0 9F 87 B8.
      uint32_t cp = 0x1F1E6u + (uint32_t)(c - 'A');
      text[n++] = (char)(0xF0 | (cp >> 18));
      text[n++] = (char)(0x80 | ((cp >> 12) & 0x3F));
      text[n++] = (char)(0x80 | ((cp >> 6) & 0x3F));
      text[n++] = (char)(0x80 | (cp & 0x3F));
    }
    // Two 4-byte sequences plus the terminator take 9 of the 16 bytes.
    text[n] = 0;
    zivo_text_to_glyphs(text, glyphs, sizeof glyphs);
    ImGui::TextUnformatted(glyphs);
    // The tooltip shows the uppercased letters, which spell the code even when the flag glyph is
    // hard to read.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", a, b);
  } else {
    char text[8];
    // Four characters plus the terminator fit in the 8-byte buffer.
    snprintf(text, sizeof text, "[%c%c]", a, b);
    muted(t, text);
  }
  // Keeps the name or text that follows on the flag's line, 6 px to the right.
  ImGui::SameLine(0, 6);
}

// Reads chat lines through the slots callbacks, passing the service's user pointer. The log is
// drawn in a child that fills the height left over after one input row. The log auto-scrolls when
// the newest sequence changes. The caller-owned mem keeps the last seen sequence, a refocus flag
// and the input text from frame to frame.
void zivo_netplay_chat_panel(ZivoModel* m, const ZivoTheme* t, const ZivoChatSlots& slots, const char* id,
                             const char* title, const char* empty_text, const char* hint, const char* failure,
                             ZivoChatMemory* mem) {
  const ZivoNetplayService* table = table_of(m);
  void* ud = table ? table->user : nullptr;
  ImGui::PushID(id);
  heading(t, zivo_tr(title));
  ImGui::Spacing();
  // The log height leaves room for the input row plus 10 px, with a floor of 80. For example, 400
  // px available with a 30 px frame gives 360.
  float h = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10;
  if (h < 80) h = 80;
  ImGui::BeginChild("##chat_log", ImVec2(0, h), true);
  int count = slots.count ? slots.count(ud) : 0;
  if (count <= 0) {
    ImGui::PushTextWrapPos(0);
    muted(t, zivo_tr(empty_text));
    ImGui::PopTextWrapPos();
  }
  // Starts from the remembered sequence, so a frame that reads no lines never triggers a scroll.
  int last_sequence = mem->newest;
  for (int i = 0; i < count; ++i) {
    ZivoChatLine line;
    memset(&line, 0, sizeof line);
    if (!slots.get || !slots.get(ud, i, &line)) continue;
    // Forces terminators on every text field, so a callback that fills an array to its end cannot
    // make later string calls run past it.
    line.text[sizeof line.text - 1] = line.author[sizeof line.author - 1] = 0;
    line.author_id[sizeof line.author_id - 1] = line.message_id[sizeof line.message_id - 1] = 0;
    // Taken before the system, own and ignored checks, so a line from an ignored author is hidden
    // but still counts toward the auto-scroll. The last line read decides. For example, if
    // mem->newest is 41 and the last line is 42, the log scrolls to the bottom and 42 is stored.
    last_sequence = line.sequence;
    char glyphs[600];
    zivo_text_to_glyphs(line.text, glyphs, sizeof glyphs);
    ImGui::PushID(i);
    if (line.system) {
      muted(t, glyphs);
      record_text(line.text);
    } else if (line.own || !zivo_moderation_is_ignored(line.author_id)) {
      char name[160];
      zivo_text_to_glyphs(line.author[0] ? line.author : "?", name, sizeof name);
      text_in(t, line.own ? kThemeHighlight : kThemeInfo, name);
      // Only other players' names get the player menu, together with the message id of that line.
      if (!line.own) zivo_netplay_player_menu(m, t, line.author_id, line.author, line.message_id);
      ImGui::SameLine(0, 6);
      ImGui::PushTextWrapPos(0);
      ImGui::TextUnformatted(glyphs);
      ImGui::PopTextWrapPos();
      char label[400];
      snprintf(label, sizeof label, "chat:%s: %s", line.author, line.text);
      zivo_record_item(label);
    }
    ImGui::PopID();
  }
  if (count > 0 && last_sequence != mem->newest) {
    ImGui::SetScrollHereY(1.0f);
    mem->newest = last_sequence;
  }
  ImGui::EndChild();
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80);
  // With EnterReturnsTrue, pressing Enter ends editing. This flag puts keyboard focus back in the
  // box on the next frame so typing can continue.
  if (mem->refocus) {
    ImGui::SetKeyboardFocusHere();
    mem->refocus = false;
  }
  bool enter = ImGui::InputTextWithHint("##chat_edit", zivo_tr(hint), mem->input, sizeof mem->input,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter |
                                            ImGuiInputTextFlags_CallbackAlways,
                                        zivo_emoji_edit_callback);
  zivo_record_item("chat_edit");
  if (enter) mem->refocus = true;
  ImGui::SameLine(0, 8);
  // The button is evaluated before the || so it is drawn every frame. With enter first, it would
  // vanish on the frame Enter is pressed.
  bool send = button(zivo_tr("Send"), ImVec2(72, 0), "Send") || enter;
  if (send) {
    // Leading spaces and tabs are removed by moving the rest of the string down, terminator
    // included. Trailing ones are then cut. A message that is only whitespace becomes empty and is
    // not sent.
    char* s = mem->input;
    while (*s == ' ' || *s == '\t') ++s;
    if (s != mem->input) memmove(mem->input, s, strlen(s) + 1);
    size_t n = strlen(mem->input);
    while (n > 0 && (mem->input[n - 1] == ' ' || mem->input[n - 1] == '\t')) mem->input[--n] = 0;
    if (n > 0) {
      char plain[1024];
      // The input is converted from glyph form back to plain text before sending. On failure,
      // either no send slot or a nonzero return, the status line shows the failure text and the
      // input is kept for a retry. On success the input is cleared.
      zivo_glyphs_to_text(mem->input, plain, sizeof plain);
      if (!slots.send || slots.send(ud, plain) != 0)
        text_copy(m->netplay_status, sizeof m->netplay_status, zivo_tr(failure));
      else
        mem->input[0] = 0;
    }
  }
  ImGui::PopID();
}

// Pumps the service every frame so the sign-in state shown here stays current. Two cards sit side
// by side. LAN goes straight to the lobby list. The online card is enabled only when
// connect_lobby_server exists and a saved sign-in check has not been running for less than 5
// seconds.
void zivo_netplay_draw_mode_choice(ZivoModel* m, const ZivoTheme* t) {
  const ZivoNetplayService* table = table_of(m);
  zivo_netplay_display_choice(m);
  if (table && table->pump) table->pump(table->user);
  ImGui::SetWindowFontScale(1.3f);
  heading(t, zivo_tr("NETPLAY"));
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760);
  ImGui::TextUnformatted(zivo_tr("How do you want to play? You can change this any time by coming back here."));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 18));
  float avail = ImGui::GetContentRegionAvail().x;
  // For example, 1000 px available gives two 420 px cards. 800 px available gives (800 - 30) / 2 =
  // 385 each. The second card starts 24 px after the first.
  float width = avail > 900 ? 420 : (avail - 30) / 2;
  ImVec2 top = ImGui::GetCursorScreenPos();
  if (zivo_netplay_mode_card(t, "lan", "LAN / Direct IP",
                             "Play with someone on your network, or connect straight to an address they give you. No "
                             "account, no lobby server.",
                             width, false, true)) {
    // Mode 1 is LAN / Direct IP. Unlike go_online, the status is cleared rather than set to
    // "Connecting", so no connection message follows.
    m->netplay_mode = 1;
    m->lobby_list_pending = 0;
    m->netplay_status[0] = 0;
    zivo_set_screen(m, 3);
  }
  // Online sign-in counts as available only when all three callbacks exist and sign_in_available
  // returns nonzero. When it is not available, state stays 0 and none of the sign-in lines below
  // are shown.
  bool available = table && table->sign_in_state && table->start_sign_in && table->sign_in_available &&
                   table->sign_in_available(table->user) != 0;
  int state = available ? sign_in_state(table) : 0;
  bool checking = available && state == 1;
  bool blocking = false;
  if (checking) {
    // The first frame in state 1 stamps the time. For the next 5 seconds the online card is
    // disabled and reads "Checking". After that it re-enables and the line below says "Still
    // checking". Leaving state 1 resets the stamp.
    if (g_checking_since == 0) g_checking_since = now();
    blocking = now() - g_checking_since <= 5.0;
  } else {
    g_checking_since = 0;
  }
  bool can_connect = table && table->connect_lobby_server;
  // Priority order: no lobby server callback, then an active check, then sign-in available, then
  // sign-in unavailable.
  const char* text = !can_connect ? "Online play is not available in this build."
                     : blocking   ? "Checking your saved sign-in\xE2\x80\xA6"
                     : available  ? "Find players on the lobby server. Sign in with Discord so your name is yours "
                                    "across sessions."
                                  : "Online play requires Discord sign-in. Sign-in is currently unavailable.";
  ImGui::SetCursorScreenPos(ImVec2(top.x + width + 24, top.y));
  if (zivo_netplay_mode_card(t, "online", "Online Netplay", text, width, true, can_connect && !blocking)) {
    // Queries the state again instead of using state, which is forced to 0 when sign-in is
    // unavailable. A signed-in user goes straight online, and anyone else goes to the sign-in
    // screen (9).
    if (sign_in_state(table) == 2)
      go_online(m);
    else
      zivo_set_screen(m, 9);
  }
  {
    char label[320];
    // The card text is part of the recorded label, so the recorded item changes whenever the text
    // does. Text beyond 320 bytes is cut off.
    snprintf(label, sizeof label, "online-card:%s", text);
    zivo_record_item(label);
  }
  // The status line sits 190 px below the card tops, 40 px below the 150 px cards.
  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 190));
  if (available && state == 2) {
    muted(t, zivo_tr("Signed in as"));
    ImGui::SameLine();
    const char* name = table->account_name ? table->account_name(table->user) : "";
    ImGui::TextUnformatted(name ? name : "");
    record_text(name ? name : "");
  } else if (checking) {
    const char* line = blocking ? "Checking your saved sign-in\xE2\x80\xA6"
                                : "Still checking your saved sign-in. Online play requires sign-in.";
    muted(t, zivo_tr(line));
    record_text(line);
  } else if (available && state == 3) {
    const char* why = table->sign_in_error ? table->sign_in_error(table->user) : nullptr;
    bool has = why && *why;
    char line[400];
    // The translated format takes a separator and the error. With an error this reads "Not signed
    // in", a dash, then the error. Without one, only "Not signed in" is shown.
    snprintf(line, sizeof line, zivo_tr("Not signed in%s%s"), has ? " \xE2\x80\x94 " : "", has ? why : "");
    wrapped_in(t, kThemeWarn, line, 760);
    record_text(line);
  }
}

// Once the state reaches 2, the screen resets its wait stamp and moves to the online lobby list on
// its own. Otherwise it shows either the waiting panel (state 1) or the sign-in button.
void zivo_netplay_draw_sign_in(ZivoModel* m, const ZivoTheme* t) {
  const ZivoNetplayService* table = table_of(m);
  if (table && table->pump) table->pump(table->user);
  int state = sign_in_state(table);
  if (state == 2) {
    g_waiting_since = 0;
    go_online(m);
    return;
  }
  ImGui::SetWindowFontScale(1.3f);
  heading(t, zivo_tr("SIGN IN"));
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640);
  ImGui::TextUnformatted(zivo_tr("Signing in with Discord gives you a name that is yours across sessions and devices, on "
                                 "this server and any other that uses it."));
  ImGui::PopTextWrapPos();
  wrapped_in(t, kThemeTextDim,
             zivo_tr("Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back and "
                     "pick those to play without signing in."),
             640);
  ImGui::Dummy(ImVec2(0, 16));
  // The result of start_sign_in is ignored here. A failure shows up later through state 3 and
  // sign_in_error.
  auto start = [&] {
    if (table && table->start_sign_in) table->start_sign_in(table->user);
  };
  if (state == 1) {
    // A retry button appears after 10 seconds in state 1. Pressing it restarts the stamp, which
    // hides the button for another 10 seconds.
    if (g_waiting_since == 0) g_waiting_since = now();
    heading(t, zivo_tr("Waiting for Discord\xE2\x80\xA6"));
    record_text("Waiting for Discord\xE2\x80\xA6");
    ImGui::TextUnformatted(
        zivo_tr("Finish signing in on the page that opened in your browser. This screen will move on by itself."));
    if (now() - g_waiting_since > 10.0) {
      const char* still = "Still waiting. If the browser never opened, or you closed the page, start again:";
      ImGui::TextUnformatted(zivo_tr(still));
      record_text(still);
      if (button(zivo_tr("Retry Discord Sign In"), ImVec2(240, 36), "Retry Discord Sign In")) {
        start();
        g_waiting_since = now();
      }
    }
  } else {
    // Leaving state 1 clears the stamp, so the next wait counts from its own start.
    g_waiting_since = 0;
    if (button(zivo_tr("Sign in with Discord"), ImVec2(240, 40), "Sign in with Discord")) start();
    if (state == 3) {
      const char* why = table && table->sign_in_error ? table->sign_in_error(table->user) : nullptr;
      if (why && *why) {
        wrapped_in(t, kThemeWarn, why, 640);
        record_text(why);
      }
    }
  }
  ImGui::Dummy(ImVec2(0, 20));
  if (button(zivo_tr("Back"), ImVec2(120, 34), "Back")) zivo_set_screen(m, 8);
}

// Draws nothing and returns false when there is no table or sign-in is unavailable. Returns true
// only in state 2. Failures to start sign-in are reported through m->player_name_error, which
// sign-out and a successful start clear.
bool zivo_netplay_sign_in_widget(ZivoModel* m, const ZivoTheme* t) {
  const ZivoNetplayService* table = table_of(m);
  if (!table || !table->sign_in_state || !table->sign_in_available || !table->sign_in_available(table->user))
    return false;
  int state = table->sign_in_state(table->user);
  if (state == 2) {
    muted(t, zivo_tr("Signed in as"));
    ImGui::SameLine();
    const char* name = table->account_name ? table->account_name(table->user) : nullptr;
    // An empty or missing account name falls back to the translated "Signed in".
    ImGui::TextUnformatted(name && *name ? name : zivo_tr("Signed in"));
    const char* handle = table->account_handle ? table->account_handle(table->user) : nullptr;
    if (handle && *handle) {
      ImGui::SameLine();
      ImGui::Text("@%s", handle);
    }
    if (button(zivo_tr("Sign out"), ImVec2(120, 0), "Sign out")) {
      if (table->sign_out) table->sign_out(table->user);
      m->player_name_error[0] = 0;
    }
  } else if (state == 1) {
    heading(t, zivo_tr("Waiting for Discord\xE2\x80\xA6"));
    wrapped_in(t, kThemeText, zivo_tr("Finish signing in on the page that opened in your browser, then come back here."), 360);
  } else {
    wrapped_in(t, kThemeText,
               zivo_tr("Sign in with Discord so your name is yours across sessions. Online play requires sign-in; LAN "
                       "does not."),
               360);
    if (button(zivo_tr("Sign in with Discord"), ImVec2(200, 0), "Sign in with Discord")) {
      // A missing start_sign_in counts as a failure (r = 1). The service's error text is used if
      // it has one, otherwise a generic message.
      int r = table->start_sign_in ? table->start_sign_in(table->user) : 1;
      if (r != 0) {
        const char* why = table->sign_in_error ? table->sign_in_error(table->user) : nullptr;
        text_copy(m->player_name_error, sizeof m->player_name_error,
                  why && *why ? why : zivo_tr("Could not start the sign-in."));
      } else {
        m->player_name_error[0] = 0;
      }
    }
    // In state 3 the stored sign-in error is also shown under the button, along with any start
    // failure text.
    if (state == 3) {
      const char* why = table->sign_in_error ? table->sign_in_error(table->user) : nullptr;
      if (why && *why) error_text(t, why);
    }
  }
  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  return state == 2;
}

// Calls online_player_count and get_online_player without null checks, so the caller must make
// sure both exist. zivo_netplay_draw_lobbies does this through its side condition.
void zivo_netplay_draw_players_online(ZivoModel* m, const ZivoTheme* t, const ZivoNetplayService* table) {
  int count = table->online_player_count(table->user);
  heading(t, zivo_tr("PLAYERS ONLINE"));
  ImGui::SameLine();
  char n[16];
  snprintf(n, sizeof n, "%d", count);
  muted(t, n);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Players on the lobby server for this game."));
  ImGui::Spacing();
  if (count <= 0) {
    muted(t, zivo_tr("Nobody else is online for this game."));
    return;
  }
  if (!ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg)) return;
  ImGui::TableSetupColumn(zivo_tr("Player"), ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn(zivo_tr("Where"), ImGuiTableColumnFlags_WidthFixed, 72);
  for (int i = 0; i < count; ++i) {
    ZivoOnlinePlayer p;
    memset(&p, 0, sizeof p);
    if (!table->get_online_player(table->user, i, &p)) continue;
    // Terminates each field at a fixed index, so those arrays must be at least one byte longer
    // than these indexes. region is cut to three characters before it reaches zivo_region_flag.
    p.name[63] = p.account_id[39] = p.lobby_name[63] = p.region[3] = 0;
    // Blocked remote players are dropped from the table. The local player is never dropped.
    // Ignored players stay listed and are marked "(ignored)".
    if (!p.local && zivo_moderation_is_blocked(p.account_id)) continue;
    ImGui::PushID(i);
    ImGui::TableNextRow(0, 26);
    ImGui::TableNextColumn();
    zivo_region_flag(t, p.region);
    char name[160];
    zivo_text_to_glyphs(p.name[0] ? p.name : "Player", name, sizeof name);
    char label[128];
    snprintf(label, sizeof label, "online:%s", p.name);
    if (p.local) {
      heading(t, name);
      zivo_record_item(label);
      ImGui::SameLine();
      muted(t, zivo_tr("(you)"));
    } else {
      ImGui::TextUnformatted(name);
      zivo_record_item(label);
      zivo_netplay_player_menu(m, t, p.account_id, p.name, nullptr);
      if (zivo_moderation_is_ignored(p.account_id)) {
        ImGui::SameLine();
        muted(t, zivo_tr("(ignored)"));
      }
    }
    ImGui::TableNextColumn();
    // The second column shows "Hosting" or "In lobby", with the lobby name as a tooltip, or else
    // "Browsing".
    if (p.in_lobby) {
      text_in(t, p.hosting ? kThemeOk : kThemeInfo, zivo_tr(p.hosting ? "Hosting" : "In lobby"));
      if (ImGui::IsItemHovered() && p.lobby_name[0]) ImGui::SetTooltip("%s", p.lobby_name);
    } else {
      muted(t, zivo_tr("Browsing"));
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// Runs every frame in a fixed order. First it checks sign-in for online mode, then does the
// one-time setup and the name prompt, refreshes if no list request is pending, pumps the service
// and collects errors and pending launches. After updating the status line it lays out the lobby
// table, the optional players panel and the optional server chat.
void zivo_netplay_draw_lobbies(ZivoModel* m, const ZivoTheme* t) {
  const ZivoNetplayService* table = table_of(m);
  if (!table) return;
  void* ud = table->user;
  // Any mode other than 1 is treated as online.
  bool online = m->netplay_mode != 1;
  // Online mode without a signed-in account sends the user back to the sign-in screen.
  if (online && (!table->sign_in_state || table->sign_in_state(ud) != 2)) {
    zivo_set_screen(m, 9);
    return;
  }
  zivo_netplay_display_choice(m);
  if (!g_lobbies_seen) {
    g_lobbies_seen = true;
    zivo_netplay_settings_read(m);
    if (table->list_open_switch_1) table->list_open_switch_1(ud, 1);
    if (table->list_open_switch_2) table->list_open_switch_2(ud, 1);
    zivo_netplay_list_interfaces(m);
  }
  bool account = table->sign_in_state && table->account_name && table->sign_in_state(ud) == 2 &&
                 table->account_name(ud) && *table->account_name(ud);
  // Opens the player-name prompt at most once. This happens only when there is no signed-in
  // account name and no netplay name. player_name_asked is set first, so dismissing the prompt
  // does not reopen it.
  if (!account && !m->netplay_name[0] && !m->player_name_open && !m->player_name_asked) {
    m->player_name_asked = 1;
    zivo_netplay_open_player_name(m);
  }
  // This runs on every frame where lobby_list_pending is 0, so that field is what keeps the
  // refresh from repeating.
  if (!m->lobby_list_pending) zivo_netplay_refresh_lobbies(m);
  if (table->pump) table->pump(ud);
  zivo_netplay_take_error(m, table);
  if (table->launch_pending && table->launch_pending(ud)) zivo_netplay_take_launch(m);
  bool connected = table->lobby_server_connected && table->lobby_server_connected(ud);
  bool connecting = table->lobby_server_connecting && table->lobby_server_connecting(ud);
  // Compares only the 10-character "Connecting" prefix set by go_online. The message is cleared
  // once connected. It becomes a failure message when the server is neither connected nor
  // connecting while a list request is pending.
  if (strncmp(m->netplay_status, "Connecting", 10) == 0) {
    if (connected)
      m->netplay_status[0] = 0;
    else if (!connecting && m->lobby_list_pending)
      text_copy(m->netplay_status, sizeof m->netplay_status, "Could not reach lobby server.");
  }
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // The players panel needs online mode, both player callbacks and at least 880 px of width. It
  // takes 320 px: a 300 px child plus a 20 px gap.
  bool side = online && table->online_player_count && table->get_online_player && avail.x >= 880;
  bool chat = online && table->send_server_chat && table->server_chat_count && table->get_server_chat && connected;
  float list_w = side ? avail.x - 320 : avail.x;
  float list_h = avail.y;
  // Chat reserves space only above 430 px of height. For example, 700 px with ItemSpacing.y of 4
  // gives gap 8, raised to 10, so the list gets 700 - 230 - 10 - 2 = 458. At 430 px or less the
  // list keeps the full height.
  if (chat && avail.y > 430) {
    float gap = ImGui::GetStyle().ItemSpacing.y * 2;
    list_h = avail.y - 230 - (gap > 10 ? gap : 10) - 2;
  }
  ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), false);
  heading(t, zivo_tr("LOBBIES"));
  if (m->netplay_status[0]) {
    wrapped_in(t, kThemeWarn, m->netplay_status, list_w - 10);
    record_text(m->netplay_status);
  }
  zivo_netplay_sync_blocked(m);
  // The source (2 online, 1 LAN) is set every frame before lobby_count, so the count and rows come
  // from the mode being shown.
  if (table->set_lobby_source) table->set_lobby_source(ud, online ? 2 : 1);
  int count = table->lobby_count ? table->lobby_count(ud) : 0;
  if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
    ImGui::TableSetupColumn(zivo_tr("Lobby"), ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(zivo_tr("Players"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(zivo_tr("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn(zivo_tr("Latency"), ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn(zivo_tr("Join"), ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    if (count <= 0) {
      ImGui::TableNextRow(0, 32);
      ImGui::TableNextColumn();
      // Centres the placeholder text in the 32 px row. With a 16 px font it moves down 8 px.
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (32 - ImGui::GetFontSize()) / 2);
      ImGui::TextUnformatted(zivo_tr("No lobbies yet - host one."));
      record_text("No lobbies yet - host one.");
    }
    for (int i = 0; i < count; ++i) {
      ZivoLobbyRow row;
      memset(&row, 0, sizeof row);
      if (!table->get_lobby || !table->get_lobby(ud, i, &row)) continue;
      row.name[sizeof row.name - 1] = row.region[3] = 0;
      ImGui::PushID(i);
      ImGui::TableNextRow(0, 32);
      ImGui::TableNextColumn();
      // The selectable spans all columns and allows overlap, so the row can be picked anywhere
      // while the Join button in the last column still takes its own clicks. A double click
      // selects the row and joins it.
      if (ImGui::Selectable("##lobby_row", m->selected_lobby == i,
                            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                ImGuiSelectableFlags_AllowDoubleClick,
                            ImVec2(0, 32))) {
        m->selected_lobby = i;
        m->netplay_status[0] = 0;
        if (ImGui::IsMouseDoubleClicked(0)) zivo_netplay_join_selected(m);
      }
      // Zero spacing places the flag and name over the start of the selectable's row instead of
      // after it.
      ImGui::SameLine(0, 0);
      zivo_region_flag(t, row.region);
      char name[400];
      // Rows of kind 1 get a "[PSX-Link]" tag, and password rows get "[locked]". Both tags can
      // appear together.
      bool linked = row.kind == 1;
      snprintf(name, sizeof name, "%s%s", row.name[0] ? row.name : zivo_tr("Unnamed lobby"),
               linked && row.password_required ? "  [PSX-Link] [locked]"
               : linked                        ? "  [PSX-Link]"
               : row.password_required         ? "  [locked]"
                                               : "");
      char glyphs[600];
      zivo_text_to_glyphs(name, glyphs, sizeof glyphs);
      ImGui::TextUnformatted(glyphs);
      char label[420];
      snprintf(label, sizeof label, "lobby:%s", name);
      zivo_record_item(label);
      ImGui::TableNextColumn();
      ImGui::Text("%d/%d", row.players, row.max_players);
      ImGui::TableNextColumn();
      if (row.spectators_allowed && row.max_spectators > 0)
        ImGui::Text("%d/%d", row.spectators, row.max_spectators);
      else
        muted(t, zivo_tr("No"));
      ImGui::TableNextColumn();
      char latency[32];
      // A negative latency shows a dash. An estimated value shows muted with a "~" prefix, such as
      // "~80 ms". A measured value shows as plain text.
      if (row.latency_ms < 0) {
        muted(t, "\xE2\x80\x94");
      } else if (row.latency_estimated) {
        snprintf(latency, sizeof latency, "~%d ms", row.latency_ms);
        muted(t, latency);
      } else {
        ImGui::Text("%d ms", row.latency_ms);
      }
      ImGui::TableNextColumn();
      // Join uses the hosting rule, so on disc titles it stays disabled until the disc is selected
      // and verified.
      ImGui::BeginDisabled(!zivo_netplay_can_host(m));
      if (ImGui::Button(zivo_tr("Join"), ImVec2(64, 24))) {
        m->selected_lobby = i;
        m->netplay_status[0] = 0;
        zivo_netplay_join_selected(m);
      }
      ImGui::EndDisabled();
      // Records the raw row name without the tags, unlike the "lobby:" label above.
      snprintf(label, sizeof label, "join:%s", row.name);
      zivo_record_item(label);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
  if (side) {
    ImGui::SameLine(0, 20);
    // The side panel takes the same height as the lobby list so the two line up.
    ImGui::BeginChild("netplay_online", ImVec2(300, list_h), false);
    zivo_netplay_draw_players_online(m, t, table);
    ImGui::EndChild();
  }
  if (chat) {
    ImGui::BeginChild("server_chat_area", ImVec2(0, 0), false);
    // The server chat callbacks are passed in send, count, get order, with get cast to the slot's
    // function type.
    ZivoChatSlots slots{table->send_server_chat, table->server_chat_count,
                        reinterpret_cast<int (*)(void*, int, ZivoChatLine*)>(table->get_server_chat)};
    // The chat memory lives in the static UI object, so the typed text and scroll tracking last
    // across frames and screen changes.
    zivo_netplay_chat_panel(m, t, slots, "server_chat", "SERVER CHAT",
                            "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while "
                            "you are here.",
                            "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
                            &zivo_netplay_ui().server_chat);
    ImGui::EndChild();
  }
}

// State 1 counts as queued and shows elapsed minutes and seconds. For example, 75 seconds reads
// "1:15". Otherwise the label reads "Automatch". The text is converted to glyphs into out.
void zivo_netplay_automatch_label(const ZivoNetplayService* table, char* out, size_t size) {
  bool queued = table && table->automatch_state && table->automatch_state(table->user) == 1;
  int seconds = table && table->queue_seconds ? table->queue_seconds(table->user) : 0;
  char text[64];
  if (queued)
    snprintf(text, sizeof text, "\xE2\x9A\xA1 %s %d:%02d", zivo_tr("Queued"), seconds / 60, seconds % 60);
  else
    snprintf(text, sizeof text, "\xE2\x9A\xA1 %s", zivo_tr("Automatch"));
  zivo_text_to_glyphs(text, out, size);
}

// Returns untranslated strings, which the caller passes through zivo_tr. A missing
// automatch_available callback gets a different message from a server that reports automatch as
// unavailable. States 2 and 3 ask for an answer to the offer. State 1 says whether others are
// waiting.
const char* zivo_netplay_automatch_tooltip(const ZivoNetplayService* table) {
  bool has = table && table->automatch_available;
  bool available = has && table->automatch_available(table->user) != 0;
  if (!available)
    return has ? "This lobby server does not offer automatch" : "This build has no automatch support yet";
  int state = table->automatch_state ? table->automatch_state(table->user) : 0;
  if (state == 2 || state == 3) return "Answer the match offer to continue";
  if (state == 1) {
    int waiting = table->queue_waiting ? table->queue_waiting(table->user) : 0;
    return waiting > 0 ? "Others are waiting in this queue - click to leave" : "Nobody else is waiting yet - click to leave";
  }
  return "Queue for a match against anyone else waiting";
}

// x and b are the screen position where the footer's buttons start. Below 708 px of width, every
// action goes into a scrolling popup behind an "Actions" button. Otherwise the footer draws a row
// of buttons with the mode-specific one right-aligned.
void zivo_netplay_draw_lobby_list_footer(ZivoModel* m, const ZivoTheme* t, float x, float b, float w) {
  const ZivoNetplayService* table = table_of(m);
  void* ud = table ? table->user : nullptr;
  bool available = table && table->automatch_available && table->automatch_available(ud) != 0;
  int state = table && table->automatch_state ? table->automatch_state(ud) : 0;
  bool queued = state == 1, offer_open = state == 2 || state == 3;
  int waiting = table && table->queue_waiting ? table->queue_waiting(ud) : 0;
  char label[80];
  zivo_netplay_automatch_label(table, label, sizeof label);
  char plain[64];
  // A plain-text copy of the label is used for recording, so the recorded name has no glyph codes.
  zivo_glyphs_to_text(label, plain, sizeof plain);
  const char* tip = zivo_tr(zivo_netplay_automatch_tooltip(table));
  // Automatch is disabled when the server does not offer it or while a match offer is open (state
  // 2 or 3).
  bool automatch_enabled = available && !offer_open;
  if (w < 708) {
    ImGui::SetCursorScreenPos(ImVec2(x, b));
    if (button(zivo_tr("Actions##np_footer"), ImVec2(160, 46), "Actions")) ImGui::OpenPopup("##netplay_footer_menu");
    if (ImGui::BeginPopup("##netplay_footer_menu")) {
      ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
      if (ImGui::Selectable(zivo_tr("Host Lobby"))) zivo_netplay_begin_host_lobby(m);
      zivo_record_item("menu:Host Lobby");
      if (ImGui::Selectable(zivo_tr("Network Settings"))) zivo_netplay_open_network_settings(m);
      zivo_record_item("menu:Network Settings");
      if (ImGui::Selectable(zivo_tr("Refresh"))) zivo_netplay_refresh_lobbies(m);
      zivo_record_item("menu:Refresh");
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Reload server lobbies and rescan LAN/Direct IP"));
      // LAN mode offers Join Direct where online mode offers automatch.
      if (m->netplay_mode == 1) {
        if (ImGui::Selectable(zivo_tr("Join Direct"))) zivo_netplay_open_join_direct(m);
        zivo_record_item("menu:Join Direct");
      } else {
        if (ImGui::Selectable(label, false, automatch_enabled ? 0 : ImGuiSelectableFlags_Disabled))
          zivo_netplay_automatch_toggle(table, queued, m);
        record_as("menu:automatch:", plain);
        // The tooltip uses a hover test that also works on disabled items, so it can explain why
        // automatch is disabled.
        if (zivo_item_hovered_even_disabled()) tooltip(tip);
      }
      ImGui::EndChild();
      ImGui::EndPopup();
    }
    // Returns so the wide row below is not drawn as well.
    return;
  }
  // Buttons sit at x, x+200 and x+380, and the last ends at x+500. At the minimum width of 708,
  // the right-aligned 190 px button starts at x+518, 18 px later.
  ImGui::SetCursorScreenPos(ImVec2(x, b));
  if (zivo_accent_button("##np_host", "Host Lobby", ImVec2(190, 46), true, false)) zivo_netplay_begin_host_lobby(m);
  ImGui::SetCursorScreenPos(ImVec2(x + 200, b));
  if (button(zivo_tr("Network Settings"), ImVec2(170, 46), "Network Settings")) zivo_netplay_open_network_settings(m);
  ImGui::SetCursorScreenPos(ImVec2(x + 380, b));
  if (button(zivo_tr("Refresh"), ImVec2(120, 46), "Refresh")) zivo_netplay_refresh_lobbies(m);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", zivo_tr("Reload server lobbies and rescan LAN/Direct IP"));
  ImGui::SetCursorScreenPos(ImVec2(x + w - 190, b));
  if (m->netplay_mode == 1) {
    if (button(zivo_tr("Join Direct"), ImVec2(190, 46), "Join Direct")) zivo_netplay_open_join_direct(m);
    return;
  }
  char record[96];
  snprintf(record, sizeof record, "automatch:%s", plain);
  if (zivo_accent_button("##np_automatch", label, ImVec2(190, 46), automatch_enabled, false))
    zivo_netplay_automatch_toggle(table, queued, m);
  zivo_record_item(record);
  if (zivo_item_hovered_even_disabled()) tooltip(tip);
  // Draws the waiting count centred under the automatch button, 2 px below its 46 px height. For
  // example, 60 px of text starts 65 px into the button's width.
  if (queued) {
    char line[48];
    snprintf(line, sizeof line, zivo_tr("%d waiting"), waiting);
    float tw = ImGui::CalcTextSize(line).x;
    ImGui::GetWindowDrawList()->AddText(ImVec2(x + w - 190 + (190 - tw) / 2, b + 46 + 2),
                                        ImGui::GetColorU32(colour(t, kThemeTextDim)), line);
  }
}

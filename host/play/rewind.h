// Rewind: a ring of recent in-memory save states, one every few frames, each with a 128 x 112
// picture of the frame it was taken at; the player browses back through them on the filmstrip
// and resumes from one, which drops the newer ones. Main thread only.
#pragma once
#include <cstdint>

constexpr int kRewindThumbW = 128, kRewindThumbH = 112;
constexpr int kRewindPictureW = 512, kRewindPictureH = 176;

// The host's settings ([Rewind] in config.ini); depth and interval only when positive.
void rewind_configure(bool enabled, int depth, int interval);
// Sets the ring up once (QUARTZLINE_REWIND, QUARTZLINE_REWIND_DEPTH, QUARTZLINE_REWIND_INTERVAL
// over the settings); prints the ring's size.
void rewind_init();
// Frees the ring and forgets everything; rewind_init builds it again.
void rewind_reset();
// Once per guest frame: every interval frames, a state into the head slot.
void rewind_capture();
// Once per drawn frame: the current picture, point-sampled to 128 x 112 by the next snapshot
// (the pixels must stay as they are until then or until the next picture is handed over).
void rewind_thumb_from_picture(const uint32_t* pixels, int width, int height);
// Whether a picture has been handed over since the last reset.
bool rewind_thumb_taken();

// Browsing: needs rewind on and at least 2 snapshots. Position 0 is the newest.
bool rewind_browse_open();
bool rewind_browsing();
// Negative: one older; otherwise one newer; held within the snapshots.
void rewind_browse_step(int direction);
void rewind_browse_cancel();
// Loads the selected snapshot; the newer ones are dropped and it becomes the newest. False when
// not browsing, nothing is selected or the load was refused (the game then stays where it was).
bool rewind_browse_commit();
// While browsing: the 512 x 176 filmstrip picture (0xAARRGGBB).
bool rewind_browse_picture(const uint32_t** pixels, int* width, int* height);

// The filmstrip's time behind the present: "-%d.%dS" for INTERVAL x POSITION / 60 seconds.
void rewind_time_text(int interval, int position, char* out, int size);

// What the ring holds (tests and the filmstrip session).
struct RewindStatus {
  bool enabled, initialised;
  int depth, interval, count, position;
  uint64_t snapshot_size;
  uint64_t held_bytes;  // the snapshots' memory: pages a newer snapshot left alike are held once
};
RewindStatus rewind_status();

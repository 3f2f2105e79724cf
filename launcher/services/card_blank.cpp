// The blank memory card New writes: a formatted 128 KiB image in the raw frame layout (16 blocks
// of 64 frames of 128 bytes; block 0 manages the card, every management frame ends in the XOR of
// its other bytes), created only where no file exists yet.
#include "launcher/services/cards.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kFrame = 128;

void seal(uint8_t* frame) {
  uint8_t x = 0;
  for (size_t i = 0; i < kFrame - 1; ++i) x ^= frame[i];
  frame[kFrame - 1] = x;
}

}  // namespace

void zivo_card_format_blank(uint8_t* image) {
  memset(image + kFrame, 0xFF, kCardImageSize - kFrame);
  uint8_t* header = image;
  memset(header, 0, kFrame);
  header[0] = 'M';
  header[1] = 'C';
  seal(header);
  // The directory: one free entry per save block, no next block.
  for (int f = 1; f <= 15; ++f) {
    uint8_t* e = image + f * kFrame;
    memset(e, 0, kFrame);
    e[0] = 0xA0;
    e[8] = e[9] = 0xFF;
    seal(e);
  }
  // The broken-frame list: no frame is broken.
  for (int f = 16; f <= 35; ++f) {
    uint8_t* e = image + f * kFrame;
    memset(e, 0, kFrame);
    memset(e, 0xFF, 4);
    e[8] = e[9] = 0xFF;
    seal(e);
  }
  memset(image + 36 * kFrame, 0, (63 - 36) * kFrame);
  memcpy(image + 63 * kFrame, header, kFrame);
}

int zivo_card_create_blank_file(const char* path) {
  if (!path || !*path) return -1;
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kCardImageSize]);
  if (!image) return -1;
  zivo_card_format_blank(image.get());
  // O_EXCL: an existing card (or anything else of that name) is never opened for writing.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < kCardImageSize) {
    ssize_t n = write(fd, image.get() + done, kCardImageSize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  bool ok = done == kCardImageSize && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  // A half card would block the next New under the same name: the file this call made goes.
  if (!ok) unlink(path);
  return ok ? 0 : -1;
}

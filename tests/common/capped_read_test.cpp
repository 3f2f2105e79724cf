// The shared reader of outside files: what it accepts, what it refuses and the words of each
// refusal, without ever blocking on a pipe or reading a device.
#include "common/capped_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/test_paths.h"

namespace {

// The sparse file, the FIFO and the link to /dev/zero make sizes and file types that a plain read
// would either load whole or block on, so each has to be refused before any data is read.
TEST(CappedRead, AcceptsRegularFilesUpToTheCapAndRefusesTheRest) {
  const std::string dir = test_temp_dir("capped_read");
  std::ofstream(dir + "/four.txt", std::ios::binary) << "abcd";
  std::ofstream(dir + "/sparse.bin").close();
  // A length of (off_t)8 << 30 is 8,589,934,592 bytes, which is the number in the expected reason,
  // and no data blocks are written.
  ASSERT_EQ(truncate((dir + "/sparse.bin").c_str(), (off_t)8 << 30), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir + "/zero_link").c_str()), 0);
  struct Case {
    std::string path;
    uint64_t cap;
    CappedRead status;
    std::string reason;  // empty for an accepted file
  } cases[] = {
      {dir + "/four.txt", 4, CappedRead::kOk, ""},
      {dir + "/four.txt", 3, CappedRead::kRefused, "refused, 4 bytes is more than the 3 this file may hold"},
      {dir + "/sparse.bin", 1 << 20, CappedRead::kRefused,
       "refused, 8589934592 bytes is more than the 1048576 this file may hold"},
      {dir + "/pipe", 1 << 20, CappedRead::kRefused, "refused, a pipe, not a regular file"},
      {dir + "/zero_link", 1 << 20, CappedRead::kRefused, "refused, a device, not a regular file"},
      {dir, 1 << 20, CappedRead::kRefused, "refused, a folder, not a regular file"},
      {dir + "/missing", 1 << 20, CappedRead::kMissing, "No such file or directory"},
  };
  for (const Case& c : cases) {
    // Starting out as "old" lets each refused case show that the reader empties the output rather
    // than leaving it alone.
    std::string out = "old", reason;
    EXPECT_EQ(read_file_capped(c.path.c_str(), c.cap, &out, &reason), c.status) << c.path;
    if (c.status == CappedRead::kOk) {
      EXPECT_EQ(out, "abcd");
      continue;
    }
    EXPECT_EQ(out, "") << c.path;
    // Each reason is the path, then ": ", then the case's words; a missing file gives the system's
    // error text.
    EXPECT_EQ(reason, c.path + ": " + c.reason);
    std::string stream_reason;
    // Setting it to kOk first means the check below only passes if fopen_capped writes its own
    // status.
    CappedRead stream_status = CappedRead::kOk;
    EXPECT_EQ(fopen_capped(c.path.c_str(), c.cap, &stream_reason, &stream_status), nullptr) << c.path;
    EXPECT_EQ(stream_status, c.status) << c.path;
    EXPECT_EQ(stream_reason, reason);
  }
  size_t size = 0;
  // The malloc variant reports the byte count through size and returns NUL-terminated text, which
  // the caller frees.
  char* text = read_file_capped_malloc((dir + "/four.txt").c_str(), 4, &size);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(text, "abcd");
  free(text);
}

}  // namespace

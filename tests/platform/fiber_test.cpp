#include "platform/fiber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

PlatformFiber* g_home = nullptr;
std::string g_trace;

// Writes a letter, gives control back, and does it again forever.
void ping(void* param) {
  const char letter = *static_cast<const char*>(param);
  for (;;) {
    g_trace += letter;
    fiber_switch(g_home);
  }
}

// Uses a good part of its stack between switches, so a stack mix-up would show.
void deep(void* param) {
  int* counter = static_cast<int*>(param);
  for (;;) {
    volatile char block[64 * 1024];
    std::memset((void*)block, (*counter) & 0xFF, sizeof block);
    (*counter)++;
    fiber_switch(g_home);
    if (block[1000] != (char)((*counter - 1) & 0xFF)) *counter = -1000000;
  }
}

}  // namespace

TEST(Fiber, SwitchesBackAndForthKeepingEachStack) {
  g_home = fiber_thread_is_fiber() ? fiber_current() : fiber_convert_thread();
  ASSERT_NE(g_home, nullptr);
  EXPECT_TRUE(fiber_thread_is_fiber());
  EXPECT_EQ(fiber_convert_thread(), g_home);  // converting again gives the same fiber
  g_trace.clear();
  static const char a = 'a', b = 'b';
  PlatformFiber* fa = fiber_create(128 * 1024, ping, (void*)&a);
  PlatformFiber* fb = fiber_create(128 * 1024, ping, (void*)&b);
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  for (int i = 0; i < 3; i++) {
    fiber_switch(fa);
    fiber_switch(fb);
    EXPECT_EQ(fiber_current(), g_home);
  }
  EXPECT_EQ(g_trace, "ababab");

  int counter = 0;
  PlatformFiber* fd = fiber_create(256 * 1024, deep, &counter);
  ASSERT_NE(fd, nullptr);
  for (int i = 0; i < 50; i++) fiber_switch(fd);
  EXPECT_EQ(counter, 50);

  // Suspended fibers are simply dropped; new ones reuse the space.
  fiber_delete(fa);
  fiber_delete(fb);
  fiber_delete(fd);
  fiber_delete(g_home);  // the converted thread stays
  EXPECT_EQ(fiber_current(), g_home);
  PlatformFiber* again = fiber_create(128 * 1024, ping, (void*)&a);
  ASSERT_NE(again, nullptr);
  g_trace.clear();
  fiber_switch(again);
  EXPECT_EQ(g_trace, "a");
  fiber_delete(again);
}

TEST(Fiber, ForcedCreationFailureGivesNull) {
  fiber_fail_next_creations_for_tests(2);
  static const char a = 'a';
  EXPECT_EQ(fiber_create(4096, ping, (void*)&a), nullptr);
  EXPECT_EQ(fiber_create(4096, ping, (void*)&a), nullptr);
  PlatformFiber* ok = fiber_create(4096, ping, (void*)&a);
  EXPECT_NE(ok, nullptr);
  fiber_delete(ok);
  EXPECT_EQ(fiber_create(4096, nullptr, nullptr), nullptr);
}

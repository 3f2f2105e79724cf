// Cooperative fibers of one thread: the native engine runs the game's main program and its two
// interrupt routines each on a stack of its own and switches between them only at points it
// chooses.
//
// Each fiber's stack is mapped on its own with an inaccessible guard page below it, so a
// runaway routine faults instead of writing over its neighbour. Under AddressSanitizer every
// switch is announced to the sanitizer, which then follows the change of stack.
//
// A fiber's entry function must never return; a fiber is left by switching to another one.
// Deleting a suspended fiber just drops its stack (nothing on it is unwound), so the frames that
// run on a fiber keep plain data only.
#pragma once
#include <cstddef>

struct PlatformFiber;
using PlatformFiberEntry = void (*)(void* param);

// True once the calling thread has been converted into a fiber.
bool fiber_thread_is_fiber();
// The calling thread's running fiber, or null before the thread was converted.
PlatformFiber* fiber_current();
// Makes the calling thread a fiber (its own stack becomes that fiber's) and gives it; a thread
// already converted gets its current fiber back. Null when out of memory.
PlatformFiber* fiber_convert_thread();
// A new suspended fiber with a stack of at least stack_bytes that starts in entry(param) at the
// first switch to it. Null when the stack or the record cannot be had.
PlatformFiber* fiber_create(size_t stack_bytes, PlatformFiberEntry entry, void* param);
// Suspends the running fiber and resumes `to` (of the same thread). Returns when something
// switches back.
void fiber_switch(PlatformFiber* to);
// Releases a fiber that is not running; null is ignored. A converted thread cannot be deleted.
void fiber_delete(PlatformFiber* fiber);

// Tests: the next `count` calls of fiber_create fail as if the stack could not be mapped.
void fiber_fail_next_creations_for_tests(int count);

#include "platform/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QL_FIBER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QL_FIBER_ASAN 1
#endif

#ifdef QL_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// On x86-64 a switch is a few instructions of our own: it saves the callee-saved registers and
// the floating-point control words on the old stack and restores them from the new one.
// ucontext's switch also saves and restores the signal mask with a system call each time,
// which costs more than everything else in a native-engine slice.
#if defined(__x86_64__)
#define QL_FIBER_OWN_SWITCH 1
extern "C" void ql_fiber_switch_x64(void** save_sp, void* new_sp);
asm(R"(
  .text
  .globl ql_fiber_switch_x64
  .type ql_fiber_switch_x64, @function
ql_fiber_switch_x64:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size ql_fiber_switch_x64, .-ql_fiber_switch_x64
  .section .note.GNU-stack,"",@progbits
  .text
)");
#endif

struct PlatformFiber {
  ucontext_t context;
  void* sp;            // own switch: the saved stack pointer while suspended
  void* mapping;       // whole mapping, guard page included; null for a converted thread
  size_t mapping_size;
  const void* stack_bottom;  // lowest usable byte of the stack (the sanitizer's view)
  size_t stack_size;
  PlatformFiberEntry entry;
  void* param;
};

namespace {

thread_local PlatformFiber* t_current = nullptr;
thread_local PlatformFiber* t_thread_fiber = nullptr;
#ifdef QL_FIBER_ASAN
thread_local PlatformFiber* t_previous = nullptr;  // the fiber a switch came from
#endif
int g_fail_next = 0;

size_t page_size() {
  long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? (size_t)p : 4096;
}

#ifdef QL_FIBER_ASAN
// The stack the sanitizer saw us leave belongs to the fiber we came from; a converted thread
// learns its stack bounds this way on its first switch back.
void finish_switch(void* fake_stack) {
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(fake_stack, &bottom, &size);
  if (t_previous && !t_previous->mapping) {
    t_previous->stack_bottom = bottom;
    t_previous->stack_size = size;
  }
}
#endif

void trampoline();

inline void raw_switch(PlatformFiber* from, PlatformFiber* to) {
#ifdef QL_FIBER_OWN_SWITCH
  ql_fiber_switch_x64(&from->sp, to->sp);
#else
  swapcontext(&from->context, &to->context);
#endif
}

void trampoline() {
#ifdef QL_FIBER_ASAN
  finish_switch(nullptr);
#endif
  PlatformFiber* self = t_current;
  self->entry(self->param);
  // An entry must not return; should one do so, the thread's fiber takes over for good.
  for (;;) fiber_switch(t_thread_fiber);
}

}  // namespace

bool fiber_thread_is_fiber() { return t_thread_fiber != nullptr; }

PlatformFiber* fiber_current() { return t_current; }

PlatformFiber* fiber_convert_thread() {
  if (t_thread_fiber) return t_current;
  auto* f = new (std::nothrow) PlatformFiber{};
  if (!f) return nullptr;
  t_thread_fiber = f;
  t_current = f;
  return f;
}

PlatformFiber* fiber_create(size_t stack_bytes, PlatformFiberEntry entry, void* param) {
  if (g_fail_next > 0) {
    g_fail_next--;
    return nullptr;
  }
  if (!entry) return nullptr;
  const size_t page = page_size();
  const size_t stack = (stack_bytes + page - 1) / page * page;
  const size_t total = stack + page;
  void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  // The stack grows down: its lowest page is the guard.
  if (mprotect(map, page, PROT_NONE) != 0) {
    munmap(map, total);
    return nullptr;
  }
  auto* f = new (std::nothrow) PlatformFiber{};
  if (!f) {
    munmap(map, total);
    return nullptr;
  }
  f->mapping = map;
  f->mapping_size = total;
  f->stack_bottom = static_cast<uint8_t*>(map) + page;
  f->stack_size = stack;
  f->entry = entry;
  f->param = param;
#ifdef QL_FIBER_OWN_SWITCH
  // The first switch pops the six registers and the control words, then returns into the
  // trampoline with the stack as a call would leave it (8 below a 16-byte boundary).
  auto* top = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(map) + total);
  top[-1] = 0;  // the trampoline's return address: it never returns
  top[-2] = reinterpret_cast<uint64_t>(&trampoline);
  for (int i = 3; i <= 8; i++) top[-i] = 0;    // rbp, rbx, r12-r15
  top[-9] = 0x1F80ull | 0x037Full << 32;         // MXCSR and the x87 control word at their defaults
  f->sp = &top[-9];
#else
  if (getcontext(&f->context) != 0) {
    delete f;
    munmap(map, total);
    return nullptr;
  }
  f->context.uc_stack.ss_sp = static_cast<uint8_t*>(map) + page;
  f->context.uc_stack.ss_size = stack;
  f->context.uc_link = nullptr;
  makecontext(&f->context, trampoline, 0);
#endif
  return f;
}

void fiber_switch(PlatformFiber* to) {
  PlatformFiber* from = t_current;
  if (!to || !from || to == from) return;
  t_current = to;
#ifdef QL_FIBER_ASAN
  void* fake_stack = nullptr;
  t_previous = from;
  __sanitizer_start_switch_fiber(&fake_stack, to->stack_bottom, to->stack_size);
  raw_switch(from, to);
  finish_switch(fake_stack);
#else
  raw_switch(from, to);
#endif
}

void fiber_delete(PlatformFiber* fiber) {
  if (!fiber || fiber == t_current || !fiber->mapping) return;
#ifdef QL_FIBER_ASAN
  // Frames abandoned on the stack leave their poison behind; the pages may be mapped again.
  __asan_unpoison_memory_region(fiber->stack_bottom, fiber->stack_size);
#endif
  munmap(fiber->mapping, fiber->mapping_size);
  delete fiber;
}

void fiber_fail_next_creations_for_tests(int count) { g_fail_next = count > 0 ? count : 0; }

// Runs the self-checking cartridge cpu_core.sfc on the interpreter core over a small harness
// bus: the LoROM image, 128 KiB of work RAM at $7E/$7F with the low mirror, and interrupt
// requests raised at the step counts the cartridge asks for through its mailbox.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "cpu/lle_cpu.h"
#include "support/test_paths.h"

namespace {

constexpr uint32_t kReqKind = 0x0004, kReqDelay = 0x0006;

struct Harness {
  std::vector<uint8_t> rom;
  std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000, 0);
  uint64_t steps = 0;
  uint64_t raise_at = 0;
  uint8_t raise_kind = 0;  // bit 0 IRQ, bit 1 NMI
  uint64_t accesses = 0;
};

// Work-RAM offset of an address, or -1.
long wram_offset(uint32_t addr) {
  const uint32_t bank = addr >> 16, off = addr & 0xFFFF;
  if (bank == 0x7E || bank == 0x7F) return long((bank - 0x7E) << 16 | off);
  if ((bank & 0x7F) < 0x40 && off < 0x2000) return long(off);
  return -1;
}

uint8_t harness_read(void* owner, uint32_t addr) {
  auto* h = static_cast<Harness*>(owner);
  h->accesses++;
  const long w = wram_offset(addr);
  if (w >= 0) return h->wram[size_t(w)];
  const uint32_t bank = addr >> 16, off = addr & 0xFFFF;
  if (off >= 0x8000 && (bank & 0x7F) < 0x7E) {
    return h->rom[((bank & 0x7F) << 15 | (off & 0x7FFF)) % h->rom.size()];
  }
  return 0;  // I/O and everything unmapped
}

void harness_write(void* owner, uint32_t addr, uint8_t v) {
  auto* h = static_cast<Harness*>(owner);
  h->accesses++;
  const long w = wram_offset(addr);
  if (w < 0) return;
  h->wram[size_t(w)] = v;
  if (w == long(kReqKind) && v) {  // the mailbox: raise after the given number of steps
    h->raise_kind = v;
    h->raise_at = h->steps + (h->wram[kReqDelay] | (h->wram[kReqDelay + 1] << 8));
  }
}

TEST(CpuCartridge, SelfCheckingCartridgePassesAndStopsForGood) {
  Harness h;
  h.rom = test_read_file(test_cart_path("cpu_core"));
  ASSERT_EQ(h.rom.size(), 0x20000u) << test_cart_path("cpu_core");
  LleCpu* cpu = lle_cpu_create(&h, harness_read, harness_write);
  ASSERT_NE(cpu, nullptr);
  lle_cpu_set_brk_report(cpu, 0);
  lle_cpu_reset(cpu);

  constexpr uint64_t kCap = 2000000;
  while (!cpu->stopped && h.steps < kCap) {
    if (h.raise_kind && h.steps >= h.raise_at) {
      if (h.raise_kind & 1) cpu->irq_wanted = 1;
      if (h.raise_kind & 2) cpu->nmi_wanted = 1;
      h.raise_kind = 0;
    }
    runOpcode(cpu);
    h.steps++;
  }
  const unsigned result = h.wram[0] | (h.wram[1] << 8);
  EXPECT_TRUE(cpu->stopped) << "no STP within " << kCap << " steps; at $" << std::hex << int(cpu->pb) << ":"
                            << cpu->pc;
  EXPECT_EQ(result, 0x600Du) << "first failed check: " << std::dec << result;

  // Stopped: every further step is one idle cycle and touches nothing, requests or not.
  const uint64_t accesses = h.accesses;
  cpu->irq_wanted = cpu->nmi_wanted = 1;
  for (int k = 0; k < 16; k++) EXPECT_EQ(runOpcode(cpu), 1u);
  EXPECT_EQ(h.accesses, accesses);
  lle_cpu_destroy(cpu);
}

}  // namespace

// A bodies folder that defines one function.
uint32_t sub_80824E_M0X1(CpuState* cpu) {
  return 0;
}

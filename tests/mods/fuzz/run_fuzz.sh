#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a project of their own, below the test build) and runs
# each for a fixed number of inputs from a fixed seed, starting from the checked-in corpus. New
# inputs go to a scratch folder, never into the source tree. Exits 77 (the test is skipped) when
# clang is missing; any build failure, crash, leak or slow input fails the test.
#   run_fuzz.sh <source root> <work folder>
set -euo pipefail

source_root=$1
work=$2
cxx=${QL_FUZZ_CXX:-clang++}
mkdir -p "$work"

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "mods_fuzz: SKIPPED: $cxx is missing, so the libFuzzer targets cannot be built (scripts/install-deps installs clang)"
  exit 77
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

cmake -S "$source_root/tests/mods/fuzz" -B "$work/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# Inputs per target: patched images of several MiB are legitimate and slow to fill, so the patch
# appliers get fewer.
declare -A runs=([inflate]=100000 [zip_directory]=100000 [rom_patch]=3000)
for name in inflate zip_directory rom_patch; do
  found="$work/found/$name"
  rm -rf "$found"
  mkdir -p "$found"
  echo "mods_fuzz: $name: ${runs[$name]} inputs, seed 1"
  # -timeout: one input running for more than 10 s is a fault (unbounded work), as is a crash.
  "$work/build/mods_fuzz_$name" -runs="${runs[$name]}" -seed=1 -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/" -print_final_stats=1 "$found" "$source_root/tests/mods/fuzz/corpus/$name" \
    >"$work/$name.log" 2>&1 || { tail -n 60 "$work/$name.log"; exit 1; }
  grep -E "^(stat::number_of_executed_units|Done)" "$work/$name.log" || true
done
echo "mods_fuzz: every target ran its inputs without a fault"

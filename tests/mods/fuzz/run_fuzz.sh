#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a project of their own, below the test build) and runs
# each for a fixed number of inputs, starting from the checked-in corpus and the inputs earlier
# runs found (kept in the work folder, never in the source tree), then runs the save-state reader's
# target of the main build. The seed differs from run to run and is printed; QL_FUZZ_SEED=<n>
# repeats a run. Exits 77 (the test is skipped) when clang is missing; any build failure, crash,
# leak or slow input fails the test.
#   run_fuzz.sh <source root> <work folder> [<savestate_fuzz program> <cartridge>]
set -euo pipefail

source_root=$1
work=$2
savestate_fuzz=${3:-}
savestate_cart=${4:-}
seed=${QL_FUZZ_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom | tr -d ' ') % 2147483646 + 1 ))}
echo "mods_fuzz: seed $seed (QL_FUZZ_SEED=$seed repeats this run)"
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
# appliers get fewer; a manifest or a state file is validated whole at every input, so they get
# fewer too.
declare -A runs=([inflate]=100000 [zip_directory]=100000 [rom_patch]=3000 [manifest]=15000 [toml_values]=50000
                [state_file]=10000)
targets="inflate zip_directory rom_patch manifest toml_values state_file"
echo "mods_fuzz: targets: $targets${savestate_fuzz:+ savestate}"
for name in $targets; do
  found="$work/found/$name"
  mkdir -p "$found"
  echo "mods_fuzz: $name: ${runs[$name]} inputs, seed $seed"
  # -timeout: one input running for more than 10 s is a fault (unbounded work), as is a crash.
  "$work/build/mods_fuzz_$name" -runs="${runs[$name]}" -seed="$seed" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/" -print_final_stats=1 "$found" "$source_root/tests/mods/fuzz/corpus/$name" \
    >"$work/$name.log" 2>&1 || { tail -n 60 "$work/$name.log"; exit 1; }
  grep -E "^(stat::number_of_executed_units|Done)" "$work/$name.log" || true
done
if [[ -n "$savestate_fuzz" ]]; then
  echo "mods_fuzz: savestate: 500 inputs, seed $seed"
  "$savestate_fuzz" "$savestate_cart" "$work/found/savestate" "$seed" 500 >"$work/savestate.log" 2>&1 ||
    { tail -n 60 "$work/savestate.log"; exit 1; }
  tail -n 1 "$work/savestate.log"
fi
echo "mods_fuzz: every target ran its inputs without a fault"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) in
# build-fuzz/ and replays every kept corpus through them. With a number of
# seconds as argument, fuzzes each target that long instead, growing the
# corpora in fuzz/*/corpus/. While fuzzing, an input that takes longer than
# FUZZ_INPUT_SECONDS (10) is a finding, as a crash is; replaying sets no
# time limit.
#   bash scripts/fuzz.sh        # replay the corpora (what the tests do)
#   bash scripts/fuzz.sh 300    # fuzz each target for five minutes
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-0}
input_seconds=${FUZZ_INPUT_SECONDS:-10}
targets=(
  "fuzz_xfile_text fuzz/xfile/corpus/text"
  "fuzz_xfile_binary fuzz/xfile/corpus/binary"
  "fuzz_xfile_compressed fuzz/xfile/corpus/compressed"
  "fuzz_xfile_load fuzz/xfile/corpus/load"
  "fuzz_image_jpeg fuzz/image/corpus/jpeg"
  "fuzz_image_png fuzz/image/corpus/png"
  "fuzz_image_bmp fuzz/image/corpus/bmp"
  "fuzz_image_tga fuzz/image/corpus/tga"
  "fuzz_image_dds fuzz/image/corpus/dds"
  "fuzz_image_levels fuzz/image/corpus/levels"
  "fuzz_replay fuzz/replay/corpus"
)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVANE_BUILD_FUZZ=ON -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF -DKORVANE_WERROR=ON >/dev/null
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
cmake --build build-fuzz --target "${names[@]}"

failed=0
for t in "${targets[@]}"; do
  name=${t%% *}
  corpus=${t#* }
  dir=${corpus#fuzz/}
  dir=${dir%%/*}
  binary="./build-fuzz/fuzz/$dir/$name"
  if [ "$seconds" -gt 0 ]; then
    # Fuzz into a scratch folder, then keep only the inputs that add coverage.
    scratch=$(mktemp -d)
    "$binary" -max_total_time="$seconds" -timeout="$input_seconds" -malloc_limit_mb=256 "$scratch" "$corpus" >"build-fuzz/$name.fuzz.log" 2>&1 || {
      echo "fuzz: $name: FINDING (build-fuzz/$name.fuzz.log)" >&2
      tail -30 "build-fuzz/$name.fuzz.log" >&2
      rm -rf "$scratch"
      failed=1
      continue
    }
    "$binary" -merge=1 "$corpus" "$scratch" >>"build-fuzz/$name.fuzz.log" 2>&1
    grep -E '^#[0-9]+.*DONE' "build-fuzz/$name.fuzz.log" | tail -1 | sed "s/^/fuzz: $name: /"
    rm -rf "$scratch"
  fi
  if "$binary" -runs=0 -malloc_limit_mb=256 "$corpus" >"build-fuzz/$name.log" 2>&1; then
    echo "fuzz: $name: $(ls "$corpus" | wc -l) inputs, no finding"
  else
    echo "fuzz: $name: FAILED (build-fuzz/$name.log)" >&2
    tail -20 "build-fuzz/$name.log" >&2
    failed=1
  fi
done
exit "$failed"

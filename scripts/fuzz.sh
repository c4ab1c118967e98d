#!/usr/bin/env bash
# Builds the libFuzzer target over the conversion (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into ./build-fuzz (or $FOLIVANT_FUZZ_BUILD_DIR) and runs it for 60
# seconds, or for as many seconds as the first argument says, seeded with the content parts of the
# documents in the corpus folder ($FOLIVANT_CORPUS_DIR, by default ../shared/corpus) when there is
# one, else from its dictionary alone. Inputs that fail are kept in the build folder's
# fuzz-artifacts/.
FOLIVANT_BUILD_DIR="${FOLIVANT_FUZZ_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-fuzz}"
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

seconds="${1:-60}"
corpus="${FOLIVANT_CORPUS_DIR:-$FOLIVANT_ROOT/../shared/corpus}"

install_missing "${BUILD_PACKAGES[@]}" "${TEST_BUILD_PACKAGES[@]}" clang-14 libclang-rt-14-dev
cmake -S "$FOLIVANT_ROOT" -B "$FOLIVANT_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DFOLIVANT_WERROR="${FOLIVANT_WERROR:-OFF}" \
    -DFOLIVANT_CORE_ONLY=ON -DFOLIVANT_SANITIZE=ON -DFOLIVANT_FUZZ=ON
cmake --build "$FOLIVANT_BUILD_DIR" -j"$(nproc)" --target content_fuzzer

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds" "$work/found"
seed=0
if [ -d "$corpus" ]; then
    while IFS= read -r -d '' document; do
        seed=$((seed + 1))
        "$FOLIVANT_BUILD_DIR/bin/7z" e -so -- "$document" content.xml >"$work/seeds/$seed.xml" \
            2>/dev/null || rm -f "$work/seeds/$seed.xml"
    done < <(find "$corpus" -name '*.odt' -print0)
else
    echo "No corpus folder at $corpus: the fuzzer starts from its dictionary alone."
fi
echo "Fuzzing the conversion for $seconds s from $(ls "$work/seeds" | wc -l) content parts."

artifacts="$FOLIVANT_BUILD_DIR/fuzz-artifacts/"
mkdir -p "$artifacts"
# An input that takes 10 s is a hang: the target stops conversions after 3 s, and their memory
# budget is 1 GiB, well inside the fuzzer's own limit.
"$FOLIVANT_BUILD_DIR/bin/content_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=8192 -max_len=262144 -dict="$FOLIVANT_ROOT/fuzz/content.dict" \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$work/found" "$work/seeds"

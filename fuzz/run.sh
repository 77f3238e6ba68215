#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, all at once.
#
#   fuzz/run.sh BUILD_DIR [SECONDS] [TUNES_DIR]
#
# Each target starts from a corpus of its own seeds (fuzz/seeds/NAME) plus
# matching real files from TUNES_DIR when that folder exists; the corpus
# lives in BUILD_DIR/fuzz-corpus/NAME and grows between runs. A crash leaves
# its input in BUILD_DIR/fuzz-artifacts/ and makes the script fail.
set -euo pipefail

build="$(cd "$1" && pwd)"
seconds="${2:-15}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tunes="${3:-$here/../../shared/tunes}"
corpora="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpora" "$artifacts"

# add_real NAME MAX_BYTES PATTERN...: copies the real files that match into
# the corpus (files above MAX_BYTES are skipped: they only slow the fuzzer).
add_real() {
    local name="$1" max="$2"; shift 2
    [ -d "$tunes" ] || return 0
    local pattern
    for pattern in "$@"; do
        find "$tunes" -type f -name "$pattern" -size -"$((max + 1))"c -print0 |
            while IFS= read -r -d '' f; do
                cp "$f" "$corpora/$name/real-$(basename "$f" | tr -c 'A-Za-z0-9._\n-' '_')"
            done
    done
}

# max_len of each target: what its real inputs need, no more.
declare -A max_len=(
    [psid]=8192 [mus]=8192 [info_file]=2048 [icon]=2048 [powerpacker]=4096 [songlength]=8192 [loader]=4096 [machine]=4096 [translator]=1024
)

pids=()
names=()
for bin in "$build"/bin/fuzz_*; do
    [ -x "$bin" ] || continue
    name="${bin##*/fuzz_}"
    mkdir -p "$corpora/$name"
    if [ -d "$here/seeds/$name" ]; then
        cp "$here/seeds/$name/"* "$corpora/$name/" 2>/dev/null || true
    fi
    case "$name" in
        psid) add_real psid 8192 '*.sid' ;;
        mus) add_real mus 8192 '*.mus' '*.str' ;;
        powerpacker) add_real powerpacker 100000 '*.pp' ;;
        songlength)
            if [ -d "$tunes/songlengths" ]; then
                for db in "$tunes"/songlengths/*.txt "$tunes"/songlengths/*.md5; do
                    [ -f "$db" ] && head -c 6000 "$db" >"$corpora/songlength/real-head-$(basename "$db")"
                done
            fi
            ;;
    esac
    "$bin" -max_total_time="$seconds" -print_final_stats=1 -max_len="${max_len[$name]:-4096}" \
        -artifact_prefix="$artifacts/$name-" "$corpora/$name" >"$build/fuzz-$name.log" 2>&1 &
    pids+=("$!")
    names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
    name="${names[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$name.log" | grep -o '[0-9]*$' || true)"
        cov="$(grep -o 'cov: [0-9]*' "$build/fuzz-$name.log" | tail -1 || true)"
        echo "fuzz_$name: ${runs:-?} runs, ${cov:-cov: ?}, no crash"
    else
        echo "fuzz_$name FAILED: see $build/fuzz-$name.log and $artifacts" >&2
        tail -40 "$build/fuzz-$name.log" >&2
        status=1
    fi
done
[ "${#pids[@]}" -gt 0 ] || { echo "no fuzz targets in $build/bin" >&2; exit 1; }
exit "$status"

#!/usr/bin/env bash
# Wall time of Resonote against a reference command, on one tune or on every
# tune of a folder: the two run in turn (ours, reference, ours, ...), and the
# medians of each and of the pairwise ratio ours/reference are printed.
#
#   bench/compare.sh [-n RUNS] [-s SECONDS] [-t] [-j] [-o 'OURS'] -r 'REFERENCE' TUNE_OR_FOLDER
#
#   -n RUNS     timed pairs (default 7), after one untimed pair
#   -s SECONDS  running time of each conversion (default 180)
#   -t          text dump instead of MIDI (the default command only)
#   -j          a folder is converted by one process (ours only: `convert -j 1 FILES...`)
#   -o 'OURS'   our command (default: build/bin/resonote convert --no-settings -q -f --seconds S [-t] -o OUT TUNE)
#   -r 'REF'    the reference command, for example '/path/to/siddump {tune} -t{seconds} -a{song0}'
#
# In both commands {tune} is replaced by the tune's path, {seconds} by the
# running time, {out} by a scratch output path, and {song} and {song0} by
# the tune's default song, counted from 1 and from 0 (as `resonote info`
# gives it). Our default command plays the default song; a reference that
# plays song 1 unless told otherwise (siddump's -a0) must be given -a{song0},
# or the two run different songs of a tune whose default song is not 1.
# Each command's standard output goes to /dev/null. For a folder, one timed
# run is every tune in turn, one process each (or one process for all with
# -j). The outputs of the run before are removed first, untimed, so that
# every run writes new files as a first conversion does: putting a file in
# place of an existing one makes the file system start writing the new one
# out at the rename (ext4: about 12 ms for a 19 MB text dump), which is no
# cost of the conversion.
set -euo pipefail

runs=7
seconds=180
text=0
batch=0
ours=""
reference=""
while getopts "n:s:tjo:r:" option; do
    case "$option" in
    n) runs="$OPTARG" ;;
    s) seconds="$OPTARG" ;;
    t) text=1 ;;
    j) batch=1 ;;
    o) ours="$OPTARG" ;;
    r) reference="$OPTARG" ;;
    *) sed -n '2,29p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ] || [ -z "$reference" ]; then
    sed -n '2,29p' "$0" >&2
    exit 2
fi
target="$1"

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if [ -z "$ours" ]; then
    ours="$root/build/bin/resonote convert --no-settings -q -f --seconds {seconds}"
    [ "$text" = 1 ] && ours="$ours -t"
    ours="$ours -o {out} {tune}"
fi

tunes=()
if [ -d "$target" ]; then
    while IFS= read -r -d '' file; do tunes+=("$file"); done < <(find "$target" -name '*.sid' -print0 | sort -z)
else
    tunes=("$target")
fi
[ ${#tunes[@]} -gt 0 ] || { echo "no tunes in $target" >&2; exit 2; }

# The default song of each tune, looked up once (1 when it cannot be read).
declare -A defaultSongs
for tune in "${tunes[@]}"; do
    song="$("$root/build/bin/resonote" info "$tune" 2>/dev/null | awk '$1 == "defaultSong:" {print $2}')"
    defaultSongs["$tune"]="${song:-1}"
done

# Runs a command template for one tune.
run_one() {
    local template="$1" tune="$2" command song="${defaultSongs[$2]}"
    command="${template//\{tune\}/\"$tune\"}"
    command="${command//\{seconds\}/$seconds}"
    command="${command//\{song0\}/$((song - 1))}"
    command="${command//\{song\}/$song}"
    command="${command//\{out\}/\"$scratch/out\"}"
    eval "$command" >/dev/null 2>&1 || true
}

# Runs a command template over the target; prints the wall time in seconds.
time_run() {
    local template="$1" start end
    rm -rf "$scratch/out" "$scratch/batch"
    start="$EPOCHREALTIME"
    if [ "$batch" = 1 ] && [ "$template" = "$ours" ] && [ ${#tunes[@]} -gt 1 ]; then
        mkdir -p "$scratch/batch"
        local command="${template//\{seconds\}/$seconds}"
        command="${command//-o \{out\} \{tune\}/-j 1 -o \"$scratch/batch\"}"
        eval "$command \"\${tunes[@]}\"" >/dev/null 2>&1 || true
    else
        for tune in "${tunes[@]}"; do run_one "$template" "$tune"; done
    fi
    end="$EPOCHREALTIME"
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

time_run "$ours" >/dev/null
time_run "$reference" >/dev/null
oursTimes=()
referenceTimes=()
ratios=()
for ((i = 0; i < runs; ++i)); do
    a="$(time_run "$ours")"
    b="$(time_run "$reference")"
    oursTimes+=("$a")
    referenceTimes+=("$b")
    ratios+=("$(echo "$a / $b" | bc -l)")
done

printf '%s: %d tune(s), %s s each, %d pairs\n' "$target" "${#tunes[@]}" "$seconds" "$runs"
printf 'ours       median %.4f s\n' "$(printf '%s\n' "${oursTimes[@]}" | median)"
printf 'reference  median %.4f s\n' "$(printf '%s\n' "${referenceTimes[@]}" | median)"
printf 'ours/ref   median %.3f (min %.3f, max %.3f)\n' "$(printf '%s\n' "${ratios[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)"

#!/usr/bin/env bash
# Does searching a folder cost more than naming its files? Converts every
# song of every tune of a collection (default: the shared hvsc69 folder)
# with song lengths, once with the folder as the argument and once with its
# files as arguments, in turn, and prints each way's wall times and median.
#
#   bench/collection_walk.sh [RUNS] [FOLDER] [DATABASE]
#
# The collection is copied to a scratch folder first, and the outputs land
# beside the tunes both ways (-f), so both write the same files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
folder="${2:-$root/../shared/tunes/hvsc69}"
database="${3:-$root/../shared/tunes/songlengths/HVSC69_Songlengths.md5}"
bin="$root/build/bin/resonote"
[ -x "$bin" ] || { echo "collection_walk: build $bin first" >&2; exit 1; }
[ -d "$folder" ] || { echo "collection_walk: no folder $folder" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r "$folder" "$scratch/tunes"
mapfile -t files < <(find "$scratch/tunes" -type f | LC_ALL=C sort)
common=(convert --no-settings -q -f --all-songs --songlengths "$database")

# Wall seconds of one run (its exit status is that of the conversions, not ours).
wall() { { /usr/bin/time -f %e "$@" 2>&1 >/dev/null || true; } | tail -n 1; }
median() { LC_ALL=C sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

wall "$bin" "${common[@]}" "$scratch/tunes" >/dev/null  # warm-up
folderTimes=()
fileTimes=()
for ((i = 0; i < runs; ++i)); do
    folderTimes+=("$(wall "$bin" "${common[@]}" "$scratch/tunes")")
    fileTimes+=("$(wall "$bin" "${common[@]}" "${files[@]}")")
done
echo "tunes: ${#files[@]} files, $(find "$scratch/tunes" -name '*.mid' | wc -l) MIDI files per run"
echo "folder argument:  ${folderTimes[*]}  median $(printf '%s\n' "${folderTimes[@]}" | median) s"
echo "file arguments:   ${fileTimes[*]}  median $(printf '%s\n' "${fileTimes[@]}" | median) s"

#!/usr/bin/env bash
# Makes a folder of recordings for the soak host and runs it:
#   soak.sh K7SYNTH WORK CYCLES BATCH HOST...
# HOST is the soak program with anything it runs under and its own options ("wine .../pyx_soak.exe
# --stub .../stub-plugin/PYX.In.MelvaneK7.dll"). The folder holds BATCH / 10 recordings (at most
# 1000): one small recording linked under most of the names, a damaged one (band file 5 cut inside
# a record, a wrong record index in file 4, file 2 missing) under others, and names of recordings
# that do not exist; a tenth of the entries are missing or damaged. The soak host takes the
# entries in turn until the batch is full.
set -euo pipefail
k7synth=$1 work=$2 cycles=$3 batch=$4
shift 4
rm -rf "$work" && mkdir -p "$work/rec"
"$k7synth" --out "$work/base" --name GOOD --records 3 --scans 15 >/dev/null
"$k7synth" --out "$work/base" --name BAD --records 3 --scans 15 --truncate 5:100 \
  --patch 4:1:recordIndex=9 --missing 2 >/dev/null

link_as() { # link_as BASE NAME: the recording BASE under the name NAME
  for f in "$work/base/$1".*; do ln "$f" "$work/rec/$2.${f##*.}"; done
}
entries=$work/entries.txt
: >"$entries"
distinct=$(( batch / 10 < 1000 ? (batch + 9) / 10 : 1000 ))
for i in $(seq 1 "$distinct"); do
  name=$(printf 'S%05d' "$i")
  case $(( i % 20 )) in
  0) echo "$name.mtb" >>"$entries" ;;                       # missing
  10) link_as BAD "$name"; echo "$name.mtb" >>"$entries" ;; # damaged
  *) link_as GOOD "$name"; echo "$name.mtb" >>"$entries" ;;
  esac
done
cd "$work/rec"
# The host's last line counts the files it saw; a run without it did not finish, whatever its
# status says (a Wine program that dies can end with status 0 and its output cut short).
status=0
out=$("$@" --cycles "$cycles" --batch "$batch" . "$entries") || status=$?
printf '%s\n' "$out"
if ! grep -q '^files [0-9]* begun' <<<"$out"; then
  echo "soak.sh: the soak host ended (status $status) before its last line" >&2
  exit 2
fi
exit "$status"

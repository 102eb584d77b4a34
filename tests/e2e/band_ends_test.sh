#!/usr/bin/env bash
# The generator's predicted band ends against the plug-in's own: for recordings damaged in each
# way a band can end, the records delivered and the reason per band, as k7synth --summary
# predicts them from its own reading of the bytes and as `k7 inspect --json` reports them from
# the plug-in's converter, must be the same lines, in the same words.
set -euo pipefail
k7synth=$1 k7=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work"

damages=(
  ""                                                    # every band to its end
  "--truncate 5:98 --cut 4:1 --missing 3"               # inside a header, inside a block, no file
  "--truncate 5:0 --truncate 4:64"                      # an empty file, a header without its block
  "--patch 5:1:channelCount=200 --patch 4:2:recordIndex=7"
  "--patch 3:2:scanCount=100000 --patch 3:2:nominalScanCount=100000 --truncate 3:400"
  "--patch 2:1:scanCount=-1"                            # a negative scan count: a boundary record
  "--boundary 1:2 --patch 1:1:recordIndex=1"            # a boundary record numbered as a regular one
  "--patch 5:0:recordIndex=1"                           # the first record of band 1 out of sequence
)

status=0
for i in "${!damages[@]}"; do
  dir=r$i && mkdir "$dir"
  # shellcheck disable=SC2086 # the damage options are words
  "$k7synth" --out "$dir" --channels 2 --records 3 --scans 3 ${damages[$i]} --summary |
    sed -nE 's/^band ([0-9]) \(.*file digit ([0-9])\): ([0-9]+) of [0-9]+ records delivered .*, ([a-z].*)$/band \1 (file digit \2): \3 records delivered, ended: \4/p' \
      > "$dir/predicted.txt"
  "$k7" inspect --json "$dir/S01.mtb" | python3 -c '
import json, sys
for b in json.load(sys.stdin)["recordings"][0]["bands"]:
    print("band %d (file digit %d): %d records delivered, ended: %s"
          % (b["band"], b["digit"], b["recordsDelivered"], b["end"]["text"]))
' > "$dir/reported.txt" || true
  if [ "$(wc -l < "$dir/reported.txt")" != 5 ] || ! diff -u "$dir/predicted.txt" "$dir/reported.txt"; then
    echo "band ends differ for: ${damages[$i]:-no damage}"
    status=1
  fi
done
exit $status

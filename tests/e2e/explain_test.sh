#!/usr/bin/env bash
# pyxexplain on a damaged recording and on files that are no recording: the reasons, as written
# by hand in explain_damaged.expected.
set -euo pipefail
k7synth=$1 explain=$2 expected=$3 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work"
"$k7synth" --out . --channels 2 --records 2 --scans 3 --truncate 5:98 --truncate 4:162 --truncate 3:0 \
  --patch 2:0:channelCount=200 --patch 1:1:recordIndex=5 >/dev/null
sqlite3 empty.mtb "CREATE TABLE stationInfo(lineName, station, exAzimuth, exLength, exAC, exDC, exRes, eyLength, eyAC, eyDC, eyRes, hxSensorSN, hySensorSN, hzSensorSN, channel1Type, channel2Type, channel3Type, channel4Type, eGain, hGain, startGPSTime)"
echo "no database" > junk.mtb
"$explain" S01.mtb empty.mtb nothere.mtb junk.mtb > actual.txt
diff -u "$expected" actual.txt
test ! -e nothere.mtb

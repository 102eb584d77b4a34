#!/usr/bin/env bash
# The soak's proof that it catches a real leak: runs tests/soak/soak.sh with PYX_SOAK_LEAK=KIND,
# under which the leaking plug-in (leaking_plugin.cpp, given to the soak host with --plugin) keeps
# one handle or 4 KiB of heap per recording, and so per load/unload cycle. The soak must fail,
# and for that resource in both phases and nothing else:
#   leak_test.sh KIND SOAK.SH-ARGUMENTS...      (KIND: handle or memory)
set -uo pipefail
kind=$1
shift
case $kind in
handle) grows=handles other=memory kept="one handle" ;;
memory) grows=memory other=handles kept="4 KiB" ;;
*) echo "leak_test.sh: no leak named $kind" >&2; exit 2 ;;
esac
fail() { echo "leak_test.sh: $*" >&2; exit 1; }

out=$(PYX_SOAK_LEAK=$kind bash "$(dirname "$0")/soak.sh" "$@")
status=$?
printf '%s\n' "$out"
[ "$status" = 1 ] || fail "the soak ended with status $status, not 1"
grep -q "^the load/unload cycles left $grows behind: " <<<"$out" ||
  fail "the load/unload cycles did not find the $grows kept per cycle"
grep -q "^the batch left $grows behind: " <<<"$out" ||
  fail "the batch did not find the $grows kept per recording"
if grep -q "left $other behind" <<<"$out"; then fail "the soak blamed $other too"; fi
echo "the soak caught $kept kept per recording, in both phases"

#!/usr/bin/env bash
# The built program with options, in an environment without any display.
set -euo pipefail
program=$1
fail() { echo "FAILED: $*" >&2; exit 1; }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }

out=$(run --version) || fail "--version ended with $?"
[[ $out =~ ^Tovanel\ [0-9]+\.[0-9]+ ]] || fail "--version printed: $out"

out=$(run --help) || fail "--help ended with $?"
[[ $out == Usage:\ tovanel* ]] || fail "--help printed: $out"
[[ $out == *--version* ]] || fail "--help does not name --version"

status=0
err=$(run --no-such-option 2>&1 >/dev/null) || status=$?
[ "$status" -ne 0 ] || fail "an unknown option was accepted"
[[ $err == *"unknown option '--no-such-option'"* ]] || fail "the refusal printed: $err"
[[ $err == *Usage:\ tovanel* ]] || fail "the refusal does not show the help"
echo "passed"

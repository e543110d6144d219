#!/usr/bin/env bash
# make_run_test.sh SOURCE_DIR: `make run` without a display. The sign-in switches reach the
# shell, whose command-line mode needs no display; every other start stops with "no
# display". The build is left alone ("-o build") and a stand-in plays the shell.
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/main"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"$(dirname "$0")/ran"\n' >"$work/main/kavro-internet"
chmod +x "$work/main/kavro-internet"

failed=0
# check ARGS EXPECT: EXPECT is "runs" or "stops".
check() {
  rm -f "$work/main/ran"
  env -u DISPLAY -u WAYLAND_DISPLAY -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
    make -s --no-print-directory -C "$src" -o build BUILD="$work" ARGS="$1" run \
    >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$2" = runs ]; then
    if [ $status -ne 0 ] || [ ! -e "$work/main/ran" ]; then
      echo "FAIL: ARGS=[$1] should start the shell; status $status, stderr: $(cat "$work/err")" >&2
      failed=1
    fi
  else
    if [ $status -eq 0 ] || [ -e "$work/main/ran" ] || ! grep -q "no display" "$work/err"; then
      echo "FAIL: ARGS=[$1] should stop with \"no display\"; status $status" >&2
      failed=1
    fi
  fi
}

check "--kavro-signin-state" runs
check "--kavro-signout" runs
check "--kavro-signout --kavro-signin-state" runs
# The shell looks at every argument, not only the first.
check "https://panel.kavro.test/app/internet --kavro-signout" runs
check "" stops
check "https://panel.kavro.test/app/internet" stops
check "--kavro-signout=1" stops
check "--KAVRO-SIGNOUT" stops
check "--kavro-signin" stops
check "' --kavro-signout'" stops
exit $failed

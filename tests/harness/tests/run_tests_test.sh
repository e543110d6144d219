#!/usr/bin/env bash
# run_tests_test.sh CASE: runs tests/harness/run-tests over three small build trees made
# here, one program each, and checks its exit status and summary.
set -uo pipefail
run_tests=$(dirname "$(readlink -f "$0")")/../run-tests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KAVRO_HARNESS

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(runner_probe C)
enable_testing()
if(NOT PROGRAM STREQUAL "none")
  add_executable(probe ${PROGRAM}.c)
  add_test(NAME probe COMMAND probe)
  set_tests_properties(probe PROPERTIES LABELS "${LABEL}")
endif()
CMAKE
printf 'int main(void) { return 0; }\n' >"$work/src/ok.c"
printf 'int main(void) { return 1; }\n' >"$work/src/fail.c"
printf '#include <stdlib.h>\n#include <string.h>\nvoid* kept;\nint main(void) { kept = malloc(64); memset(kept, 1, 64); kept = 0; return 0; }\n' >"$work/src/leak.c"
# Built so that UBSan would report and carry on: only the runner's options make it fail.
printf '#include <limits.h>\n#include <stdlib.h>\nint main(int c, char** v) { (void)v; int x = INT_MAX - 1 + c; x += atoi("5"); return x == 0; }\n' >"$work/src/overflow.c"

# tree NAME PROGRAM LABEL [FLAGS]: configures and builds one tree.
tree() {
  cmake -S "$work/src" -B "$work/$1" -DPROGRAM="$2" -DLABEL="$3" \
    -DCMAKE_C_FLAGS="${4:-}" -DCMAKE_EXE_LINKER_FLAGS="${4:-}" >/dev/null || fail "configure $1"
  cmake --build "$work/$1" >/dev/null || fail "build $1"
}
sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer"

# case: main program, asan program, fuzz program ("-": no tree), expected status, summary lines
case ${1:-} in
  all-pass)   spec=(ok ok ok 0 "main: passed" "asan: passed" "fuzz: passed") ;;
  empty)      spec=(none none - 0 "main: passed" "asan: passed" "fuzz: no tests") ;;
  main-fails) spec=(fail ok ok 1 "main: FAILED" "asan: passed" "fuzz: passed") ;;
  asan-leak)  spec=(ok leak none 1 "main: passed" "asan: FAILED") ;;
  asan-ub)    spec=(ok overflow none 1 "main: passed" "asan: FAILED") ;;
  *) echo "usage: run_tests_test.sh all-pass|empty|main-fails|asan-leak|asan-ub" >&2; exit 64 ;;
esac

tree main "${spec[0]}" unit
tree asan "${spec[1]}" unit "$sanitizers"
[ "${spec[2]}" = - ] || tree fuzz "${spec[2]}" fuzz
"$run_tests" "$work/main" "$work/asan" "$work/fuzz" >"$work/out" 2>&1
rc=$?
cat "$work/out"
[ $rc -eq "${spec[3]}" ] || fail "exit status $rc, expected ${spec[3]}"
for line in "${spec[@]:4}"; do
  grep -qxF "   $line" "$work/out" || fail "summary lacks '$line'"
done
echo "ok: $1"

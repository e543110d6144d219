#!/usr/bin/env bash
# run_tests_test.sh CASE: runs tests/harness/run-tests over three small build trees made
# here, one program each, and checks its exit status and summary.
set -uo pipefail
harness=$(dirname "$(readlink -f "$0")")/..
run_tests=$harness/run-tests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KAVRO_HARNESS

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(runner_probe C)
enable_testing()
if(PROGRAM STREQUAL "child-report")
  # A test that starts a program with a fault and never looks at how it ended.
  enable_language(CXX)
  set(CMAKE_CXX_STANDARD 20)
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  add_executable(faulty_child faulty_child.c)
  add_executable(probe child_report.cpp ${HARNESS}/src/process.cpp ${HARNESS}/src/sanitizer_report.cpp)
  target_include_directories(probe PRIVATE ${HARNESS}/include)
  target_link_libraries(probe PRIVATE GTest::gtest_main Threads::Threads)
  target_compile_definitions(probe PRIVATE CHILD="$<TARGET_FILE:faulty_child>")
elseif(NOT PROGRAM STREQUAL "none")
  add_executable(probe ${PROGRAM}.c)
endif()
if(TARGET probe)
  add_test(NAME probe COMMAND probe)
  set_tests_properties(probe PROPERTIES LABELS "${LABEL}")
endif()
CMAKE
printf 'int main(void) { return 0; }\n' >"$work/src/ok.c"
printf 'int main(void) { return 1; }\n' >"$work/src/fail.c"
printf '#include <stdlib.h>\n#include <string.h>\nvoid* kept;\nint main(void) { kept = malloc(64); memset(kept, 1, 64); kept = 0; return 0; }\n' >"$work/src/leak.c"
# Built so that UBSan would report and carry on: only the runner's options make it fail.
printf '#include <limits.h>\n#include <stdlib.h>\nint main(int c, char** v) { (void)v; int x = INT_MAX - 1 + c; x += atoi("5"); return x == 0; }\n' >"$work/src/overflow.c"

printf '#include <stdlib.h>\nint main(int c, char** v) { (void)v; char* p = malloc(4); p[c + 3] = 1; free(p); return 0; }\n' >"$work/src/faulty_child.c"
cat >"$work/src/child_report.cpp" <<'CPP'
#include <gtest/gtest.h>
#include "harness/process.h"
TEST(Probe, StartsAChild) {
  harness::ChildProcess child({CHILD});
  (void)child.wait_exit(std::chrono::seconds(10));
}
CPP

# tree NAME PROGRAM LABEL [FLAGS]: configures and builds one tree.
tree() {
  cmake -S "$work/src" -B "$work/$1" -DPROGRAM="$2" -DLABEL="$3" \
    -DHARNESS="$harness" --no-warn-unused-cli \
    -DCMAKE_C_FLAGS="${4:-}" -DCMAKE_CXX_FLAGS="${4:-}" -DCMAKE_EXE_LINKER_FLAGS="${4:-}" \
    >/dev/null || fail "configure $1"
  cmake --build "$work/$1" >/dev/null || fail "build $1"
}
sanitizers="-fsanitize=address,undefined -fno-omit-frame-pointer"

# case: main program, asan program and its label, fuzz program ("-": no tree), expected
# status, summary lines
case ${1:-} in
  all-pass)   spec=(ok ok unit ok 0 "main: passed" "asan: passed" "asan-integration: passed" "fuzz: passed") ;;
  empty)      spec=(none none unit - 0 "main: passed" "asan: passed" "fuzz: no tests") ;;
  main-fails) spec=(fail ok unit ok 1 "main: FAILED" "asan: passed" "fuzz: passed") ;;
  asan-leak)  spec=(ok leak unit none 1 "main: passed" "asan: FAILED") ;;
  asan-ub)    spec=(ok overflow unit none 1 "main: passed" "asan: FAILED") ;;
  asan-integration-ub)
    spec=(ok overflow harness none 1 "main: passed" "asan: passed" "asan-integration: FAILED") ;;
  # A report of a child that the test neither waits for nor checks still fails it.
  asan-child-report)
    spec=(ok child-report harness none 1 "main: passed" "asan: passed" "asan-integration: FAILED") ;;
  *) echo "usage: run_tests_test.sh all-pass|empty|main-fails|asan-leak|asan-ub|asan-integration-ub|asan-child-report" >&2; exit 64 ;;
esac

tree main "${spec[0]}" unit
tree asan "${spec[1]}" "${spec[2]}" "$sanitizers"
[ "${spec[3]}" = - ] || tree fuzz "${spec[3]}" fuzz
"$run_tests" "$work/main" "$work/asan" "$work/fuzz" >"$work/out" 2>&1
rc=$?
cat "$work/out"
[ $rc -eq "${spec[4]}" ] || fail "exit status $rc, expected ${spec[4]}"
for line in "${spec[@]:5}"; do
  grep -qxF "   $line" "$work/out" || fail "summary lacks '$line'"
done
if [ "$1" = asan-child-report ]; then
  grep -qF "made a sanitizer report" "$work/out" || fail "no report shown"
  grep -qF "heap-buffer-overflow" "$work/out" || fail "the report's text is not shown"
fi
echo "ok: $1"

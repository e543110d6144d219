#!/usr/bin/env bash
# sandbox_test.sh CASE: runs tests/harness/sandbox in one way and checks how it ends. Every
# case checks that nothing started inside is left running: the programs of interest hold a
# lock on a file outside, which must be free once the sandbox has returned.
set -uo pipefail
sandbox=$(dirname "$(readlink -f "$0")")/../sandbox
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LOCKFILE=$work/held
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/bin"
unset KAVRO_HARNESS  # a sandbox of its own even when the suite runs inside one

fail() { echo "FAIL: $*" >&2; exit 1; }

# stuck NAME: a stand-in for NAME on PATH that never becomes ready.
stuck() {
  printf '#!/bin/sh\nexec flock "$LOCKFILE" sleep 600\n' >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

expect_service_failure() {
  local service=$1
  local start=$SECONDS
  PATH=$work/bin:$PATH "$sandbox" true 2>"$work/stderr"
  local rc=$?
  cat "$work/stderr" >&2
  [ $rc -eq 70 ] || fail "exit status $rc, expected 70"
  grep -F "sandbox: $service" "$work/stderr" | grep -qF "did not come up within 10 s" ||
    fail "no message naming $service"
  [ $((SECONDS - start)) -lt 30 ] || fail "took $((SECONDS - start)) s"
}

case ${1:-} in
  exit-status)
    "$sandbox" sh -c 'exit 7' 2>"$work/stderr"
    rc=$?
    cat "$work/stderr" >&2
    [ $rc -eq 7 ] || fail "exit status $rc, expected 7"
    grep -q '^sandbox:' "$work/stderr" && fail "the sandbox complained about a command's failure"
    ;;
  leaves-nothing)
    "$sandbox" sh -c 'flock "$LOCKFILE" sleep 600 & sleep 0.5; exit 0' || fail "sandbox failed"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "left $(ls -A "$TMPDIR") in TMPDIR"
    ;;
  terminated)
    # SIGTERM to the sandbox from outside ends CMD and the services, in order.
    "$sandbox" sh -c 'exec flock "$LOCKFILE" sleep 600' &
    pid=$!
    for _ in $(seq 200); do
      [ -e "$LOCKFILE" ] && ! flock -n "$LOCKFILE" true && break
      sleep 0.1
    done
    kill -TERM $pid
    wait $pid
    rc=$?
    [ $rc -eq 143 ] || fail "exit status $rc, expected 143"
    ;;
  keyring-stuck)
    stuck gnome-keyring-daemon
    expect_service_failure "gnome-keyring (Secret Service)"
    ;;
  origin-stuck)
    real_python=$(command -v python3)
    cat >"$work/bin/python3" <<PY
#!/bin/sh
case "\$1" in
  */origin) exec flock "\$LOCKFILE" sleep 600 ;;
esac
exec "$real_python" "\$@"
PY
    chmod +x "$work/bin/python3"
    expect_service_failure "the web origin (tests/harness/origin)"
    ;;
  display-stuck)
    stuck Xvfb
    expect_service_failure "Xvfb"
    ;;
  *)
    echo "usage: sandbox_test.sh exit-status|leaves-nothing|terminated|keyring-stuck|origin-stuck|display-stuck" >&2
    exit 64
    ;;
esac

[ -e "$LOCKFILE" ] || [ "${1}" = exit-status ] || fail "the stand-in never ran"
flock -n "$LOCKFILE" true || fail "a process started inside the sandbox is still running"
echo "ok: $1"

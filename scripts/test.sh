#!/usr/bin/env bash
# Builds everything and runs every test: the native GoogleTest suite, the Win32 test programs
# and GUI tests under Wine (fresh prefixes, private Xvfb displays), and a short fuzz smoke run.
# Installs missing Debian packages first. Ends with one "N passed, N failed" line.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
. scripts/lib/setup.sh
. scripts/lib/wine.sh
trap tovrin_cleanup EXIT

tovrin_install_missing || { echo "package installation failed"; exit 1; }

# Real CorelDRAW documents for the document tests, when the shared fixtures are beside us.
if [ -z "${TOVRIN_REAL_CDR_DIR:-}" ] && [ -d "$ROOT/../shared/fixtures/cdr" ]; then
  export TOVRIN_REAL_CDR_DIR=$(cd "$ROOT/../shared/fixtures/cdr" && pwd)
fi

jobs=$(nproc)
start=$(date +%s)
tovrin_configure_build native windows || exit 1
if [ -f bench/CMakeLists.txt ] || [ -f tools/CMakeLists.txt ]; then
  tovrin_configure_build native-release || exit 1
fi

# One prefix template for the whole run; every Windows test gets a copy of it.
tovrin_wine_template || exit 1
# Non-GUI Win32 tests share one private display (the programs under test open windows);
# GUI tests start displays of their own.
tovrin_xvfb || exit 1

passed=0; failed=0
count() {   # adds ctest's "N% tests passed, F tests failed out of T" to the totals
  local line t f
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  [ -n "$line" ] || { failed=$((failed + 1)); return; }
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((passed + t - f)); failed=$((failed + f))
}

show_failures() {   # prints what failing tests wrote (ctest shows it for failed tests only)
  grep -q 'tests passed, 0 tests failed' "$1" && return
  echo "---- output of the failed tests:"
  grep -v -E '^ *(Start +[0-9]+:|[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed)' "$1" | tail -n 300
  echo "----"
}

log=$TOVRIN_WORK
echo "== native tests"
ctest --preset native -j "$jobs" --timeout 600 2>&1 | tee "$log/native.txt" | grep -E 'Failed|\*\*\*|tests passed'
count "$log/native.txt"
show_failures "$log/native.txt"
echo "== Windows tests under Wine"
ctest --preset windows -j "$jobs" --timeout 900 2>&1 | tee "$log/windows.txt" | grep -E 'Failed|\*\*\*|tests passed|Passed'
count "$log/windows.txt"
show_failures "$log/windows.txt"
if [ -x scripts/fuzz-smoke.sh ]; then
  echo "== fuzz smoke"
  if bash scripts/fuzz-smoke.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

echo "took $(( $(date +%s) - start )) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

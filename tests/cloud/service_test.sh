#!/usr/bin/env bash
# The cloud code against a local HTTPS stand-in for the web service: a fresh prefix that trusts
# a test CA, the service on loopback, and the test program cloud_service_tests.exe.
set -u
. "$(dirname "$0")/../../scripts/lib/wine.sh"
. "$(dirname "$0")/service_lib.sh"
trap tovrin_cleanup EXIT

work=$TOVRIN_WORK
mkdir -p "$work/certs" "$work/control"
cloud_make_certs "$work/certs" || { echo "FAIL: openssl"; exit 1; }
tovrin_wine_prefix || exit 1
cloud_trust_ca "$work/certs/ca.pem" || { echo "FAIL: could not trust the test CA"; exit 1; }
cloud_start_service "$work/control" "$work/certs" || exit 1
# A display of its own: the question boxes are answered with xdotool.
tovrin_xvfb || exit 1

export TOVRIN_CLOUD_CONTROL=$(tovrin_winpath "$work/control")
export TOVRIN_CLOUD_PORT=$CLOUD_PORT TOVRIN_CLOUD_ROGUE_PORT=$CLOUD_ROGUE_PORT TOVRIN_CLOUD_STALL_PORT=$CLOUD_STALL_PORT
# A loopback port with nobody listening.
export TOVRIN_CLOUD_CLOSED_PORT=$(python3 -c "import socket; s = socket.socket(); s.bind((\"127.0.0.1\", 0)); print(s.getsockname()[1])")
timeout 600 "$WINE" "$CLOUD_SERVICE_TESTS" "$@" || exit 1

# The real question box of the submission: Return is Yes, "n" is No.
for answer in ${TOVRIN_CLOUD_ANSWERS:-no yes}; do
  TOVRIN_CLOUD_DIALOG=$answer tovrin_spawn timeout 120 "$WINE" "$CLOUD_SERVICE_TESTS" --gtest_filter='Service.RealQuestionBox'
  pid=$TOVRIN_LAST_PID
  why=$(tovrin_focus_dialog '^Anonymous Submission$' 'Anonymous Submission') || { echo "FAIL: $why"; exit 1; }
  # Keys go through the X input path to the activated box. Keys sent to the box's own window
  # (--window) are synthetic events: once the box has closed on the key press, sending the key
  # release fails, and the key may never be seen released.
  if [ $answer = yes ]; then xdotool key Return; else xdotool key n; fi
  xdotool keyup Return n >/dev/null 2>&1
  wait "$pid" || { echo "FAIL: question box answered $answer"; exit 1; }
  echo "ok: question box answered $answer"
done

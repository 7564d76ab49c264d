#!/usr/bin/env bash
# How long the front ends take to start and answer, beside hdparm -I and smartctl -i on the same
# device in the same run: korvane-cli --host passport (start-up, the device list, one identify),
# korvane-cli --host devices, and the window until it has been shown and drawn once. The device is
# DEVICE when given, else a loop device over a small image (root), else the image itself. Runs
# alternate; prints medians and the ratio to smartctl; asserts nothing.
set -eu
BUILD=${1:-build}
DEVICE=${DEVICE:-}
RUNS=${RUNS:-7}
CLI="$BUILD/src/app/korvane-cli"
GUI="$BUILD/src/app/korvane"
DIR=$(mktemp -d)
LOOP=""
cleanup() { [ -n "$LOOP" ] && losetup -d "$LOOP" 2>/dev/null; rm -rf "$DIR"; }
trap cleanup EXIT

if [ -z "$DEVICE" ]; then
  truncate -s 64M "$DIR/disk.img"
  if [ "$(id -u)" -eq 0 ] && LOOP=$(losetup --find --show "$DIR/disk.img" 2>/dev/null); then
    DEVICE=$LOOP
  else
    DEVICE="$DIR/disk.img"
  fi
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { # command... -> wall milliseconds
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}

declare -A times
tools=(passport devices)
command -v smartctl >/dev/null && tools+=(smartctl)
command -v hdparm >/dev/null && tools+=(hdparm)
[ -x "$GUI" ] && tools+=(window)
for ((i = 0; i < RUNS; i++)); do
  for tool in "${tools[@]}"; do
    case $tool in
      passport) t=$(ms "$CLI" --quiet --ini "$DIR/krv40.ini" --logs "$DIR" --device "$DEVICE" passport) ;;
      devices) t=$(ms "$CLI" --quiet --ini "$DIR/krv40.ini" --logs "$DIR" --host devices) ;;
      smartctl) t=$(ms smartctl -i "$DEVICE") ;;
      hdparm) t=$(ms hdparm -I "$DEVICE") ;;
      window) t=$(QT_QPA_PLATFORM=offscreen ms "$GUI" --host --ini "$DIR/krv40.ini" --exit-after-start) ;;
    esac
    times[$tool]+="$t "
  done
done

med() { echo "${times[$1]}" | tr ' ' '\n' | grep . | median; }
echo "startup: $DEVICE, $RUNS runs each, alternating; $(nproc) CPU, kernel $(uname -r)"
echo "startup   korvane-cli --host passport: $(med passport) ms"
echo "startup   korvane-cli --host devices:  $(med devices) ms"
if [[ -n ${times[smartctl]:-} ]]; then
  echo "startup   smartctl -i:                 $(med smartctl) ms"
  echo "startup   passport / smartctl:         $(echo "scale=2; $(med passport) / $(med smartctl)" | bc) (goal: 3 at most)"
else
  echo "startup   smartctl: not installed (make bench-deps), skipped"
fi
if [[ -n ${times[hdparm]:-} ]]; then echo "startup   hdparm -I:                   $(med hdparm) ms"; fi
if [[ -n ${times[window]:-} ]]; then
  echo "startup   korvane --host, window usable: $(med window) ms (goal: 300 ms at most)"
else
  echo "startup   korvane: not built (no window toolkit), skipped"
fi

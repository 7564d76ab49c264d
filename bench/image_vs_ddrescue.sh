#!/usr/bin/env bash
# Imaging against GNU ddrescue on the same file of random data: both copy it whole into a fresh
# image with a map, at the same cluster size, with direct reads, runs alternating. Prints both
# rates and their ratio (above 1: korvane faster) and checks that the images are equal; asserts
# nothing about speed.
set -eu
BUILD=${1:-build}
CLI="$BUILD/src/app/korvane-cli"
DATA="$BUILD/bench-data"
RUNS=${RUNS:-3}
SIZE_MB=${SIZE_MB:-1024}
CLUSTER=${CLUSTER:-128}
mkdir -p "$DATA/logs"
if ! command -v ddrescue >/dev/null; then echo "image_vs_ddrescue: GNU ddrescue is not installed, skipped"; exit 0; fi

source="$DATA/random.img"
if [ ! -f "$source" ] || [ "$(stat -c %s "$source")" -ne $((SIZE_MB << 20)) ]; then
  dd if=/dev/urandom of="$source" bs=1M count="$SIZE_MB" status=none
fi
sync

now() { date +%s.%N; }
korvane() { # -> seconds
  rm -f "$DATA/k.img" "$DATA/k.map"
  local t0; t0=$(now)
  "$CLI" --quiet --ini /nonexistent/krv40.ini --logs "$DATA/logs" --device "$source" image --to "$DATA/k.img" \
    --map "$DATA/k.map" --cluster "$CLUSTER" >/dev/null 2>&1
  echo "$(now) - $t0" | bc -l
}
gnu() { # -> seconds
  rm -f "$DATA/d.img" "$DATA/d.map"
  local t0; t0=$(now)
  ddrescue -q -d -b 512 -c "$CLUSTER" "$source" "$DATA/d.img" "$DATA/d.map"
  echo "$(now) - $t0" | bc -l
}

echo "image_vs_ddrescue: $(nproc) CPU, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), kernel $(uname -r)"
echo "image_vs_ddrescue: ${SIZE_MB} MiB on $(stat -f -c %T "$DATA"), clusters of $CLUSTER sectors, $RUNS runs each, alternating"
korvane >/dev/null # a first run of each warms what can be warmed
gnu >/dev/null
kt=0 dt=0
for ((i = 0; i < RUNS; i++)); do
  kt=$(echo "$kt + $(korvane)" | bc -l)
  dt=$(echo "$dt + $(gnu)" | bc -l)
done
same=no
cmp -s "$DATA/k.img" "$DATA/d.img" && cmp -s "$DATA/k.img" "$source" && same=yes
printf 'korvane %8.1f MB/s  ddrescue %8.1f MB/s  ratio %.3f  images equal: %s\n' \
  "$(echo "$SIZE_MB * 1.048576 * $RUNS / $kt" | bc -l)" "$(echo "$SIZE_MB * 1.048576 * $RUNS / $dt" | bc -l)" \
  "$(echo "$dt / $kt" | bc -l)" "$same"
rm -f "$DATA/k.img" "$DATA/k.map" "$DATA/d.img" "$DATA/d.map"

#!/bin/bash
# The Linux back-end in a real kernel: boots a throw-away QEMU guest from an initramfs made here
# (busybox, korvane-cli with its libraries, the kernel's disk modules) with two disks of known
# contents: an IDE disk on the legacy secondary channel that no kernel driver claims (PIO through
# iopl) and a SATA disk on AHCI (SG_IO). A scsi_debug disk with planted medium errors checks that
# an unreadable sector gives the same error code, map letter and log line as on the lab. A SCSI
# disk full of random data carries a partition over a sector whose writes fail and a
# device-mapper volume that fails everything: writes to them fail, and the disk stays as it was.
# The reads and facts of the back-end: a device-mapper disk with a failing region found by the
# scans and the sector read, SMART of the AHCI disk as smartctl reads it, the scsi_debug disk
# deleted during a scan, and an NVMe and a virtio disk typed by what the kernel says of them.
# An IDE slave with planted read errors: the PIO read scan names them at their blocks, within their
# time, and the drive takes the next command.
#   guest_test.sh KORVANE_CLI
# Exits 77 (skipped) with the reason when QEMU, a kernel or busybox is missing.
set -u
cli=$(readlink -f "$1")
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

qemu=$(command -v qemu-system-x86_64) || skip "qemu-system-x86_64 is not installed"
busybox=$(command -v busybox || ls /bin/busybox 2>/dev/null) || skip "busybox is not installed"
file "$busybox" 2>/dev/null | grep -q "statically linked" || [ -x /bin/busybox ] || skip "no static busybox"
kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -1)
[ -n "$kernel" ] && [ -r "$kernel" ] || skip "no kernel image in /boot"
release=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$release
[ -f "$modules/modules.dep" ] || skip "no modules for kernel $release"
# Software emulation: it boots in seconds, while KVM inside a virtual machine (as on CI) can hang.
accel="-accel tcg"

work=$(mktemp -d); [ -n "${KEEP_GUEST:-}" ] && echo "work: $work"
trap '[ -n "${KEEP_GUEST:-}" ] || rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules,etc}

# busybox and korvane-cli with every library it loads.
cp "$busybox" "$root/bin/busybox"
for tool in sh mount insmod poweroff cat echo grep sleep mkdir ls sed head dd od tr md5sum cut; do ln -s busybox "$root/bin/$tool"; done
cp "$cli" "$root/bin/korvane-cli"
dmsetup=$(command -v dmsetup || ls /sbin/dmsetup 2>/dev/null) || skip "dmsetup is not installed"
cp "$dmsetup" "$root/bin/dmsetup"
# smartctl: the instrument the SMART values are compared with.
smartctl=$(command -v smartctl || ls /usr/sbin/smartctl 2>/dev/null) || skip "smartctl is not installed"
cp "$smartctl" "$root/bin/smartctl"
for lib in $( (ldd "$cli"; ldd "$dmsetup"; ldd "$smartctl") | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
done

# The disk modules, each after what it depends on.
wanted="scsi_mod sd_mod libata libahci ahci dm-mod dm-flakey virtio_pci virtio_scsi scsi_debug nvme virtio_blk"
order=""
add_module() { # NAME: its dependencies first
    local path
    path=$(grep -E "(^|/)$1\.ko(\.xz|\.zst)?:" "$modules/modules.dep" | head -1 | cut -d: -f1)
    [ -n "$path" ] || return 0
    for dep in $(grep -E "^$path:" "$modules/modules.dep" | cut -d: -f2); do
        add_module "$(basename "$dep" | sed 's/\.ko.*//')"
    done
    case " $order " in *" $path "*) ;; *) order="$order $path" ;; esac
}
for m in $wanted; do add_module "$m"; done
loads=""
for path in $order; do
    name=$(basename "$path")
    case $name in
        *.ko.xz) xz -dc "$modules/$path" > "$root/lib/modules/${name%.xz}"; name=${name%.xz} ;;
        *.ko.zst) zstd -qdc "$modules/$path" > "$root/lib/modules/${name%.zst}"; name=${name%.zst} ;;
        *) cp "$modules/$path" "$root/lib/modules/$name" ;;
    esac
    case $name in scsi_debug.ko | virtio_scsi.ko | nvme.ko | virtio_blk.ko) ;; *) loads="$loads $name" ;; esac
done
[ -f "$root/lib/modules/ahci.ko" ] || skip "the kernel has no ahci module"
[ -f "$root/lib/modules/scsi_debug.ko" ] || skip "the kernel has no scsi_debug module"
[ -f "$root/lib/modules/dm-flakey.ko" ] || skip "the kernel has no dm-flakey module"
[ -f "$root/lib/modules/virtio_scsi.ko" ] || skip "the kernel has no virtio_scsi module"
[ -f "$root/lib/modules/nvme.ko" ] || skip "the kernel has no nvme module"
[ -f "$root/lib/modules/virtio_blk.ko" ] || skip "the kernel has no virtio_blk module"

# Two disks of 32 MiB: a partition table, and a marker sector.
mbr() { # IMAGE TYPE START COUNT
    local le
    le() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
    { printf '\x00\x00\x00\x00'; printf "\\x$2"; printf '\x00\x00\x00'; printf "$(le "$3")"; printf "$(le "$4")"; } |
        dd of="$1" bs=1 seek=446 conv=notrunc status=none
    printf '\x55\xaa' | dd of="$1" bs=1 seek=510 conv=notrunc status=none
}
for disk in ide sata; do
    truncate -s 32M "$work/$disk.img"
    mbr "$work/$disk.img" 83 2048 20480
    printf 'KORVANE-%s-MARKER' "$disk" | dd of="$work/$disk.img" bs=512 seek=4096 conv=notrunc status=none
    head -c $((2048 * 512)) /dev/urandom | dd of="$work/$disk.img" bs=512 seek=8192 conv=notrunc status=none
done
# The stacked devices' disk, on a SCSI controller whose driver is loaded once the SATA disk is sda:
# random data in every sector but the MBR, a partition at 2048..10239
# whose sector 100 (the disk's 2148) fails every write (QEMU's blkdebug), and a copy to compare.
head -c 32M /dev/urandom > "$work/stack.img"
dd if=/dev/zero of="$work/stack.img" bs=512 count=1 conv=notrunc status=none
mbr "$work/stack.img" 83 2048 8192
cp "$work/stack.img" "$work/stack.orig"
truncate -s 16M "$work/nvme.img"
truncate -s 16M "$work/virtio.img"
cat > "$work/blkdebug.conf" <<'CONF'
[inject-error]
event = "pwritev"
iotype = "write"
errno = "5"
sector = "2148"
CONF

# --- Planted PIO read errors: a disk on the secondary channel's slave position whose reads fail
# (QEMU's blkdebug) at 20480, the first sector of a 256-sector block, and at 21100, inside one.
truncate -s 32M "$work/pioerr.img"
cat > "$work/pioerr.conf" <<'CONF'
[inject-error]
event = "read_aio"
iotype = "read"
errno = "5"
sector = "20480"

[inject-error]
event = "read_aio"
iotype = "read"
errno = "5"
sector = "21100"
CONF
# --- end of the planted PIO read errors' disk

cat > "$root/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in LOADS; do insmod /lib/modules/$m; done
sleep 1
export HOME=/tmp
echo
run() { # NAME ARGS...
    name=$1; shift
    echo "=== begin $name"
    korvane-cli --host --ini /tmp/k.ini "$@" 2>&1
    echo "=== end $name rc=$?"
}
run devices devices
for route in "--pio secondary" "--api 0"; do
    tag=$(echo $route | tr -d ' -')
    run passport.$tag $route passport
    run smart.$tag $route smart
    run verify.$tag $route scan --mode verify --end 16383 --block 256
    run read.$tag $route scan --mode read --end 16383 --block 256
    run write.$tag $route --yes scan --mode write --start 8192 --end 10239 --block 256 --yes
    run written.$tag $route sector read 9000
    run seek.$tag $route seek --count 200
    run partitions.$tag $route partitions
    run marker.$tag $route sector read 4096
done
run hpa.piosecondary --pio secondary hpa native
# --- The Linux back-end's reads and facts (1): SMART of the AHCI disk beside smartctl's reading.
run smart.ahci --api 0 smart --json
echo "=== begin smartctl"; smartctl -A /dev/sda; echo "=== end smartctl rc=0"
# --- Planted PIO read errors: the read scan over both, its block file, and the next command.
run pioerr.scan --pio secondary --slave scan --mode read --start 20480 --end 21503 --block 256 --csv /tmp/pioerr.csv
echo "=== begin pioerr.csv"; cat /tmp/pioerr.csv; echo "=== end pioerr.csv rc=0"
run pioerr.next --pio secondary --slave passport
# --- end of the planted PIO read errors
insmod /lib/modules/virtio_scsi.ko
for i in 1 2 3 4 5 6 7 8 9 10; do [ -e /sys/block/sdb/sdb1 ] && break; sleep 1; done
# The volume: 4096 sectors from the disk's 50000, down for good (up 0 s, down 1 s), so that every
# command fails. Opened by its path, it is the third drive, after sda and sdb.
DM_DISABLE_UDEV=1 dmsetup create failing --table "0 4096 flakey /dev/sdb 50000 0 1" && dmsetup mknodes
printf 'KORVANE-PATTERN' | dd of=/tmp/pattern.bin bs=512 conv=sync 2>/dev/null
# The partition's write scan of 90..110 is one block over the failing sector: nothing of it lands.
checksum() { # NAME: the second disk, read past the page cache
    echo "=== begin $1"
    dd if=/dev/sdb bs=1M iflag=direct 2>/dev/null | md5sum | cut -d' ' -f1
    echo "=== end $1 rc=0"
}
checksum stack.before
stacked() { # TAG DEVICE SECTOR START END: its passport, a sector write and a one-block write scan
    run passport.$1 --device $2 --api 2 passport
    run sector.$1 --device $2 --api 2 --yes sector write $3 --in /tmp/pattern.bin
    run scan.$1 --device $2 --api 2 --yes scan --mode write --start $4 --end $5 --block $(($5 - $4 + 1))
}
stacked failing /dev/mapper/failing 250 200 300
# The volume holds the disk, and so keeps its partitions from being opened for themselves.
dmsetup remove failing
stacked sdb1 /dev/sdb1 100 90 110
checksum stack.after
# --- The Linux back-end's reads and facts (2): a device-mapper disk over the same disk, whose
# sectors 1000..1015 fail every read (the error target): the scans and the sector read name them,
# nothing is read from the disk underneath instead.
printf '0 1000 linear /dev/sdb 40000\n1000 16 error\n1016 3080 linear /dev/sdb 41016\n' |
    DM_DISABLE_UDEV=1 dmsetup create region && dmsetup mknodes
run region.read --device /dev/mapper/region --api 2 scan --mode read --end 4095 --block 256
run region.verify --device /dev/mapper/region --api 2 scan --mode verify --end 4095 --block 256
run region.sectors --device /dev/mapper/region --api 2 scan --mode read --start 990 --end 1030 --block 1
run region.sector --device /dev/mapper/region --api 2 sector read 1000
run region.before --device /dev/mapper/region --api 2 sector read 999
dmsetup remove region
insmod /lib/modules/scsi_debug.ko dev_size_mb=8 virtual_gb=16 opts=2 medium_error_start=1000 medium_error_count=8
sleep 1
run devices.debug devices
run unreadable --api 2 scan --mode read --end 2047 --block 256 --csv /tmp/debug.csv
echo "=== begin csv"; cat /tmp/debug.csv; echo "=== end csv rc=0"
# --- The Linux back-end's reads and facts (3): the scsi_debug disk deleted through sysfs once a
# read scan of it runs.
korvane-cli --host --ini /tmp/k.ini --api 2 scan --mode read --start 100000 --block 256 >/tmp/gone.txt 2>/dev/null &
scan=$!
tries=0
# Deleted once the scan has read 100000 sectors of it (the third field of its I/O statistics).
until [ $tries -ge 120 ]; do
    set -- $(cat /sys/block/sdc/stat 2>/dev/null)
    [ "${3:-0}" -gt 100000 ] && break
    sleep 1
    tries=$((tries + 1))
done
echo 1 > /sys/block/sdc/device/delete
wait $scan
gone=$?
echo "=== begin gone"; cat /tmp/gone.txt; echo "=== end gone rc=$gone"
# --- The Linux back-end's reads and facts (4): an NVMe and a virtio disk, which report 64 heads
# and 32 sectors per track, typed by what the kernel says of them; each named again with --device.
insmod /lib/modules/nvme.ko
insmod /lib/modules/virtio_blk.ko
for i in 1 2 3 4 5 6 7 8 9 10; do [ -e /dev/nvme0n1 ] && [ -e /dev/vda ] && break; sleep 1; done
run devices.kinds --device /dev/nvme0n1 devices
run passport.nvme --device /dev/nvme0n1 passport
run smart.nvme --device /dev/nvme0n1 smart
run passport.virtio --device /dev/vda passport
poweroff -f
INIT
sed -i "s|LOADS|$loads|" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) > "$work/initrd"

echo "booting $release ($accel)"
timeout 240 "$qemu" $accel -m 1024 -smp 1 -nographic -no-reboot -machine pc \
    -kernel "$kernel" -initrd "$work/initrd" -append "console=ttyS0 quiet loglevel=1 panic=-1" \
    -drive file="$work/ide.img",if=none,id=ide,format=raw -device ide-hd,drive=ide,bus=ide.1,unit=0 \
    -drive file=blkdebug:"$work/pioerr.conf":"$work/pioerr.img",if=none,id=pioerr,format=raw \
    -device ide-hd,drive=pioerr,bus=ide.1,unit=1 \
    -device ahci,id=ahci -drive file="$work/sata.img",if=none,id=sata,format=raw -device ide-hd,drive=sata,bus=ahci.0 \
    -device virtio-scsi-pci,id=scsi -device scsi-hd,drive=stack,bus=scsi.0 \
    -drive file=blkdebug:"$work/blkdebug.conf":"$work/stack.img",if=none,id=stack,format=raw \
    -drive file="$work/nvme.img",if=none,id=nvme,format=raw -device nvme,serial=KRVNVME1,drive=nvme \
    -drive file="$work/virtio.img",if=none,id=virtio,format=raw -device virtio-blk-pci,drive=virtio \
    -nic none >"$work/console.txt" 2>&1
rc=$?
# The console's own escape sequences (the firmware clears the screen) come off first.
tr -d '\r' < "$work/console.txt" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1bc//g' > "$work/out.txt"
[ $rc -eq 124 ] && { tail -40 "$work/out.txt"; fail "the guest did not finish within 240 s"; }
grep -q "=== end csv" "$work/out.txt" || { tail -60 "$work/out.txt"; fail "the guest did not run the checks (qemu exited $rc)"; }

section() { sed -n "/^=== begin $1\$/,/^=== end $1 /p" "$work/out.txt"; }
status() { section "$1" | sed -n 's/^=== end .* rc=\([0-9]*\)$/\1/p'; }
expect() { # NAME RC PATTERN...: the run exited RC and printed every pattern
    local name=$1 want=$2; shift 2
    local got; got=$(status "$name")
    [ "$got" = "$want" ] || { section "$name"; fail "$name exited '$got', not $want"; }
    for p in "$@"; do section "$name" | grep -qE -- "$p" || { section "$name"; fail "$name printed no '$p'"; }; done
    echo "ok: $name"
}

expect devices 0 "QEMU HARDDISK"
for tag in piosecondary api0; do
    expect passport.$tag 0 "QEMU HARDDISK" "65536"
    expect smart.$tag 0 "SMART status: GOOD"
    expect verify.$tag 0 "Scan results: no warnings, no errors"
    expect read.$tag 0 "Scan results: no warnings, no errors"
    expect write.$tag 0 "LBA=8192..10239"
    expect written.$tag 0 "^0000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    expect seek.$tag 0 "200"
    expect partitions.$tag 0 "Linux +2048 +22527"
    expect marker.$tag 0 "KORVANE-"
done
expect hpa.piosecondary 0 "^65536 LBAs native"

# --- Planted PIO read errors: each bad block named at its LBA as an error, not a time-out; each
# in less than half the 10 s time-out (a wait for DSC ran to the time-out, a wait for DRQ on each
# sector after the bad one took 19-25 s); and the drive takes the next command.
expect pioerr.scan 3 "Block 20480 Error" "Block 20992 Error" "errors - 2"
section pioerr.scan | grep -q "Timeout" && { section pioerr.scan; fail "pioerr.scan reported a time-out"; }
for lba in 20480 20992; do
    row=$(section pioerr.csv | grep -E "^$lba,")
    ms=$(echo "$row" | cut -d, -f3)
    [ -n "$ms" ] && awk -v ms="$ms" 'BEGIN { exit !(ms < 5000) }' ||
        { section pioerr.csv; fail "block $lba took '$ms' ms"; }
    echo "ok: block $lba bad in $ms ms ($row)"
done
expect pioerr.next 0 "QEMU HARDDISK"
section pioerr.next | grep -qi "not ready" && { section pioerr.next; fail "pioerr.next found the drive not ready"; }
# --- end of the planted PIO read errors
# The IDE disk held random data at 8192..10239 before the write scans: both images end zeroed there.
for disk in ide sata; do
    [ -z "$(dd if="$work/$disk.img" bs=512 skip=8192 count=2048 status=none | tr -d '\0' | head -c 1)" ] ||
        fail "the write scan left data on the $disk disk"
done
echo "ok: write scans zeroed both disks"

# A stacked device is no disk: no pass-through reaches the disk under it, a failed write stays a
# failed write, and nothing lands on the disk, in the guest's reading or in the image.
expect_failed() { # NAME PATTERN: the run exited non-zero and printed the pattern
    local got; got=$(status "$1")
    [ -n "$got" ] && [ "$got" != 0 ] || { section "$1"; fail "$1 exited '$got', not a failure"; }
    section "$1" | grep -qE -- "$2" || { section "$1"; fail "$1 printed no '$2'"; }
    echo "ok: $1 failed ($(section "$1" | grep -E -- "$2" | head -1))"
}
for case in failing:4096:200 sdb1:8192:90; do
    tag=${case%%:*} size=${case#*:}; start=${size#*:}; size=${size%:*}
    expect passport.$tag 0 "Unknown non ATA drive" "Capacity: $size LBAs"
    section passport.$tag | grep -q "QEMU HARDDISK" && { section passport.$tag; fail "passport.$tag reached the disk under it"; }
    expect_failed sector.$tag "refused the write"
    expect_failed scan.$tag "Block $start Error"
done
before=$(section stack.before | sed -n 2p); after=$(section stack.after | sed -n 2p)
[ -n "$before" ] && [ "$before" = "$after" ] || fail "the disk under the volume and the partition changed in the guest ($before, then $after)"
changed=$(cmp -l "$work/stack.orig" "$work/stack.img" | awk '{ print int(($1 - 1) / 512) }' | uniq | head -5 | tr '\n' ' ')
[ -z "$changed" ] || fail "sectors $changed of the disk under the volume and the partition were written"
echo "ok: the disk under the volume and the partition holds what it held ($after)"

# The unreadable block: its error code, map letter and log line as the lab gives them.
linux_row=$(section csv | grep -E '^768,')
lab_csv=$work/lab.csv
"$cli" --quiet --ini "$work/lab.ini" --api 2 scan --mode read --start 30720 --end 31231 --block 256 \
    --csv "$lab_csv" >"$work/lab.txt" 2>&1
lab_row=$(grep -E '^30976,' "$lab_csv")
[ -n "$linux_row" ] && [ -n "$lab_row" ] || { section csv; cat "$lab_csv"; fail "no bad block row"; }
linux_cells=$(echo "$linux_row" | cut -d, -f4-6)
lab_cells=$(echo "$lab_row" | cut -d, -f4-6)
echo "linux: $linux_row; lab: $lab_row"
[ "$linux_cells" = "$lab_cells" ] || fail "class, error code and map letter differ: Linux $linux_cells, lab $lab_cells"
linux_line=$(section unreadable | grep -oE "Block 768 Error: .*" | head -1 | sed 's/Block 768 //')
lab_line=$(grep -oE "Block 30976 Error: .*" "$work/lab.txt" | head -1 | sed 's/Block 30976 //')
[ -n "$linux_line" ] && [ "$linux_line" = "$lab_line" ] || fail "log lines differ: Linux '$linux_line', lab '$lab_line'"
echo "ok: an unreadable sector reads the same on Linux as on the lab ($linux_cells, $linux_line)"

# --- The Linux back-end's reads and facts ------------------------------------------------------
# SMART of the AHCI disk: every attribute as smartctl reads it in the same guest (id, value,
# worst, threshold, raw value), no more and no fewer.
expect smart.ahci 0 '"attributes":\[\{'
# The raw value as each shows it: a temperature as its degrees ("31°C/87°F", "31 (Min/Max 31/31)").
ours=$(section smart.ahci | grep -oE '\{"id":[0-9]+,"name":"[^"]*","value":[0-9]+,"worst":[0-9]+,"threshold":[0-9]+,"pre_failure":[a-z]+,"raw":[0-9]+,"raw_text":"[0-9]+' |
    sed -E 's/.*"id":([0-9]+).*"value":([0-9]+),"worst":([0-9]+),"threshold":([0-9]+).*"raw_text":"([0-9]+)/\1 \2 \3 \4 \5/')
theirs=$(section smartctl | awk '$1 ~ /^[0-9]+$/ && $2 ~ /_/ { print $1 + 0, $4 + 0, $5 + 0, $6 + 0, $10 + 0 }')
[ -n "$theirs" ] && [ "$ours" = "$theirs" ] || { section smartctl; fail "SMART attributes differ from smartctl's: '$ours' against '$theirs'"; }
echo "ok: SMART of the AHCI disk as smartctl reads it ($(echo "$ours" | wc -l) attributes)"

# The device-mapper disk's failing sectors 1000..1015: bad blocks where they are, in both scans,
# one bad sector each at block size 1, and the sector read fails there and works before. (A
# level-4 line comes twice: on standard output and on standard error.)
badBlocks() { section "$1" | grep -oE "Block [0-9]+ Error" | tr -dc '0-9\n' | sort -nu | tr '\n' ' '; }
expect region.read 3 "Block 768 Error"
expect region.verify 3 "Block 768 Error"
for name in region.read region.verify; do
    [ "$(badBlocks $name)" = "768 " ] || { section $name; fail "$name found bad blocks '$(badBlocks $name)', not 768 alone"; }
done
bad=$(badBlocks region.sectors)
[ "$bad" = "$(seq -s ' ' 1000 1015) " ] || { section region.sectors; fail "the single-sector scan found '$bad', not 1000..1015"; }
echo "ok: the device-mapper disk's failing region found by the read and verify scans (1000..1015)"
expect_failed region.sector "Sector 1000: the drive could not read it"
expect region.before 0 "^0000: "

# The disk deleted during a read scan: one line says so, no block is bad for it, exit 1.
got=$(status gone)
[ "$got" = 1 ] || { section gone | tail -20; fail "the scan of a deleted disk exited '$got', not 1"; }
[ "$(section gone | grep -c "the drive is gone")" = 1 ] || { section gone | tail -20; fail "no single line says the drive is gone"; }
section gone | grep -qE "Block [0-9]+ Error" && { section gone | grep -E "Block [0-9]+ Error" | head -3; fail "blocks counted bad for a deleted disk"; }
echo "ok: a disk deleted during a scan ends it with one line ($(section gone | grep "the drive is gone"))"

# The NVMe and virtio disks: listed once though named again, typed as the kernel says, not as CDs.
rows=$(section devices.kinds | grep -cE "^[0-9]+	")
[ "$rows" = 4 ] || { section devices.kinds; fail "devices lists $rows drives, not 4 (nvme0n1, sda, sdb, vda), with nvme0n1 named again"; }
expect devices.kinds 0 "^0	17 Mb	QEMU NVMe Ctrl	NVMe" "^3	17 Mb	Virtual drive	0"
# Identity and health from the NVMe admin pass-through, as QEMU's controller reports them.
expect passport.nvme 0 "Features: Non ATA, NVMe, SSD" "Model: +QEMU NVMe Ctrl" "Serial: +KRVNVME1" "NVMe: +1\\.[0-9]"
expect smart.nvme 0 "SMART status: GOOD" "Available spare: +[0-9]+% \\(threshold" "Power cycles: +[0-9]+"
expect passport.virtio 0 "Features: Non ATA, HDD, Virtual"
for name in passport.nvme passport.virtio; do
    section $name | grep -q ", CD" && { section $name; fail "$name typed as a CD"; }
done
echo "ok: NVMe and virtio disks typed as NVMe and virtual, not as CDs; the NVMe identity and health read"

# The scsi_debug medium error at 1000..1007 in read mode: the system's "unreadable sector" (error
# 23, the CRC error), which a block shows as UNC: code 64, map letter x, "UNCR".
[ "$(echo "$linux_row" | cut -d, -f5,6)" = "64,x" ] ||
    fail "the medium error's block has code and letter '$(echo "$linux_row" | cut -d, -f5,6)', not 64,x"
section unreadable | grep -q "Block 768 Error: UNCR" || { section unreadable; fail "no UNCR line for block 768"; }
echo "ok: the medium error found at its block 768 as an unreadable sector (64, x, UNCR)"
echo "guest suite passed"

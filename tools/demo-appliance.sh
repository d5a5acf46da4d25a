#!/bin/sh
# Runs inside the sandbox: builds a simulated appliance and a real patch, runs
# the updater on it while showing its progress, then shows what it did.
#   demo-appliance.sh UPDATER_BINARY
# SYSTEM_MB (default 3) sizes the system archive's content. With BENCH set the
# script is the update bench (bench/update_bench.sh): BENCH_RUNS (default 5)
# updates of the same patch in place of the demo's two, their staging and
# checksum verification timed against the bare tools.
set -eu
system_mb=${SYSTEM_MB:-3}
updater_bin=$1
patch=/volume1/upd@te
say() { printf '\n== %s\n' "$*"; }
# The major and minor numbers of a device, which stat gives in hexadecimal.
device_numbers() { printf '%d %d' "0x$(stat -c %t "$1")" "0x$(stat -c %T "$1")"; }
# Runs an updater in the foreground while printing each new progress value;
# its exit status.
run_watched() {
    rm -f /tmp/demo.done /tmp/update.progress
    (
        last=
        while :; do
            # Builtins only: a process per look would take the machine from the update.
            line=
            { IFS= read -r line < /tmp/update.progress; } 2>/dev/null || true
            now=${line%:*}
            case "$now" in
            [ACPR]:*[!0-9-]* | [ACPR]:) now= ;;
            [ACPR]:*) ;;
            *) now= ;;
            esac
            if [ -n "$now" ] && [ "$now" != "$last" ]; then
                echo "  progress $now"
                last=$now
            fi
            [ -e /tmp/demo.done ] && [ "$now" = "$last" ] && break
            sleep 0.005
        done
    ) &
    watcher=$!
    rc=0
    "$1" > "$2" 2>&1 || rc=$?
    touch /tmp/demo.done
    wait "$watcher"
    return "$rc"
}

# The times of one run's steps come from the updater's own records: every
# write of its progress file, traced with the time it was made (strace follows
# the updater alone, so that its children run untraced). Each write goes to a
# fresh file renamed over the progress file, so the writes are told by what
# they hold, not by the file's name. A step runs from the
# value written before it to the one written after it; a value missing from
# the record leaves its step without a time, and the bench without a ratio.
progress_written() { # first|last VALUE
    awk -v which="$1" -v value="$2" '$2 == value { t = $1; if (which == "first") exit }
        END { print t }' /tmp/progress.times
}
need_time() { # VALUE TIME WHAT
    [ -n "$2" ] && return 0
    echo "update bench: run $i: the updater wrote no $1 to its progress file ($3)," \
        "so that step has no time and there is no ratio" >&2
    exit 1
}
bench() {
    runs=${BENCH_RUNS:-5}
    : > /tmp/bench.times
    i=0
    while [ "$i" -lt "$runs" ]; do
        i=$((i + 1))
        rm -f /volume1/DravUpgrade.tar
        rc=0
        strace -qq -ttt -s 32 -e trace=pwrite64 -e signal=none \
            -o /tmp/progress.trace "$patch/updater" > /tmp/updater.out 2>&1 || rc=$?
        if [ "$rc" -ne 0 ]; then
            echo "update bench: the update of run $i ended with status $rc" >&2
            cat /tmp/updater.out /var/log/dravupdate.log >&2
            exit 1
        fi
        sed -n 's/^\([0-9.]*\) pwrite64([0-9]*, "\([ACPR]:-*[0-9]*\):.*/\1 \2/p' \
            /tmp/progress.trace > /tmp/progress.times
        # The verification runs from P:60 to P:70, the staging from the C:0 before
        # it to the C:70 written once the archive is unpacked (the last C:70: the
        # updater's once-a-second report may reach 70 as the tool ends).
        p60=$(progress_written first P:60)
        need_time P:60 "$p60" "the start of the verification"
        p70=$(progress_written first P:70)
        need_time P:70 "$p70" "the end of the verification"
        c0=$(progress_written first C:0)
        need_time C:0 "$c0" "the start of the staging"
        c70=$(progress_written last C:70)
        need_time C:70 "$c70" "the end of the staging"
        # The bare tools on the same data, from memory as the updater read it.
        rm -f /volume1/DravUpgrade.tar
        t0=$(date +%s.%N)
        xz -dc "$patch/hda1.tgz" > /volume1/bare.tar
        t1=$(date +%s.%N)
        rm -f /volume1/bare.tar
        mount -t ext2 -o ro /dev/dravboot2 /tmp/bootview
        (cd /tmp/bootview && cat $images > /dev/null)
        t2=$(date +%s.%N)
        (cd /tmp/bootview && /usr/libexec/cksum.posix $images > /dev/null)
        t3=$(date +%s.%N)
        # What starting the tool once a file costs, as the verification starts it:
        # on a slow or loaded machine these starts, not the bytes, take its time.
        for f in $images; do /usr/bin/cksum -o 3 "/tmp/bootview/$f" > /dev/null; done
        t4=$(date +%s.%N)
        umount /tmp/bootview
        echo "$i $c0 $c70 $p60 $p70 $t0 $t1 $t2 $t3 $t4" >> /tmp/bench.times
    done
    verified=$(cd "$patch" && cat $images | wc -c)
    say "Bench: $unpacked bytes unpacked, $verified bytes verified, sums of $runs runs"
    awk '{
        printf "run %d: staging %.3f s, bare xz -dc %.3f s; verification %.3f s, one cksum run %.3f s, cksum once a file %.3f s\n",
            $1, $3 - $2, $7 - $6, $5 - $4, $9 - $8, $10 - $9
        s += $3 - $2; v += $5 - $4; x += $7 - $6; c += $9 - $8; f += $10 - $9
    }
    END {
        if (s <= 0 || v <= 0 || x <= 0 || c <= 0) {
            printf "update bench: a sum of times is not above 0 (staging %s, verification %s, xz %s, cksum %s): no ratio\n",
                s, v, x, c > "/dev/stderr"
            exit 1
        }
        printf "staging by the updater %.3f s, bare xz -dc %.3f s, ratio %.3f\n", s, x, s / x
        printf "verification by the updater %.3f s, one cksum run %.3f s, ratio %.3f\n", v, c, v / c
        printf "the checksum tool started once a file, as the verification starts it: %.3f s\n", f
    }' /tmp/bench.times
}

if [ -n "${BENCH:-}" ] && ! command -v strace > /dev/null; then
    echo "update bench: needs strace (scripts/install-deps installs it)" >&2
    exit 1
fi

say "A simulated appliance: KVX 4.1 build 3700"
touch /initrd                               # booted from its own disk
mkdir -p /etc.defaults /volume1
printf 'majorversion="4"\nminorversion="1"\nbuildphase="0"\nbuildnumber="3700"\n' \
    > /etc.defaults/VERSION
printf 'unique="dravonix_kelvadon_demo"\nsupportraid="yes"\n' > /etc.defaults/dravinfo.conf
cp /etc.defaults/dravinfo.conf /etc/dravinfo.conf
# Settings in the form the older release wrote them; the update brings them
# into the new release's form.
cat >> /etc/dravinfo.conf <<'X'
usb_disk_warning_percent="90"
sdcard_warning_percent="80"
esata_disk_warning_percent="70"
usb_partition_warning_percent="95"
sdcard_partition_warning_percent="85"
esata_partition_warning_percent="75"
X
mkdir -p /etc/sysconfig /etc/nfs /usr/drav/etc
printf 'NETWORKING=yes\nHOSTNAME="kvx-nas"\n' > /etc/sysconfig/network
echo localhost > /etc/hostname
printf '0\t2\t*\t*\t0\troot\t/usr/bin/vacuumdb -a\n0\t3\t*\t*\t*\troot\t/usr/bin/backup\n' \
    > /etc/crontab
printf 'nfs_enable="yes"\n' > /etc/nfs/drav_nfs_conf
printf '[dravsms]\n\tserver="Orange"\n\tsms_enable="yes"\n\tuser="me"\n\tpasswd="pw"\n' \
    > /usr/drav/etc/dravsms.conf
printf '[Orange]\n\tserver="sms.orange.example"\n' >> /usr/drav/etc/dravsms.conf
conf_files="/etc/dravinfo.conf /etc/hostname /etc/crontab /etc/nfs/drav_nfs_conf /usr/drav/etc/dravsms.conf"
mkdir -p /tmp/conf-before
for f in $conf_files; do cp "$f" "/tmp/conf-before/$(echo "$f" | tr / _)"; done
mount -t tmpfs -o size=$((system_mb * 3 + 96))m tmpfs /volume1
echo 0 > /proc/sys/kernel/drav_install_flag   # the kernel's install count
# The machine's firmware ports and long waits go to this fixture, never to
# the real hardware; one second of waiting lasts 200 ms here.
mkdir -p /.machine-fixture/dev
echo 200 > /.machine-fixture/ms-per-second
printf 'x86_64\n2.6.32-drav\n' > /.machine-fixture/uname
echo "Board: a non-EFI board with BIOS version 90"
echo 90 > /tmp/bios.machine

# Programs the appliance has and this machine lacks.
cp /usr/bin/cksum /usr/libexec/cksum.posix
cat > /usr/bin/cksum <<'X'
#!/bin/sh
[ "$1" = -o ] && [ "$2" = 3 ] && [ $# -eq 3 ] || exit 2
exec /usr/libexec/cksum.posix "$3"
X
cat > /bin/get_key_value <<'X'
#!/bin/sh
sed -n "s/^$2=//p" "$1" | head -n 1 | sed 's/^"//; s/"$//'
X
chmod 755 /usr/bin/cksum /bin/get_key_value

say "The boot partition: an ext2 image as /dev/dravboot2"
# Room for the old and the new system archive side by side, about half its
# content each.
truncate -s $((system_mb * 5 / 4 + 48))M /tmp/boot.img
mkfs.ext2 -q -F /tmp/boot.img
loop=$(losetup -f --show /tmp/boot.img) || { echo "demo: no loop device on this machine" >&2; exit 1; }
# Loop devices outlive the sandbox: let go of them on every way out.
mdloop=
release_loops() {
    for l in "$loop" "$mdloop"; do
        [ -z "$l" ] || losetup -d "$l" 2>/dev/null || true
    done
}
trap release_loops EXIT
mknod /dev/dravboot2 b $(device_numbers "$loop")
mkdir -p /tmp/bootview
mount -t ext2 /dev/dravboot2 /tmp/bootview
head -c 150000 /dev/urandom > /tmp/bootview/zImage
head -c 90000 /dev/urandom > /tmp/bootview/rd.gz
echo "old grub checksum" > /tmp/bootview/grub_cksum.drav
echo "old checksum list" > /tmp/bootview/checksum.drav
ls -l /tmp/bootview | sed 1d
umount /tmp/bootview

say "The patch in $patch: KVX 4.1 build 3701"
mkdir -p "$patch/packages" /tmp/newsys/etc /tmp/newsys/usr/lib
head -c 262144 /dev/urandom > "$patch/zImage"
head -c 131072 /dev/urandom > "$patch/rd.gz"
head -c 4096 /dev/urandom > "$patch/vender"
echo "grub checksum of build 3701" > "$patch/grub_cksum.drav"
# Half the content does not compress, the rest is text that does: the
# verification reads about half of it again, the bytes of the archive.
head -c $((system_mb * 1048576 / 2 + 1)) /dev/urandom > /tmp/newsys/usr/lib/libkvx.so
seq 1 $((system_mb * 13000)) | sed 's/^/setting of the new release /' > /tmp/newsys/etc/defaults
echo "KVX 4.1 build 3701" > /tmp/newsys/etc/release
tar -cf /tmp/system.tar -C /tmp/newsys .
rm -rf /tmp/newsys
xz -0 -T2 -c /tmp/system.tar > "$patch/hda1.tgz"
cp "$updater_bin" "$patch/updater"
unpacked=$(stat -c %s /tmp/system.tar)
extract=$((unpacked / 1024))
# Only the demo compares the staged archive with it.
[ -z "${BENCH:-}" ] || rm -f /tmp/system.tar
printf 'majorversion="4"\nminorversion="1"\nbuildphase="0"\nbuildnumber="3701"\n' > "$patch/VERSION"
printf 'unique="dravonix_kelvadon_demo"\nextractsize="%s"\n' "$extract" >> "$patch/VERSION"
printf 'packageextractsize="8"\nindexdbextractsize="4"\n' >> "$patch/VERSION"
echo "a package" > "$patch/packages/photo.spk"

say "The system partition: an image as the array /dev/md0, room for the new system"
truncate -s $((extract / 1024 + 10 + 16))M /tmp/md0.img
mdloop=$(losetup -f --show /tmp/md0.img) || { echo "demo: no loop device on this machine" >&2; exit 1; }
mknod /dev/md0 b $(device_numbers "$mdloop")
echo "index database" > "$patch/indexdb.tgz"
# BIOS set: the image (version 95), its kernel module and a stand-in flash tool.
{ echo "id=95"; head -c 8192 /dev/urandom; } > "$patch/bios.ROM"
echo "module" > "$patch/amifldrv_mod64_2_6_32.o"
cat > "$patch/afulnx_26_64" <<'X'
#!/bin/sh
case "$*" in
/s) echo "System ROM ID=$(cat /tmp/bios.machine)" ;;
"bios.ROM /u") echo "ROM File ROM ID=$(sed -n 's/^id=//p' bios.ROM)" ;;
"bios.ROM /p /b /n /x") sed -n 's/^id=//p' bios.ROM > /tmp/bios.machine ;;
*) exit 2 ;;
esac
X
chmod 755 "$patch/afulnx_26_64"
# The checksum file: crc and size, name, sample offset plus size, byte sum.
images="zImage rd.gz vender grub_cksum.drav hda1.tgz updater VERSION"
for f in $images; do
    set -- $(/usr/libexec/cksum.posix "$patch/$f")
    sum=$(od -An -tu1 -j16 -N4 "$patch/$f" | awk '{s=0; for (i = 1; i <= NF; i++) s += $i; print s}')
    echo "$1 $2 $f $(($2 + 16)) $sum"
done > "$patch/checksum.drav"
printf 'echo "boot loader: up to date"\nsleep 0.3\n' > "$patch/uboot_do_upd.sh"
ls -l "$patch" | sed 1d

if [ -n "${BENCH:-}" ]; then
    bench
    exit 0
fi

say "Running $patch/updater (stage letter: A analysis, P boot partition and BIOS, C staging, R ready)"
# Watch the progress file while the updater runs in the foreground.
status=0
run_watched "$patch/updater" /tmp/updater.out || status=$?

say "Exit status: $status"
say "Update log /var/log/dravupdate.log"
cat /var/log/dravupdate.log
say "Staged on /volume1"
ls -l /volume1 | sed 1d
cmp -s /volume1/DravUpgrade.tar /tmp/system.tar && echo "DravUpgrade.tar is the new system archive, unpacked"
say "The boot partition now"
mount -t ext2 -o ro /dev/dravboot2 /tmp/bootview
ls -l /tmp/bootview | sed 1d
umount /tmp/bootview
say "The machine: install flag $(cat /proc/sys/kernel/drav_install_flag), BIOS version $(cat /tmp/bios.machine)"
echo "Hardware calls that went to the fixture:"
sed 's/^/  /' /.machine-fixture/calls

say "The configuration upgrade of the update: the settings of build 3700, before and after"
for f in $conf_files; do
    diff -u --label "$f (before)" --label "$f (after)" "/tmp/conf-before/$(echo "$f" | tr / _)" "$f" ||
        true
done
echo "The host name is now: $(hostname)"

if [ "$status" -eq 0 ]; then
    src=$(cd "$(dirname "$0")/.." && pwd)
    patch2=/volume1/upd@te2
    say "A second update, build 3702, whose zImage is damaged after its checksum was taken"
    cp -a "$patch" "$patch2"
    sed -i 's/buildnumber="3701"/buildnumber="3702"/' "$patch2/VERSION"
    set -- $(/usr/libexec/cksum.posix "$patch2/VERSION")
    sum=$(od -An -tu1 -j16 -N4 "$patch2/VERSION" | awk '{s=0; for (i = 1; i <= NF; i++) s += $i; print s}')
    sed -i "s/^.* VERSION .*\$/$1 $2 VERSION $(($2 + 16)) $sum/" "$patch2/checksum.drav"
    printf 'XXXX' | dd of="$patch2/zImage" bs=1 seek=100000 conv=notrunc 2>/dev/null
    rm -f /volume1/DravUpgrade.tar
    mkdir -p /tmp/boot-before
    mount -t ext2 -o ro /dev/dravboot2 /tmp/bootview
    cp -a /tmp/bootview/. /tmp/boot-before/
    umount /tmp/bootview
    : > /var/log/dravupdate.log
    status2=0
    run_watched "$patch2/updater" /tmp/updater2.out || status2=$?
    echo "  the progress file at the end: \"$(cat /tmp/update.progress)\""
    name=$(sed -n "s/^ *\"\([a-z_]*\)\", *\/\/ $status2\$/\1/p" "$src/updater/road/result_names.cpp")
    say "Exit status: $status2 ($name)"
    say "Update log of the failed update"
    cat /var/log/dravupdate.log
    say "The boot partition after the rollback, file by file against its state before"
    mount -t ext2 -o ro /dev/dravboot2 /tmp/bootview
    for f in /tmp/boot-before/*; do
        n=$(basename "$f")
        [ -d "$f" ] && continue
        if cmp -s "$f" "/tmp/bootview/$n"; then echo "  $n: the same bytes"; else echo "  $n: DIFFERS"; fi
    done
    ls /tmp/bootview | while read -r n; do
        [ -e "/tmp/boot-before/$n" ] || echo "  $n: not there before"
    done
    umount /tmp/bootview
fi
exit "$status"

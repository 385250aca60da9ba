#!/usr/bin/env bash
# The load's figures through file servers behind a delayed link, as an office
# LAN or a branch office sees them: a Samba server and an SFTP server in a
# network namespace of their own, reached from here through two VDE hubs with
# a wirefilter between them that delays each way by half the round trip
# (the kernel here has no netem). Per round trip and way to the share it
# prints the full load, the rebuild unchanged and after one change of
# 1,000 folders x 10 documents, beside what the client alone takes; then
# sshfs on two processors against all of them. Whatever happens, it unmounts
# and stops what it started, by pid, and removes its namespaces and devices.
#   tools/sharelink.sh build-test/foldarium_share [--full] [--against OTHER] [--sweep]
# --full: every way at every round trip with its floor, three rounds each
# (smbnetfs, which takes minutes at a delay, one), and sshfs at the office's
# round trip with 2 to 32 requests in flight; without it (and in CI) two
# rounds at a delay, and smbnetfs once, without its floor (one request at a
# time, the floor is its load), at the office's round trip only.
# --against OTHER: another build's foldarium_share too (its own bench, sshfs
# only) at the office's round trip, on two processors and on all of them.
# --sweep: only sshfs (and the built-in client, from 16) at the office's round
# trip, with 2 to 32 requests in flight, three rounds each (how many the load
# keeps in flight was chosen so).
# Needs root (namespaces, a share user, port 445 there) and /dev/fuse.
set -euo pipefail
exe=$(realpath "$1")
shift
full=0
sweep=0
against=""
while [ $# -gt 0 ]; do
    case "$1" in
    --full) full=1 ;;
    --sweep) sweep=1 ;;
    --against) against=$(realpath "$2") && shift ;;
    *) echo "sharelink: unknown argument $1" >&2 && exit 2 ;;
    esac
    shift
done
user=foldarium-link
wire=foldarium-link-wire  # the hubs, the wirefilter and the bridges
srvns=foldarium-link-srv  # the servers
net=10.213.47
server=$net.1

# shellcheck source=tools/shareservers.sh
. "$(dirname "$0")/shareservers.sh"
say() { echo "sharelink: $*"; }
[ "$(id -u)" -eq 0 ] || { echo "sharelink: needs root" >&2; exit 1; }
[ -c /dev/fuse ] || { echo "sharelink: no /dev/fuse here" >&2; exit 1; }
for tool in vde_switch wirefilter ping ip smbd smbnetfs sshfs; do
    command -v "$tool" >/dev/null || { echo "sharelink: $tool is not installed" >&2; exit 1; }
done
if ip -4 -o addr | grep -q " $net\."; then
    echo "sharelink: $net.0/24 is in use here" >&2
    exit 1
fi

root=$(mktemp -d /tmp/foldarium-link.XXXXXX)
chmod 755 "$root"
pids=()   # servers, stopped at the end
mounts=()
madeuser=0
madesshdir=0
filter="" # the wirefilter's process group (its session), while one runs

unmount() { # mount point
    fusermount -u "$1" 2>/dev/null || fusermount -uz "$1" 2>/dev/null || true
}

stopfilter() {
    [ -n "$filter" ] || return 0
    kill -- "-$filter" 2>/dev/null
    for _ in $(seq 50); do
        pgrep -g "$filter" >/dev/null || break
        sleep 0.1
    done
    kill -9 -- "-$filter" 2>/dev/null
    filter=""
    return 0
}

cleanup() {
    set +e
    for m in "${mounts[@]}"; do unmount "$m"; done
    stoppids "${pids[@]}"
    stopfilter
    [ -f "$root/hub.pid" ] && stoppids "$(cat "$root/hub.pid")"
    ip netns del "$srvns" 2>/dev/null
    ip netns del "$wire" 2>/dev/null
    ip link del sharelinkc 2>/dev/null
    rm -rf "$root"
    [ "$madeuser" -eq 1 ] && userdel "$user" 2>/dev/null
    [ "$madesshdir" -eq 1 ] && rmdir /run/sshd 2>/dev/null
    return 0
}
trap cleanup EXIT
trap 'exit 1' INT TERM

listening() { ip netns exec "$srvns" ss -ltn | grep -q "$server:$1 "; }

# ---- the link ----
# here (sharelinkc) -- bridge B: tap B <- wirefilter -> hub: tap A -- bridge A -- the server
for ns in "$srvns" "$wire"; do
    if ip netns list | grep -qw "$ns"; then
        echo "sharelink: removing the namespace $ns a run before left" >&2
        ip netns del "$ns"
    fi
done
ip link del sharelinkc 2>/dev/null || true
ip netns add "$wire"
ip netns add "$srvns"
for side in A B; do
    ip -n "$wire" link add "sharelinkbr$side" type bridge
    ip -n "$wire" tuntap add dev "sharelink$side" mode tap
    ip -n "$wire" link set "sharelink$side" master "sharelinkbr$side"
done
ip link add sharelinkc type veth peer name sharelinkcw netns "$wire"
ip -n "$wire" link add sharelinksw type veth peer name sharelinks netns "$srvns"
ip -n "$wire" link set sharelinkcw master sharelinkbrB
ip -n "$wire" link set sharelinksw master sharelinkbrA
for l in lo sharelinkbrA sharelinkbrB sharelinkA sharelinkB sharelinkcw sharelinksw; do
    ip -n "$wire" link set "$l" up
done
ip addr add "$net.2/24" dev sharelinkc
ip link set sharelinkc up
ip -n "$srvns" addr add "$server/24" dev sharelinks
ip -n "$srvns" link set sharelinks up
ip -n "$srvns" link set lo up
ip netns exec "$wire" vde_switch --daemon --hub --tap sharelinkA --sock "$root/hub" \
    --pidfile "$root/hub.pid" </dev/null >"$root/hub.log" 2>&1
waitfor "vde_switch" test -S "$root/hub/ctl"

# The wirefilter between the hub and tap B, delaying each way by `ms`, in a
# session of its own (its pid is the group's). Its console reads stdin,
# which must stay open.
startfilter() { # ms
    stopfilter
    rm -f "$root/filter.pid"
    ip netns exec "$wire" setsid -f sh -c "echo \$\$ >'$root/filter.pid'; exec sh -c 'sleep infinity | wirefilter -v \"$root/hub\":tap://sharelinkB -d $1'" \
        </dev/null >"$root/filter.log" 2>&1
    waitfor "wirefilter" test -s "$root/filter.pid"
    filter=$(cat "$root/filter.pid")
    waitfor "the link" ping -c 1 -W 1 "$server" >/dev/null
}

# The round trip as ping measures it, in ms.
roundtrip() {
    ping -q -c 20 -i 0.05 "$server" | awk -F/ '/^rtt/ { printf "%.2f", $5 }'
}

# ---- the servers ----
shareuser "$user"
mkdir -p "$root"/srv/{smb,sftp} "$root"/mnt "$root/log"
chown "$user" "$root"/srv/{smb,sftp}
smb=$root/samba
password=$(sambaconfig "$smb" "$server" FOLDARIUMLINK "$root/srv/smb" "$user" "$root/log/smbd.log")
# A process group of its own: smbd stops its helpers by signalling its group.
set -m
ip netns exec "$srvns" smbd --foreground --no-process-group -s "$smb/smb.conf" \
    </dev/null >"$root/log/smbd.out" 2>&1 &
pids+=($!)
set +m
ssh=$root/ssh
sshdconfig "$ssh" "$server" 22 "$user" "$server"
ip netns exec "$srvns" /usr/sbin/sshd -D -f "$ssh/sshd_config" -E "$root/log/sshd.log" &
pids+=($!)
waitfor "smbd" listening 445
waitfor "sshd" listening 22
home=$root/home-smb
smbnetfsconfig "$home" "$server" "$user" "$password" "$root/log/smbnetfs.log"

# The built-in client, where the build has it (its worker beside the test
# program), finds the share user's credentials as a user's are found: in a
# file only its owner may read, never on a command line or in the environment.
builtin=0
if [ -x "$(dirname "$exe")/foldarium-smb" ]; then
    builtin=1
    export XDG_CONFIG_HOME=$root/config
    mkdir -p "$XDG_CONFIG_HOME/foldarium/credentials"
    (umask 077 && printf 'username=%s\npassword=%s\n' "$user" "$password" \
        >"$XDG_CONFIG_HOME/foldarium/credentials/$server")
fi

# Mounts each way anew through the link as it is now; sets `shares`.
mountall() {
    mkdir -p "$root/mnt/smb" "$root/mnt/sftp"
    HOME=$home smbnetfs -f "$root/mnt/smb" </dev/null >>"$root/log/smbnetfs.out" 2>&1 &
    mountpids=($!)
    mounts+=("$root/mnt/smb")
    waitfor "smbnetfs" test -d "$root/mnt/smb/$server/share"
    sshfsmount "$ssh" 22 "$user@$server:$root/srv/sftp" "$root/mnt/sftp" "$root/log/sshfs.out"
    mountpids+=($!)
    mounts+=("$root/mnt/sftp")
    waitfor "sshfs" mountpoint -q "$root/mnt/sftp"
    local s=$root/mnt/smb/$server/share
    export FOLDARIUM_SHARES="smbnetfs=$root/srv/smb|$s|$s;sshfs=$root/srv/sftp|$root/mnt/sftp|$root/mnt/sftp"
    [ "$builtin" -eq 1 ] &&
        FOLDARIUM_SHARES+=";builtin=$root/srv/smb|smb://$server/share|smb://$server/share"
    return 0
}

unmountall() {
    unmount "$root/mnt/smb"
    unmount "$root/mnt/sftp"
    stoppids "${mountpids[@]}"
    mounts=()
}

# The share benchmark over the link; its lines carry the round trip.
bench() { # label, command before the benchmark ("" or taskset's), bench arguments...
    local label=$1 pin=$2
    shift 2
    (cd "$root" && $pin "${benchexe:-$exe}" bench "$@") |
        sed -u "s/^share: /sharelink: $label: /" | tee -a "$root/figures"
}

# The best of two rounds at a delay: the first rebuild of a fresh run reads
# again what its file system's clock has not yet shown to have aged.
status=0
run() {
    # Half the round trip each way: about 0, 2.4 ms (an office LAN), 10 ms (a branch office).
    local halves=(0 1.2 5)
    [ "$sweep" -eq 1 ] && halves=(1.2)
    for half in "${halves[@]}"; do
        startfilter "$half"
        local rtt rounds=2
        rtt=$(roundtrip)
        say "link delayed by $half ms each way: round trip $rtt ms (ping)"
        mountall
        [ "$half" = 0 ] || [ "$full" -eq 1 ] && rounds=3
        if [ "$sweep" -eq 1 ]; then
            for n in 2 8 12 16 24 32; do
                bench "rtt $rtt ms, $n requests" "" --rounds=3 --floor=0 "--requests=$n" sshfs
                [ "$builtin" -eq 0 ] || [ "$n" -lt 16 ] ||
                    bench "rtt $rtt ms, $n requests" "" --rounds=3 --floor=0 "--requests=$n" builtin
            done
            unmountall
            continue
        fi
        # smbnetfs answers one request at a time (its floor is its load): at
        # a delay one round will do, and none at the branch office's but for
        # the full table.
        if [ "$half" = 0 ]; then
            bench "rtt $rtt ms" "" "--rounds=$rounds" --floor=24 smbnetfs
        elif [ "$full" -eq 1 ]; then
            bench "rtt $rtt ms" "" --rounds=1 --floor=24 smbnetfs
        elif [ "$half" = 1.2 ]; then
            bench "rtt $rtt ms" "" --rounds=1 --floor=0 smbnetfs
        fi
        bench "rtt $rtt ms" "" "--rounds=$rounds" --floor=24 sshfs
        [ "$builtin" -eq 1 ] && bench "rtt $rtt ms" "" "--rounds=$rounds" --floor=24 builtin
        if [ "$half" = 1.2 ]; then
            bench "rtt $rtt ms, processors 0,1" "taskset -c 0,1" "--rounds=$rounds" --floor=0 sshfs
            if [ -n "$against" ]; then
                local shares=$FOLDARIUM_SHARES
                export FOLDARIUM_SHARES=${shares#*;} # sshfs alone
                benchexe=$against bench "rtt $rtt ms, against, processors 0,1" "taskset -c 0,1"
                benchexe=$against bench "rtt $rtt ms, against" ""
                export FOLDARIUM_SHARES=$shares
            fi
            if [ "$full" -eq 1 ]; then
                for n in 2 8 16 32; do
                    bench "rtt $rtt ms, $n requests" "" "--rounds=$rounds" --floor=0 \
                        "--requests=$n" sshfs
                done
            fi
        fi
        unmountall
    done
    [ "$sweep" -eq 1 ] || goals
}

# The goals, from the figures printed above.
figure() { # label pattern, way, field (full|unchanged|one)
    awk -v label="$1" -v way="$2" -v field="$3" '
        index($0, "sharelink: " label) == 1 && index($0, ": " way ": load of") {
            if (field == "full") re = "full [0-9.]+"
            else if (field == "unchanged") re = "unchanged [0-9.]+"
            else re = "one change [0-9.]+"
            if (match($0, re)) { n = split(substr($0, RSTART, RLENGTH), w, " "); print w[n]; exit }
        }' "$root/figures"
}
goals() {
    local office branch
    office=$(grep -o 'rtt [0-9.]* ms: sshfs: load' "$root/figures" | sed -n 2p | cut -d: -f1)
    branch=$(grep -o 'rtt [0-9.]* ms: sshfs: load' "$root/figures" | sed -n 3p | cut -d: -f1)
    if [ -n "$office" ]; then
        local all two
        all=$(figure "$office:" sshfs full)
        two=$(figure "$office, processors 0,1:" sshfs full)
        say "goal: sshfs on 2 processors within 1.3x of all $(nproc) at $office: full load" \
            "$two s against $all s ($(awk -v a="$all" -v b="$two" 'BEGIN { printf "%.2fx", b / a }'))"
        all=$(figure "$office:" sshfs one)
        two=$(figure "$office, processors 0,1:" sshfs one)
        say "goal: the same, rebuild after one change: $two s against $all s" \
            "($(awk -v a="$all" -v b="$two" 'BEGIN { printf "%.2fx", b / a }'))"
    fi
    if grep -q ": builtin: load of" "$root/figures"; then
        say "goal: built-in full load <= 1.0 s at $office: $(figure "$office:" builtin full) s;" \
            "<= 2.5 s at $branch: $(figure "$branch:" builtin full) s"
        say "goal: built-in rebuild after one change <= 0.6 s at $office:" \
            "$(figure "$office:" builtin one) s; <= 1.5 s at $branch: $(figure "$branch:" builtin one) s"
    else
        say "goal: the built-in client is not in this build: no figures for it"
    fi
}
run || status=$?
if [ "$status" -ne 0 ]; then
    find "$root/log" -type f | while read -r f; do echo "== $f"; tail -n 20 "$f"; done >&2
fi
exit "$status"

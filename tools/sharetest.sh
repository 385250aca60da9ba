#!/usr/bin/env bash
# A catalog on real file servers: starts a Samba server and an SFTP server
# (openssh-server's internal-sftp) on 127.0.0.1 only, each with its own
# configuration, keys and private directories under one temporary root and
# its own share user; mounts each through FUSE as ten workstations A..J
# (smbnetfs; sshfs with dir_cache=no) and sshfs with its default options
# twice more; runs the share tests and the load figures over them.
# Whatever happens, it unmounts and stops what it started, by pid.
#   tools/sharetest.sh build-test/foldarium_share [test arguments, e.g. --gtest_filter=...]
# Needs root (a share user, port 445) and /dev/fuse.
set -euo pipefail
exe=$(realpath "$1")
shift
user=foldarium-share

[ "$(id -u)" -eq 0 ] || { echo "sharetest: needs root" >&2; exit 1; }
[ -c /dev/fuse ] || { echo "sharetest: no /dev/fuse here" >&2; exit 1; }

root=$(mktemp -d /tmp/foldarium-share.XXXXXX)
chmod 755 "$root"
pids=()
mounts=()
madeuser=0   # the share user and /run/sshd go again if this run made them
madesshdir=0

cleanup() {
    set +e
    for m in "${mounts[@]}"; do
        fusermount -u "$m" 2>/dev/null || fusermount -uz "$m" 2>/dev/null
    done
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null
    done
    # Each one ours: waited for (so it is reaped), killed outright after 5 s.
    for p in "${pids[@]}"; do
        for _ in $(seq 50); do
            [ "$(ps -o stat= -p "$p" 2>/dev/null | cut -c1)" = "" ] && break
            [ "$(ps -o stat= -p "$p" 2>/dev/null | cut -c1)" = Z ] && break
            sleep 0.1
        done
        kill -9 "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    rm -rf "$root"
    [ "$madeuser" -eq 1 ] && userdel "$user" 2>/dev/null
    [ "$madesshdir" -eq 1 ] && rmdir /run/sshd 2>/dev/null
    return 0
}
trap cleanup EXIT

# Waits up to 20 s for a condition.
waitfor() { # what, command...
    local what=$1; shift
    for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
    echo "sharetest: $what did not come up" >&2
    return 1
}
listening() { ss -ltn | grep -q "127.0.0.1:$1 "; }

# The share user: no password, no shell; Samba gets a password of this run,
# the SFTP server a key of this run.
if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
    madeuser=1
fi
usermod -p '*' "$user" # not locked: sshd refuses a locked account even with a key
stations="A B C D E F G H I J"
mkdir -p "$root"/srv/{smb,sftp} "$root/log"
for w in $stations; do mkdir -p "$root/mnt/smb$w" "$root/mnt/sftp$w"; done
mkdir -p "$root/mnt/sftpcachedA" "$root/mnt/sftpcachedB"
chown "$user" "$root"/srv/{smb,sftp}

# ---- Samba ----
# smbnetfs's libsmbclient always connects to port 445, so the server listens
# there, on the loopback address only.
if listening 445; then echo "sharetest: port 445 is taken on 127.0.0.1" >&2; exit 1; fi
smb=$root/samba
mkdir -p "$smb"/{private,lock,state,cache,pid,ncalrpc}
cat >"$smb/smb.conf" <<EOF
[global]
  netbios name = FOLDARIUMTEST
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server min protocol = SMB2
  private dir = $smb/private
  lock directory = $smb/lock
  state directory = $smb/state
  cache directory = $smb/cache
  pid directory = $smb/pid
  ncalrpc dir = $smb/ncalrpc
  passdb backend = tdbsam:$smb/private/passdb.tdb
  log file = $root/log/smbd.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[share]
  path = $root/srv/smb
  read only = no
  valid users = $user
# A share this user may not open (the built-in client's refusal).
[closed]
  path = $root/srv/smb
  read only = no
  valid users = root
EOF
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$smb/smb.conf" -s -a "$user" >/dev/null
# A process group of its own (job control on for this one start): smbd
# stops its helpers by signalling its whole group when it stops.
set -m
smbd --foreground --no-process-group -s "$smb/smb.conf" </dev/null >"$root/log/smbd.out" 2>&1 &
pids+=($!)
set +m
waitfor "smbd" listening 445

for w in $stations; do
    home=$root/home-smb$w
    mkdir -p "$home/.smb"
    cat >"$home/.smb/smb.conf" <<EOF
[global]
  client min protocol = SMB2
  disable netbios = yes
EOF
    cat >"$home/.smb/smbnetfs.conf" <<EOF
auth "127.0.0.1/share" "$user" "$password"
host "127.0.0.1" visible=true
use_libsecret "false"
stat_workaround_depth 0
log_file "$root/log/smbnetfs$w.log"
EOF
    chmod 600 "$home/.smb/smbnetfs.conf"
    HOME=$home smbnetfs -f "$root/mnt/smb$w" </dev/null >"$root/log/smbnetfs$w.out" 2>&1 &
    pids+=($!)
    mounts+=("$root/mnt/smb$w")
    waitfor "smbnetfs $w" test -d "$root/mnt/smb$w/127.0.0.1/share"
done

# ---- SFTP ----
ssh=$root/ssh
mkdir -p "$ssh"
# sshd wants its privilege-separation directory.
if [ ! -d /run/sshd ]; then mkdir -p /run/sshd && madesshdir=1; fi
ssh-keygen -q -t ed25519 -N '' -f "$ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh/client_key"
cp "$ssh/client_key.pub" "$ssh/authorized_keys"
chmod 644 "$ssh/authorized_keys"
port=2222
while listening "$port"; do port=$((port + 1)); done
cat >"$ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh/host_key
PidFile $ssh/sshd.pid
AuthorizedKeysFile $ssh/authorized_keys
AllowUsers $user
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
ForceCommand internal-sftp
AllowTcpForwarding no
X11Forwarding no
MaxStartups 30
EOF
/usr/sbin/sshd -D -f "$ssh/sshd_config" -E "$root/log/sshd.log" &
pids+=($!)
waitfor "sshd" listening "$port"
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$ssh/host_key.pub")" >"$ssh/known_hosts"

# sftp: with dir_cache=no (sshfs's own cache of names and attributes would
# answer for 20 s what another workstation changed meanwhile); sftpcached:
# as users mount it, with the defaults, which the program must refuse.
sshfsmount() { # name, options...
    local name=$1; shift
    sshfs -f -p "$port" -o BatchMode=yes,IdentityFile="$ssh/client_key" "$@" \
        -o UserKnownHostsFile="$ssh/known_hosts",StrictHostKeyChecking=yes \
        "$user@127.0.0.1:$root/srv/sftp" "$root/mnt/$name" </dev/null >"$root/log/$name.out" 2>&1 &
    pids+=($!)
    mounts+=("$root/mnt/$name")
    # One at a time: sshd turns away logins beyond ten unauthenticated at once.
    waitfor "sshfs $name" mountpoint -q "$root/mnt/$name"
}
for w in $stations; do sshfsmount "sftp$w" -o dir_cache=no; done
for w in A B; do sshfsmount "sftpcached$w"; done

# The built-in client finds the share user's credentials as a user's are
# found: a file readable by its owner only, never a command line or the environment.
export XDG_CONFIG_HOME=$root/config
mkdir -p "$XDG_CONFIG_HOME/foldarium/credentials"
(umask 077 && printf 'username=%s\npassword=%s\n' "$user" "$password" \
    >"$XDG_CONFIG_HOME/foldarium/credentials/127.0.0.1")
builtin="builtin=$root/srv/smb|smb://127.0.0.1/share|smb://127.0.0.1/share"
smbpaths="$root/srv/smb" sftppaths="$root/srv/sftp"
for w in $stations; do
    smbpaths+="|$root/mnt/smb$w/127.0.0.1/share"
    sftppaths+="|$root/mnt/sftp$w"
done
export FOLDARIUM_SHARES="smb=$smbpaths;sftp=$sftppaths;sftpcached=$root/srv/sftp|$root/mnt/sftpcachedA|$root/mnt/sftpcachedB;$builtin"
status=0
(cd "$root" && "$exe" "$@") || status=$?
(cd "$root" && "$exe" bench) || status=$?
if [ "$status" -ne 0 ]; then
    find "$root/log" -type f | while read -r f; do echo "== $f"; tail -n 20 "$f"; done >&2
fi
exit "$status"

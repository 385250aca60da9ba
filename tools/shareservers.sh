# shellcheck shell=bash disable=SC2034
# Sourced by the share scripts: the configuration of the Samba and SFTP
# servers they start, each under one temporary root with its own keys,
# password and private directories, and how their processes are waited for
# and stopped.

# Waits up to 20 s for a condition.
waitfor() { # what, command...
    local what=$1
    shift
    for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
    echo "$(basename "$0" .sh): $what did not come up" >&2
    return 1
}

# Stops the pids given, each ours: waited for (so it is reaped), killed
# outright after 5 s.
stoppids() { # pid...
    local p
    for p in "$@"; do kill "$p" 2>/dev/null; done
    for p in "$@"; do
        for _ in $(seq 50); do
            case "$(ps -o stat= -p "$p" 2>/dev/null | cut -c1)" in "" | Z) break ;; esac
            sleep 0.1
        done
        kill -9 "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    return 0
}

# The share user: no password, no shell; Samba gets a password of this run,
# the SFTP server a key of this run. Sets madeuser=1 when this run made it.
shareuser() { # user
    if ! id "$1" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$1"
        madeuser=1
    fi
    usermod -p '*' "$1" # not locked: sshd refuses a locked account even with a key
}

# Samba's configuration and its share user's password (printed) in `dir`:
# one share, "share", of `path`, on `address` port 445 only.
sambaconfig() { # dir, address, netbios name, share path, user, log file
    local dir=$1 address=$2 name=$3 path=$4 user=$5 log=$6
    mkdir -p "$dir"/{private,lock,state,cache,pid,ncalrpc}
    cat >"$dir/smb.conf" <<EOF
[global]
  netbios name = $name
  server role = standalone server
  interfaces = $address
  bind interfaces only = yes
  smb ports = 445
  disable netbios = yes
  server min protocol = SMB2
  private dir = $dir/private
  lock directory = $dir/lock
  state directory = $dir/state
  cache directory = $dir/cache
  pid directory = $dir/pid
  ncalrpc dir = $dir/ncalrpc
  passdb backend = tdbsam:$dir/private/passdb.tdb
  log file = $log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[share]
  path = $path
  read only = no
  valid users = $user
EOF
    local password
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
    printf '%s\n%s\n' "$password" "$password" | smbpasswd -c "$dir/smb.conf" -s -a "$user" >/dev/null
    echo "$password"
}

# smbnetfs's configuration for one workstation whose home is `home`.
smbnetfsconfig() { # home, address, user, password, log file
    mkdir -p "$1/.smb"
    cat >"$1/.smb/smb.conf" <<EOF
[global]
  client min protocol = SMB2
  disable netbios = yes
EOF
    cat >"$1/.smb/smbnetfs.conf" <<EOF
auth "$2/share" "$3" "$4"
host "$2" visible=true
use_libsecret "false"
stat_workaround_depth 0
log_file "$5"
EOF
    chmod 600 "$1/.smb/smbnetfs.conf"
}

# The SFTP server's keys and configuration in `dir` (openssh-server's
# internal-sftp, key login of `user` only); its known_hosts line names
# `hostname`. Makes /run/sshd when missing, setting madesshdir=1.
sshdconfig() { # dir, address, port, user, known host name
    local dir=$1
    mkdir -p "$dir"
    if [ ! -d /run/sshd ]; then mkdir -p /run/sshd && madesshdir=1; fi
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key"
    cp "$dir/client_key.pub" "$dir/authorized_keys"
    chmod 644 "$dir/authorized_keys"
    cat >"$dir/sshd_config" <<EOF
ListenAddress $2
Port $3
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
AllowUsers $4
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
EOF
    echo "$5 $(cut -d' ' -f1,2 "$dir/host_key.pub")" >"$dir/known_hosts"
}

# An sshfs mount in the foreground as a job (its pid in $!), as every
# workstation of ours mounts: dir_cache=no, since sshfs's own cache of names
# and attributes would answer for 20 s what another workstation changed.
sshfsmount() { # ssh dir, port, user@address:dir, mount point, log
    sshfs -f -p "$2" -o dir_cache=no,BatchMode=yes,IdentityFile="$1/client_key" \
        -o UserKnownHostsFile="$1/known_hosts",StrictHostKeyChecking=yes \
        "$3" "$4" </dev/null >>"$5" 2>&1 &
}

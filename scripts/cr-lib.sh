#!/usr/bin/env bash
# Tries the README's two commands as a new user would, on fresh minimal systems:
# debootstrap chroots (variant minbase) of Debian 12, Debian 13 and, where the
# network reaches its archive, Ubuntu 24.04. Each command runs on its own fresh
# copy of the system with a fresh clone of this checkout's HEAD:
#   ./run orvante    as a user without sudo (it must say what to do, in one line),
#                    as a user with sudo, and as root: under an Xvfb inside the
#                    chroot, a screenshot of the window, then the space bar;
#   ./run-tests      as root.
# Prints per system and command: status, time, download, disk added, the first
# error. Run by hand, as root; it downloads several hundred MB per system.
#   scripts/clean-room [debian-12|debian-13|ubuntu-24.04 ...]   (default: all)
# Work folder: TWIN_CLEAN_ROOM (default /var/tmp/twin-clean-room): the systems
# are kept in base/ and reused, each run's log and screenshot in runs/, and
# the table in results.md. TWIN_CLEAN_ROOM_CPUS (default 0-5) are the CPUs the
# commands may use, so their builds see that many.
set -euo pipefail

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
work=$(realpath -m "${TWIN_CLEAN_ROOM:-/var/tmp/twin-clean-room}")
cpus=${TWIN_CLEAN_ROOM_CPUS:-0-5}
systems=("$@")
[ ${#systems[@]} -gt 0 ] || systems=(debian-12 debian-13 ubuntu-24.04)

die() { echo "clean-room: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, chroot, mounts)"
case "$work/" in "$repo"/*) die "$work is inside the checkout; choose a folder outside it" ;; esac
for tool in debootstrap unshare chroot curl gpgv taskset; do
  command -v "$tool" >/dev/null || die "$tool not found (apt-get install debootstrap util-linux curl gpgv)"
done
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "clean-room: note: uncommitted changes are not tried, only HEAD $(git -C "$repo" rev-parse --short HEAD)" >&2
mkdir -p "$work/base" "$work/runs"

# The machine's own Debian mirror, from its apt sources (one-line or deb822).
host_uri() {
  local pattern=$1
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' -e 's/^URIs: *//p' | tr ' ' '\n' |
    grep -E "$pattern" | head -n 1 || true
}
debian_mirror=$(host_uri '/debian/?$'); debian_mirror=${debian_mirror:-http://deb.debian.org/debian}
debian_security=$(host_uri '/debian-security/?$'); debian_security=${debian_security:-http://deb.debian.org/debian-security}
ubuntu_mirror=$(host_uri '/ubuntu/?$'); ubuntu_mirror=${ubuntu_mirror:-http://archive.ubuntu.com/ubuntu}
# Ubuntu's archive signing key (2018); its keyring is fetched from the archive
# and trusted only if this key signs the release.
ubuntu_key=F6ECB3762474EDA9D21B7022871920D1991BC93C

ubuntu_keyring() {
  local keyring=$work/base/ubuntu-archive-keyring.gpg dir
  if [ -f /usr/share/keyrings/ubuntu-archive-keyring.gpg ]; then
    echo /usr/share/keyrings/ubuntu-archive-keyring.gpg; return
  fi
  if [ ! -f "$keyring" ]; then
    dir=$(mktemp -d)
    curl -sSf -o "$dir/InRelease" "$ubuntu_mirror/dists/noble/InRelease"
    local deb
    deb=$(curl -sSf "$ubuntu_mirror/dists/noble/main/binary-amd64/Packages.gz" | gzip -dc |
      awk '/^Package: ubuntu-keyring$/ {p = 1} p && /^Filename:/ {print $2; exit}')
    curl -sSf -o "$dir/keyring.deb" "$ubuntu_mirror/$deb"
    dpkg-deb -x "$dir/keyring.deb" "$dir/x"
    gpgv --status-fd 1 --keyring "$dir/x/usr/share/keyrings/ubuntu-archive-keyring.gpg" "$dir/InRelease" 2>/dev/null |
      grep -q "VALIDSIG $ubuntu_key" || { rm -rf "$dir"; die "Ubuntu's release is not signed by $ubuntu_key"; }
    cp "$dir/x/usr/share/keyrings/ubuntu-archive-keyring.gpg" "$keyring"
    rm -rf "$dir"
  fi
  echo "$keyring"
}

# Makes base/NAME once: debootstrap, the system's usual apt sources, DNS.
make_base() {
  local name=$1 base=$work/base/$1 suite mirror
  [ -d "$base" ] && return 0
  case "$name" in
    debian-12) suite=bookworm ;;
    debian-13) suite=trixie ;;
    ubuntu-24.04) suite=noble ;;
    *) die "unknown system $name (debian-12, debian-13, ubuntu-24.04)" ;;
  esac
  echo "clean-room: debootstrap $name ($suite)" >&2
  rm -rf "$base.tmp"
  if [ "$name" = ubuntu-24.04 ]; then
    mirror=$ubuntu_mirror
    # debootstrap names every Ubuntu release after gutsy's script.
    debootstrap --variant=minbase --components=main,universe --keyring="$(ubuntu_keyring)" \
      "$suite" "$base.tmp" "$mirror" /usr/share/debootstrap/scripts/gutsy >"$work/base/$name.log" 2>&1 ||
      die "debootstrap $name failed; see $work/base/$name.log"
    printf 'deb %s %s main universe\n' "$mirror" "$suite" "$mirror" "$suite-updates" "$mirror" "$suite-security" \
      >"$base.tmp/etc/apt/sources.list"
  else
    mirror=$debian_mirror
    debootstrap --variant=minbase "$suite" "$base.tmp" "$mirror" >"$work/base/$name.log" 2>&1 ||
      die "debootstrap $name failed; see $work/base/$name.log"
    printf 'deb %s %s main\n' "$mirror" "$suite" "$mirror" "$suite-updates" "$debian_security" "$suite-security" \
      >"$base.tmp/etc/apt/sources.list"
  fi
  rm -f "$base.tmp"/etc/apt/sources.list.d/*
  mv "$base.tmp" "$base"
}

# Runs a shell script in the chroot ROOT, in a mount namespace of its own so the
# mounts go away with it: chroot ROOT SCRIPT
in_chroot() {
  local root=$1 script=$2
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  unshare --mount --propagation private -- bash -c '
    set -e
    root=$1
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    exec taskset -c "$3" chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 bash -c "$2"' _ "$root" "$script" "$cpus"
}

megabytes() { echo $(( ($1 + 524288) / 1048576 )); }
bytes_of() { { du -sbxc "$@" 2>/dev/null || true; } | awk '$2 == "total" {s = $1} END {print s + 0}'; }

# What apt and npm fetched inside ROOT since the caches were emptied.
downloaded() {
  local root=$1
  bytes_of "$root"/var/cache/apt/archives/*.deb "$root"/root/.npm "$root"/home/*/.npm
}

# The commands each row runs, as a script for bash inside the chroot. The X
# tools the harness itself needs (Xvfb, xdotool, xwd) are installed before the
# row starts and counted apart.
run_orvante='
  cd "$HOME/twin-paradox"
  Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xvfb=$!
  export DISPLAY=:7
  ./run orvante >/tmp/run.log 2>&1 &
  run=$!
  window=""
  for _ in $(seq 1 1800); do
    window=$(xdotool search --name "^orvante" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 $run 2>/dev/null || break
    sleep 0.5
  done
  if [ -n "$window" ]; then
    sleep 1
    xwd -silent -id "$window" >/tmp/window.xwd || true
    timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key space
    for _ in $(seq 1 40); do kill -0 $run 2>/dev/null || break; sleep 0.25; done
    kill -0 $run 2>/dev/null && { echo "orvante still running 10 s after the space bar" >>/tmp/run.log; kill $run; }
  else
    echo "no orvante window appeared" >>/tmp/run.log
  fi
  wait $run; status=$?
  kill $xvfb 2>/dev/null || true
  exit $status
'

# One row: SYSTEM LABEL USER COMMAND-SCRIPT [PACKAGES the harness installs first]
row() {
  local system=$1 label=$2 user=$3 script=$4 tools=${5:-} dir root home prep=0 start end status
  dir=$work/runs/$system-$label
  root=$dir/root
  rm -rf "$dir"; mkdir -p "$dir"
  echo "clean-room: $system: $label" >&2
  cp -a "$work/base/$system" "$root"
  home=/root
  if [ "$user" != root ]; then
    home=/home/$user
    in_chroot "$root" "useradd -m -s /bin/bash $user" >>"$dir/prepare.log" 2>&1
  fi
  if [ -n "$tools" ]; then
    in_chroot "$root" "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $tools" \
      >>"$dir/prepare.log" 2>&1 || { echo "$system | $label | preparing failed, see $dir/prepare.log" >>"$work/rows"; return; }
    prep=$(downloaded "$root")
    if [[ " $tools " == *" sudo "* ]]; then
      echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"; chmod 440 "$root/etc/sudoers.d/$user"
    fi
    # A fresh system has none of the harness's package lists either.
    in_chroot "$root" "apt-get clean && rm -rf /var/lib/apt/lists/*" >>"$dir/prepare.log" 2>&1
  fi
  git clone --quiet "$repo" "$root$home/twin-paradox"
  in_chroot "$root" "chown -R $user: $home/twin-paradox" >>"$dir/prepare.log" 2>&1
  local before
  before=$(bytes_of "$root")
  local as_user="cd $home/twin-paradox && HOME=$home bash -c $(printf %q "$script")"
  [ "$user" = root ] || as_user="su - $user -c $(printf %q "cd ~/twin-paradox && $script")"
  start=$(date +%s)
  set +e
  in_chroot "$root" "$as_user" >"$dir/log" 2>&1
  status=$?
  set -e
  end=$(date +%s)
  [ -f "$root/tmp/run.log" ] && cp "$root/tmp/run.log" "$dir/run.log"
  local log=$dir/log
  [ -f "$dir/run.log" ] && log=$dir/run.log
  local added first owned=""
  added=$(( $(bytes_of "$root") - before ))
  if [ "$status" -eq 0 ]; then first="-"; else
    first=$(grep -m 1 -E '^E: |rror|FAILED|Failed|not found|fatal|needs root' "$log" | cut -c 1-160)
    first=${first:-$(tail -n 1 "$log" | cut -c 1-160)}
  fi
  if [ "$user" != root ]; then
    owned=", root-owned files in the checkout: $(find "$root$home/twin-paradox" -user root | wc -l)"
  fi
  [ -f "$root/tmp/window.xwd" ] && cp "$root/tmp/window.xwd" "$dir/window.xwd" && owned="$owned, screenshot $dir/window.xwd"
  printf '| %s | %s | %s | %s s | %s MB (+%s MB tools) | %s MB | %s%s |\n' "$system" "$label" "$status" $((end - start)) \
    "$(megabytes "$(( $(downloaded "$root") - prep ))")" "$(megabytes "$prep")" "$(megabytes "$added")" \
    "${first//|/\\|}" "$owned" >>"$work/rows"
  # The systems are large once the tests are set up; only the logs are kept.
  rm -rf "$root"
}


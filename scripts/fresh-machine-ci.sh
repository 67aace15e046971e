#!/usr/bin/env bash
# Runs .ci/run the way CI meets it on a machine that has nothing: a fresh Debian 12 minimal root made with
# debootstrap, a clean clone of the current commit inside it, no standard input, CI=true, as root.
# Usage: scripts/fresh-machine-ci.sh DIR [CPUS]
#   DIR   where the root filesystem goes (must not exist or be empty; keep it outside the repository). It is
#         left in place afterwards so a failure can be looked into; remove it with `rm -rf DIR` (nothing is
#         mounted there once this script has ended).
#   CPUS  how many cores the run may use (default 2): .ci/run builds with $(nproc), which follows the affinity.
# Only committed work is tested: the clone is of HEAD; the old compilers' release sources (../shared/toolchains
# beside the repository, or $POCKET3D_OLD_TOOLCHAIN_SOURCES) are copied in beside it. The log is DIR.log, beside
# the root. /proc, /sys, /dev and /tmp are the host's, mounted for the run and unmounted at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 DIR [CPUS]" >&2; exit 2; }
dir=$(realpath -m "$1")
cpus=${2:-2}
repo=$PWD
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 2; }
case "$dir/" in "$repo"/*) echo "$0: $dir is inside the repository" >&2; exit 2 ;; esac
if [ -e "$dir" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "$0: $dir is not empty (remove it first)" >&2
    exit 2
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed debootstrap; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

# The same mirror as this machine's own sources.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
log="$dir.log"
: >"$log"
echo "fresh root in $dir from $mirror (log: $log)"
mkdir -p "$dir"
debootstrap --variant=minbase bookworm "$dir" "$mirror" >>"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; echo "debootstrap failed" >&2; exit 1; }
cp /etc/resolv.conf "$dir/etc/resolv.conf"

# A clean clone of the commit under test, made from the outside (the fresh root has no git yet).
sha=$(git rev-parse HEAD)
git clone -q --no-hardlinks "$repo" "$dir/ci/pocket3d"
git -C "$dir/ci/pocket3d" checkout -q --detach "$sha"
# The old compilers' release sources, where scripts/arm/old-toolchain.sh looks for them: beside the clone.
toolchain_sources=${POCKET3D_OLD_TOOLCHAIN_SOURCES:-$repo/../shared/toolchains}
if [ -d "$toolchain_sources" ]; then
    mkdir -p "$dir/ci/shared"
    cp -r "$toolchain_sources" "$dir/ci/shared/toolchains"
else
    echo "$0: no $toolchain_sources: the old-toolchain check will fail" >&2
fi

# A process of the run may still be ending when .ci/run returns (an X server, say): retry, then detach lazily,
# so that nothing of the host stays mounted under DIR.
cleanup() {
    local m
    for m in tmp sys dev proc; do
        mountpoint -q "$dir/$m" || continue
        umount -R "$dir/$m" 2>/dev/null || { sleep 3; umount -R "$dir/$m" 2>/dev/null; } || umount -R -l "$dir/$m" ||
            echo "$0: could not unmount $dir/$m: unmount it before removing $dir" >&2
    done
}
trap cleanup EXIT
mount -t proc proc "$dir/proc"
mount --rbind /sys "$dir/sys" && mount --make-rslave "$dir/sys"
mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev"
# The host's /tmp, so that the X servers of the window test and of anything else on this machine see each other's
# display locks: they share one network namespace, hence the abstract X sockets, and would otherwise both take :99.
mount --bind /tmp "$dir/tmp"

# This machine's own certificate authorities (a network that inspects TLS has one of its own), as CI sees them:
# the fresh root's ca-certificates adds them to its bundle when it is installed, and the variables that point
# programs (node's npm among them) at the bundle are passed on.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$dir/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$dir/usr/local/share/ca-certificates/"
fi
ca_env=()
for v in NODE_EXTRA_CA_CERTS SSL_CERT_FILE CURL_CA_BUNDLE GIT_SSL_CAINFO REQUESTS_CA_BUNDLE; do
    [ -n "${!v:-}" ] && ca_env+=("$v=${!v}")
done

echo "running .ci/run on $sha in the fresh root ($cpus cores)"
start=$(date +%s)
status=0
taskset -c "0-$((cpus - 1))" chroot "$dir" /usr/bin/env -i HOME=/root CI=true TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${ca_env[@]}" \
    bash -c 'cd /ci/pocket3d && bash .ci/run' </dev/null >>"$log" 2>&1 || status=$?
echo ".ci/run exited with $status after $(( $(date +%s) - start )) s; last lines of $log:"
tail -n 15 "$log"
exit $status

#!/usr/bin/env bash
# What each tools/dev.sh command downloads and adds to the disk on a fresh
# Debian 12, and what `apt install` of the package does: apt's own "Need to
# get" and "will be used" for the packages the command names (tools/dev.sh
# packages), in a chroot of a minimal Debian 12 that nothing is installed
# into. Run as root; needs debootstrap and Debian's mirror.
#
#   tools/install_sizes.sh CHROOT [PACKAGE.deb] [MIRROR]
#
# CHROOT is made with debootstrap (--variant=minbase) where it is not there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$1
package=${2:-build-package/duskhorizon_1.0.0_amd64.deb}
mirror=${3:-http://deb.debian.org/debian}

if [ ! -d "$root/etc/apt" ]; then
    debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
fi
# The suites a Debian 12 machine has, its updates and security's among them.
cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
SOURCES
chroot "$root" dpkg --add-architecture arm64
chroot "$root" apt-get update -qq

sizes() {  # WHAT APT-ARGUMENTS...: apt's two figures, for WHAT
    local what=$1 said
    shift
    said=$(chroot "$root" apt-get install --assume-no "$@" 2>/dev/null || true)
    printf '| %s | %s | %s |\n' "$what" \
        "$(sed -n 's/^Need to get \([^ ]* [kMG]*B\).*/\1/p' <<<"$said")" \
        "$(sed -n 's/^After this operation, \([^ ]* [kMG]*B\) of additional.*/\1/p' <<<"$said")"
}

echo "| installs | download | on disk |"
echo "|---|---|---|"
cp "$package" "$root/tmp/"
sizes "\`apt install ./$(basename "$package")\`" "/tmp/$(basename "$package")"
rm -f "$root/tmp/$(basename "$package")"
for command in run test check sanitize fuzz package "package arm64" web web-test; do
    # shellcheck disable=SC2086 # the command's word and its argument
    read -ra needed <<<"$(tools/dev.sh packages $command)"
    sizes "\`tools/dev.sh $command\`" --no-install-recommends "${needed[@]}"
done

#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Idempotent and quiet when
# everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev nlohmann-json3-dev libcli11-dev libfmt-dev libudev-dev linux-libc-dev
  # the update check: downloads (libcurl, with the certificate authorities HTTPS is checked
  # against) and their SHA-256 (libcrypto)
  libcurl4-openssl-dev ca-certificates libssl-dev
  # the window (Qt 6 widgets; SVG for rendering the skin at build time), its font, and a virtual
  # display for the demo, the screenshots and the window's tests
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev fonts-dejavu-core xvfb xauth
  # music lighting: the system sound through the PulseAudio client library; the tests run their
  # own sound server on a null sink and play generated tones into it
  libpulse-dev pulseaudio pulseaudio-utils sox
  # the end-to-end test in a virtual machine (scripts/vm-test.sh)
  qemu-system-x86 busybox-static cpio xz-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

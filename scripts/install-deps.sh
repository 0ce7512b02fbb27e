#!/usr/bin/env bash
# Installs the Debian packages Spacelet needs to build, run and test, when missing.
# Run as root (or with sudo) on Debian 12. Usage: install-deps.sh [run|test]
set -euo pipefail

what=${1:-test}

run_packages=(
  cmake ninja-build g++ pkg-config
  libgtk-3-dev
  libx11-xcb-dev
  libgtk-layer-shell-dev
  xvfb xauth openbox tint2 x11-utils imagemagick
)
test_packages=(
  "${run_packages[@]}"
  libgtest-dev libgmock-dev googletest libbenchmark-dev libxtst-dev valgrind
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  wine wine32:i386
  xdotool x11-apps strace zenity
  libgtk-layer-shell-dev sway waybar grim wtype mutter weston xwayland dbus jq
  fluxbox icewm lxpanel xfwm4 xfce4-panel
  twm marco kwin-x11 kwin-wayland qtwayland5 x11-xserver-utils plasma-workspace plasma-desktop
  lintian desktop-file-utils appstream
  clang-format-14
  fuse3 libfuse3-dev
  fonts-wine stress-ng
  at-spi2-core dbus-daemon libatspi2.0-dev
  x11-xserver-utils gvfs
  orca speech-dispatcher marco mate-settings-daemon-common mate-panel xfconf
)

if [[ $what == run ]]; then
  wanted=("${run_packages[@]}")
else
  wanted=("${test_packages[@]}")
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

# wine32 is an i386 package: the architecture must be known to dpkg first.
if printf '%s\n' "${wanted[@]}" | grep -q ':i386$'; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    need_update=1
  fi
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [[ ${#missing[@]} -eq 0 && -z ${need_update:-} ]]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second build) may hold the lock a while.
apt=(apt-get -o DPkg::Lock::Timeout=900)
"${sudo_cmd[@]}" "${apt[@]}" update -q
if [[ ${#missing[@]} -gt 0 ]]; then
  "${sudo_cmd[@]}" "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

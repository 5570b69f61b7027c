#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

PACKAGES=(
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev
  libsqlite3-dev zlib1g-dev libzip-dev libharfbuzz-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  cmake ninja-build g++ pkg-config ccache
  fonts-lmodern fonts-texgyre-math fonts-dejavu-core fonts-wqy-microhei
  tzdata xvfb xauth xdotool
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl strace
)

# Needed only when the application runs (not by the build or the tests):
# adb drives Android phones for the phone photo window. Installed with
# --runtime, which scripts/run.sh passes.
RUNTIME_PACKAGES=(adb)
if [ "${1:-}" = "--runtime" ]; then
  PACKAGES+=("${RUNTIME_PACKAGES[@]}")
fi

# One query for all of them (a second run of scripts/run.sh starts at once).
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)"
missing=()
for p in "${PACKAGES[@]}"; do
  if [[ $'\n'"$installed"$'\n' != *$'\n'"$p install ok installed"$'\n'* ]]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

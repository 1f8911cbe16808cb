#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those that are missing),
# configures and builds the project into build/ (RelWithDebInfo: Release's
# optimisation with debug information), then writes a demo master with the
# command-line tool and prints what the plug-in reads back from it.
set -euo pipefail

# The tests link GoogleMock, which libgtest-dev does not pull in; and an install
# without recommends brings no build program unless one is named (make, for
# CMake's "Unix Makefiles" generator below). A test builds a host program
# against an installed prefix with pkg-config, as well as with CMake.
packages=(cmake make g++ libxerces-c-dev libboost-dev libboost-filesystem-dev libboost-system-dev
          libyaml-cpp-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev pkg-config)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" --parallel "$(nproc)"

# The demo is the proof that the whole road works (program, host library,
# plug-in, writing and reading back): when it fails, the set-up fails.
if ! "$root/build/tools/sphyr-adm-bwf" demo "$root/build/demo.wav"; then
  echo "setup.sh: FAILED: the build finished, but the demo master could not be written and read back (see above)." >&2
  exit 1
fi

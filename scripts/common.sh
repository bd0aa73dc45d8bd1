# Shared set-up for scripts/run and scripts/test: install what is missing, then configure and build.
# Sourced, not run.

set -euo pipefail

QUORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the build and the tests need.
QUORVEL_PACKAGES=(
  cmake g++ make pkg-config procps python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libicu-dev libasio-dev libexpat1-dev
  libcairo2-dev libpango1.0-dev fonts-inter fonts-dejavu-core fontconfig
)

quorvel_install_packages() {
  local missing=()
  local package
  for package in "${QUORVEL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# quorvel_build BUILD_DIR BUILD_TYPE [cmake options...]
quorvel_build() {
  local dir="$1" type="$2"
  shift 2
  cmake -S "$QUORVEL_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

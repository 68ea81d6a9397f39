# Shared by the scripts: goes to the top of the checkout, installs packages and runs builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_packages=(g++ cmake ninja-build libssl-dev openssl libengine-gost-openssl libgcrypt20-dev
  libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
build_packages+=(pkgconf libcairo2-dev libxcb1-dev libxkbcommon-x11-dev fonts-liberation)

# Installs those of the given Debian packages that are missing.
install_packages() {
  local package missing=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0

  echo "Installing ${missing[*]}" >&2
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=300)
  ((EUID == 0)) || apt=(sudo "${apt[@]}")
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
}

# build PRESET [TARGET...]
build() {
  local preset=$1
  shift
  install_packages "${build_packages[@]}"
  if [[ $preset == windows ]]; then
    install_packages libgcrypt-mingw-w64-dev googletest
    scripts/windows-dependencies
  fi
  cmake --preset "$preset" --log-level=WARNING >/dev/null
  cmake --build "build/$preset" ${1:+--target "$@"}
}

usage() {
  echo "usage: $*" >&2
  exit 2
}

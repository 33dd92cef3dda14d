# Sourced by the other scripts: installs the Debian packages the build needs when any is missing.
ML_PACKAGES=(build-essential cmake ninja-build pkg-config git
  libglm-dev libbullet-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgles-dev libegl-dev libstb-dev libcurl4-openssl-dev fonts-dejavu-core
  libegl-mesa0 libgl1-mesa-dri python3)

ml_install_deps() {
  local missing=()
  for p in "${ML_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

ml_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ml_jobs="$(nproc 2>/dev/null || echo 2)"

ml_build() {
  local preset="$1"
  cmake --preset "$preset" -S "$ml_root" ${ML_CMAKE_ARGS:-} >/dev/null
  cmake --build --preset "$preset" -j "$ml_jobs"
}

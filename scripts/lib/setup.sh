# Installs what the build and the tests need, when it is missing (Debian 12).
# Sourced by scripts/run.sh and scripts/test.sh.

TOVRIN_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libdeflate-dev libisal-dev
  mingw-w64 g++-mingw-w64-x86-64-posix wine64
  xvfb xauth x11-utils xdotool xclip imagemagick openbox
  fonts-open-sans fonts-noto-cjk   # the test prefix's interface face, and its CJK fallback
  python3 openssl procps lldb-15 libcdr-tools
)

tovrin_install_missing() {
  local missing=()
  local p
  for p in "${TOVRIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || return 1
}

tovrin_configure_build() {   # preset...
  local preset
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null || { echo "configure failed: $preset" >&2; return 1; }
    cmake --build --preset "$preset" -j "$(nproc)" || { echo "build failed: $preset" >&2; return 1; }
  done
}

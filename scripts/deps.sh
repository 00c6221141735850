# Sourced by the scripts: installs the Debian/Ubuntu packages the project needs
# when they are missing (as root, or through sudo when it is available).
# Packages for building the modules and running the demo.
demo_packages=(cmake g++ make octave liboctave-dev gnuplot-nox fonts-freefont-otf librandom123-dev)
# Packages the test suite needs on top of those.
test_packages=(googletest libgtest-dev valgrind clang libclang-rt-14-dev libomp-14-dev slurm-wlm munge iproute2 util-linux)

ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Missing packages: ${missing[*]} (run as root or install sudo)" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# shellcheck shell=bash
# Shared by scripts/run and scripts/test: installs the Debian packages that are missing,
# then configures and builds into build/ at the top of the tree (build-asan/ for the
# sanitizer build of scripts/test --sanitize).

KESTROVA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KESTROVA_BUILD=$KESTROVA_ROOT/build
KESTROVA_PACKAGES=$KESTROVA_ROOT/scripts/packages.txt

# The package names of a list file, one a line.
kestrova_packages() {
    sed -e 's/#.*//' "${1:-$KESTROVA_PACKAGES}" | tr -s '[:space:]' '\n' | sed -e '/^$/d'
}

# The packages of the list that are not installed, one a line.
kestrova_missing_packages() {
    local -a wanted
    local -A installed=()
    local pkg status
    mapfile -t wanted < <(kestrova_packages "${1:-$KESTROVA_PACKAGES}")
    [ "${#wanted[@]}" -eq 0 ] && return 0
    # One query for all; names dpkg does not know are simply not printed.
    while read -r pkg status; do
        [ "$status" = installed ] && installed[$pkg]=1
    done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)
    for pkg in "${wanted[@]}"; do
        [ -n "${installed[$pkg]:-}" ] || printf '%s\n' "$pkg"
    done
}

# Installs the missing packages of the list; asks apt nothing when none is missing.
kestrova_install_missing() {
    local -a missing sudo=()
    mapfile -t missing < <(kestrova_missing_packages "${1:-$KESTROVA_PACKAGES}")
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Installing packages needs root or sudo. Missing: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 \
        install -y --no-install-recommends "${missing[@]}"
}

# Configures and builds into $KESTROVA_BUILD; extra arguments go to the configuration.
# Compiler warnings are errors where KESTROVA_WERROR=ON, and by default under CI (CI set).
kestrova_build() {
    local werror=${KESTROVA_WERROR:-}
    if [ -z "$werror" ]; then
        if [ -n "${CI:-}" ] && [ "${CI:-}" != false ]; then werror=ON; else werror=OFF; fi
    fi
    cmake -S "$KESTROVA_ROOT" -B "$KESTROVA_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTROVA_WERROR="$werror" "$@"
    cmake --build "$KESTROVA_BUILD" -j"$(nproc)"
}

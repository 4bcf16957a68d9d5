# shellcheck shell=bash disable=SC2317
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

# Configures $KESTROVA_BUILD; the arguments go to the configuration. Compiler warnings are
# errors where KESTROVA_WERROR=ON, and by default under CI (CI set).
kestrova_configure() {
    local werror=${KESTROVA_WERROR:-}
    if [ -z "$werror" ]; then
        if [ -n "${CI:-}" ] && [ "${CI:-}" != false ]; then werror=ON; else werror=OFF; fi
    fi
    cmake -S "$KESTROVA_ROOT" -B "$KESTROVA_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKESTROVA_WERROR="$werror" "$@"
}

# Builds the configured $KESTROVA_BUILD: the targets named in KESTROVA_BUILD_TARGETS
# (space-separated) and what they need, or everything (tests and benchmarks too) when it is
# empty. So a program that builds only what it runs shares build/ with scripts/test.
kestrova_compile() {
    local -a targets=()
    local target
    for target in ${KESTROVA_BUILD_TARGETS:-}; do
        targets+=(--target "$target")
    done
    # CMAKE_BUILD_PARALLEL_LEVEL (CMake's own variable) leaves cores to other work.
    cmake --build "$KESTROVA_BUILD" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
}

# Both: configures (with the arguments given) and builds.
kestrova_build() {
    kestrova_configure "$@"
    kestrova_compile
}

# Runs test-session.sh inside services that belong to this run alone (D-Bus session,
# gnome-keyring, PulseAudio, Xvfb) and fresh HOME, XDG and TMPDIR folders, all gone when it
# ends; then exits with its status. The first argument says what runs in there: "ctest"
# (the rest goes to ctest) or "run" (the rest is a command). Call it last: it sets traps.
kestrova_in_test_services() {
    export KESTROVA_TEST_BUILD=$KESTROVA_BUILD
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-test.XXXXXX")
    chmod 700 "$scratch"
    session_pid=

    finish() {
        local rc=$?
        trap - EXIT INT TERM
        if [ -n "$session_pid" ] && kill -0 "$session_pid" 2>/dev/null; then
            # Stop the inner script first: it stops the services it started.
            if [ -s "$scratch/session.pid" ]; then
                kill -TERM "$(cat "$scratch/session.pid")" 2>/dev/null || true
            fi
            wait "$session_pid" 2>/dev/null || true
        fi
        rm -rf "$scratch"
        exit "$rc"
    }
    trap finish EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    mkdir -m 700 "$scratch/home" "$scratch/runtime" "$scratch/tmp"
    export HOME=$scratch/home
    export XDG_RUNTIME_DIR=$scratch/runtime
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
    export TMPDIR=$scratch/tmp
    export KESTROVA_TEST_SCRATCH=$scratch
    # Nothing of the caller's desktop may leak in: no display, sound server, bus or keyring of
    # theirs, and no desktop name that would steer the keyring library elsewhere.
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS \
        GNOME_KEYRING_CONTROL SSH_AUTH_SOCK PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_COOKIE \
        XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID \
        KDE_FULL_SESSION KDE_SESSION_VERSION KESTROVA_TEST_DISPLAY KESTROVA_TEST_SERVICES

    dbus-run-session -- bash "$KESTROVA_ROOT/scripts/test-session.sh" "$@" &
    session_pid=$!
    rc=0
    wait "$session_pid" || rc=$?
    session_pid=
    exit "$rc"
}

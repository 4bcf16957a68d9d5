# shellcheck shell=bash
# The inside of scripts/test and scripts/screenshots, run by dbus-run-session in the private
# D-Bus session: starts the keyring, the sound server and the display, runs "ctest ARGS…"
# or "run COMMAND…", and stops what it started. Not meant to be run by hand.
# shellcheck source-path=SCRIPTDIR disable=SC2317
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib.sh"
scratch=${KESTROVA_TEST_SCRATCH:?run scripts/test instead}
# The build that scripts/test made: build/, or build-asan/ for --sanitize.
KESTROVA_BUILD=${KESTROVA_TEST_BUILD:?run scripts/test instead}
echo $$ >"$scratch/session.pid"

pulse_pid=
xvfb_pid=
command_pid=
command_group=

# Whether the process runs (a zombie that nobody reaped does not count).
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "${state:0:1}" != Z ]
}

stop_services() {
    trap - EXIT INT TERM
    if [ -n "$command_pid" ]; then
        kill -TERM "$command_pid" 2>/dev/null || true
        wait "$command_pid" 2>/dev/null || true
    fi
    # The command (ctest and its tests) ran in a process group of its own: end whatever it left
    # behind there (a helper server of a test that crashed, say).
    if [ -n "$command_group" ] && pgrep -g "$command_group" >/dev/null 2>&1; then
        echo "scripts/test: ending processes the tests left running: $(pgrep -g "$command_group" | tr '\n' ' ')" >&2
        kill -TERM -- "-$command_group" 2>/dev/null || true
        sleep 1
        if pgrep -g "$command_group" >/dev/null 2>&1; then
            kill -KILL -- "-$command_group" 2>/dev/null || true
        fi
    fi
    if [ -n "$pulse_pid" ]; then
        pactl exit >/dev/null 2>&1 || true
        for _ in $(seq 50); do
            running "$pulse_pid" || break
            sleep 0.1
        done
        if running "$pulse_pid"; then
            kill -KILL "$pulse_pid" 2>/dev/null || true
        fi
    fi
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    # gnome-keyring-daemon leaves by itself when the session bus closes.
}
on_exit() {
    local rc=$?
    stop_services
    exit "$rc"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "scripts/test: $*" >&2
    exit 1
}

# Each service gets up to a minute to come up: on a machine with every core busy, Xvfb alone
# has been seen to need more than ten seconds.
service_wait=60
waited_long() {
    [ $(($(date +%s) - $1)) -ge "$service_wait" ]
}

# Keyring: a new login keyring, unlocked with a password of this run only.
keyring_password=$(head -c 24 /dev/urandom | base64)
keyring_env=$(printf '%s' "$keyring_password" | gnome-keyring-daemon --unlock --components=secrets) ||
    fail "gnome-keyring-daemon did not start"
while IFS= read -r line; do
    case "$line" in
    GNOME_KEYRING_CONTROL=* | SSH_AUTH_SOCK=*) export "${line?}" ;;
    esac
done <<<"$keyring_env"
unset keyring_password keyring_env
# The daemon may claim its bus name a moment after it returns; asking before that would
# make the bus start a second daemon.
since=$(date +%s)
until waited_long "$since"; do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true' && break
    sleep 0.05
done
default_collection=$(dbus-send --session --print-reply --dest=org.freedesktop.secrets \
    /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias string:default 2>&1) || true
case "$default_collection" in
*/org/freedesktop/secrets/collection/*) ;;
*) fail "the keyring offers no default collection: $default_collection" ;;
esac

# Sound: a speaker sink whose monitor is the call audio, and a microphone fed by "micfeed".
# It stays off the session bus: a server there takes the bus name "org.PulseAudio1", and the
# servers that single tests start of their own would then refuse to run.
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
env -u DBUS_SESSION_BUS_ADDRESS pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-null-sink sink_name=speakers" \
    -L "module-null-sink sink_name=micfeed" \
    -L "module-virtual-source source_name=virtmic master=micfeed.monitor" ||
    fail "PulseAudio did not start"
since=$(date +%s)
until waited_long "$since"; do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pulse_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null || true)
pactl info >/dev/null 2>&1 || fail "PulseAudio does not answer"
pactl set-default-sink speakers
pactl set-default-source virtmic

# Display, for the tests that ask for a real window; the others run offscreen.
display_file=$scratch/display
# Now and then, on a busy machine with several of these runs starting at once, an Xvfb never
# reports the display it took: after a while it is ended and another one started.
display_number=
for attempt in 1 2 3; do
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" >>"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    since=$(date +%s)
    until [ $(($(date +%s) - since)) -ge 20 ]; do
        [ -s "$display_file" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    display_number=$(tr -dc '0-9' <"$display_file")
    [ -n "$display_number" ] && break
    echo "scripts/test: Xvfb did not report its display (attempt $attempt)" >&2
    kill -KILL "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
[ -n "$display_number" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export KESTROVA_TEST_DISPLAY=:$display_number

export KESTROVA_TEST_SERVICES=1
echo "Test services: D-Bus session, gnome-keyring, PulseAudio at $PULSE_SERVER, Xvfb at $KESTROVA_TEST_DISPLAY"

mode=${1:-}
shift || true
case "$mode" in
ctest)
    # Two tests at a time: most of a test's time is waiting (on the sound server, the
    # recognizer, timers), and those that share a screen, keyring or sound server take turns.
    export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-2}
    set -- ctest --test-dir "$KESTROVA_BUILD" --output-on-failure --no-tests=error "$@"
    ;;
run) ;;
*) fail "unknown mode \"$mode\": ctest or run" ;;
esac

# Job control gives the command a process group of its own (its id is the command's pid).
set -m
"$@" &
command_pid=$!
command_group=$command_pid
set +m
rc=0
wait "$command_pid" || rc=$?
command_pid=
exit "$rc"

# The program on a display of its own, for the live benchmarks (sourced, not run).
#
# The caller sets `here` (the checkout), `build`, `keep` (a folder to keep the program folder,
# screenshots and samples in, or empty) and `name` (its own name for messages), then:
#   live_setup                 checks the tools, makes the work folder ($work, $home) and the
#                              clean-up; writes nothing of the configuration
#   live_shipped_config EXTRA  the "Simulated instrument" configuration as shipped into
#                              "$home/Config", with the text of the file EXTRA appended (settings
#                              of the run; empty: none), beside a second configuration so the
#                              program shows its chooser
#   live_display               starts Xvfb and exports DISPLAY (on :$LIVE_DISPLAY when set)
#   live_start [PREFIX...]     starts the simulated temperature controller of the configuration
#                              on a pseudo-terminal and the program on the display (under PREFIX,
#                              e.g. taskset); $prog is the process
#   live_choose_instrument     answers the start-up boxes up to the New Measurement window
#   live_exit                  File > Exit (and Yes on "Quit Kestrova" when the program asks):
#                              prints the seconds from the user's last key to the process's end;
#                              with exit_strace set to a file, strace -f -tt follows the program
#                              from the Exit on into it; with exit_perf, perf record -g does
# and the helpers window TITLE SECONDS, keys ID XDOTOOL-ARGS..., logged TEXT, wait_logged TEXT
# SECONDS, shot NAME, fail TEXT.
# Needs Xvfb, xdotool, ImageMagick's import and python3 (installed when missing, as
# scripts/install-deps.sh does).

live_setup() {
    program="$build/app/Kestrova"
    tempsim="$build/tools/kestrova-tempsim"
    local f
    for f in "$program" "$tempsim"; do
        [ -x "$f" ] || { echo "$name: $f is missing (build it with scripts/build.sh)" >&2; exit 2; }
    done
    local missing=()
    command -v Xvfb >/dev/null || missing+=(xvfb)
    command -v xdotool >/dev/null || missing+=(xdotool)
    command -v xwininfo >/dev/null || missing+=(x11-utils)
    command -v import >/dev/null || missing+=(imagemagick)
    command -v python3 >/dev/null || missing+=(python3)
    if [ ${#missing[@]} -gt 0 ]; then
        local SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get update -qq >/dev/null
        $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
    work="$(mktemp -d)"
    home="$work/home"
    pids=()
    trap live_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

live_cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$keep" ]; then
        mkdir -p "$keep"
        cp -r "$home/." "$keep/" 2>/dev/null || true
        cp "$work"/*.png "$work"/*.out "$work"/*.tsv "$work"/smaps.* "$keep/" 2>/dev/null || true
    fi
    rm -rf "$work"
    return 0
}

live_shipped_config() {
    mkdir -p -m 700 "$home" "$home/Config"
    cp "$here/resources/Config/SimulatedInstrument.reg" "$home/Config/SimulatedInstrument.reg"
    [ -n "${1:-}" ] && cat "$1" >> "$home/Config/SimulatedInstrument.reg"
    cp "$here/resources/Config/NoInstrument.reg" "$home/Config/"
    chmod 600 "$home/Config/"*.reg
}

live_display() {
    local n xpid up
    display=""
    # LIVE_DISPLAY=N asks for display :N alone (one a person keeps for their own runs).
    for n in ${LIVE_DISPLAY:-$(seq 120 199)}; do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
        xpid=$!
        up=""
        for _ in $(seq 100); do
            kill -0 "$xpid" 2>/dev/null || break
            DISPLAY=":$n" xwininfo -root >/dev/null 2>&1 && { up=1; break; }
            sleep 0.1
        done
        if [ -n "$up" ]; then
            pids+=("$xpid")
            display=":$n"
            break
        fi
    done
    [ -n "$display" ] || { echo "$name: no display could be started" >&2; exit 1; }
    export DISPLAY="$display"
}

# Starts a simulator that prints its pseudo-terminal's path and serves until its stdin closes:
# live_sim NAME PROGRAM [ARG...] runs it with its stdin held open on $work/NAME.in (for as long
# as this script runs) and sets sim_pty to the path it printed (empty when it printed none).
live_sim() {
    local sim="$1"
    shift
    mkfifo "$work/$sim.in"
    "$@" < "$work/$sim.in" > "$work/$sim.out" &
    pids+=("$!")
    exec {hold}> "$work/$sim.in"
    for _ in $(seq 100); do
        [ "$(wc -l < "$work/$sim.out")" -ge 1 ] && break
        sleep 0.05
    done
    sim_pty="$(head -n 1 "$work/$sim.out")"
}

live_start() {
    # The temperature controller of the configuration, on a pseudo-terminal (see scripts/run.sh).
    live_sim tempsim "$tempsim" --kind 8100tw --itc-model 1
    KESTROVA_COM7="$sim_pty"
    export KESTROVA_COM7 KESTROVA_HOME="$home"
    unset KESTROVA_REGISTRY QT_QPA_PLATFORM
    "$@" "$program" > "$work/program.out" 2>&1 &
    prog=$!
    pids=("$prog" "${pids[@]}")
}

shot() { import -window root "$work/$1.png" 2>/dev/null || true; }
fail() {
    echo "$name: $1" >&2
    shot failed
    exit 1
}
# The id of the first window whose title is exactly $1, waiting up to $2 seconds.
window() {
    local id=""
    for _ in $(seq $(( $2 * 10 ))); do
        kill -0 "$prog" 2>/dev/null || fail "the program ended while waiting for \"$1\""
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window \"$1\" within $2 s"
}
# True when the program's log holds TEXT. The log is read whole: a `grep -q` at the end of a pipe
# stops at the first match and its writer dies of SIGPIPE, which `pipefail` reports as a failure
# when the text lies early in a log larger than the pipe's buffer.
logged() { grep -qF -- "$1" < <(tr -d '\0' 2>/dev/null < "$home/Kestrova.log"); }
wait_logged() {
    for _ in $(seq $(( $2 * 10 ))); do
        logged "$1" && return 0
        kill -0 "$prog" 2>/dev/null || fail "the program ended while waiting for \"$1\" in its log"
        sleep 0.1
    done
    fail "\"$1\" not logged within $2 s"
}
# Sends xdotool's keys or text to a window once it has the focus.
keys() {
    local id="$1"
    shift
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    xdotool "$@"
}

# The clock ticks the program's main thread has run (user and system).
live_main_cpu() { awk '{ print $14 + $15 }' "/proc/$prog/task/$prog/stat" 2>/dev/null || echo 0; }
# Waits until the program's main thread has used no CPU for half a second (at most 60 s): keys
# sent while it still works through a large set queue up and reach whatever window is on top
# when it gets to them (a Down meant for the File menu lands in the tree and moves the selection).
live_settled() {
    local last now quiet=0
    last="$(live_main_cpu)"
    for _ in $(seq 600); do
        sleep 0.1
        now="$(live_main_cpu)"
        if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi
        last="$now"
        [ "$quiet" -ge 5 ] && return 0
    done
    return 0
}
# Waits, as live_settled, until the main thread has been quiet for half a second, for timing the
# program's work: quiet here is at most one clock tick in the half-second. An idle program still
# wakes once a second (the hardware tree's laser timer reads the settings and redraws its node),
# and now and then that wakeup of a few milliseconds is charged a whole tick; counted as work, it
# put the idle point half a second late in about one run in three. Keys wait for live_settled.
live_quiet() {
    local last now win=(9 9 9 9 9)
    last="$(live_main_cpu)"
    for _ in $(seq 600); do
        sleep 0.1
        now="$(live_main_cpu)"
        win=("${win[@]:1}" "$((now - last))")
        last="$now"
        [ "$((win[0] + win[1] + win[2] + win[3] + win[4]))" -le 1 ] && return 0
    done
    return 0
}

live_choose_instrument() {
    local w
    # The configuration chooser: "Simulated instrument".
    # Focus starts in the list, which finds the entry by its first letters.
    w="$(window "System Device Configuration" 60)"
    keys "$w" type "Simulated"
    keys "$w" key Return
    # The spectrometer's configuration at start: the first.
    # Its list is reached by its label's Alt+A.
    w="$(window "System Configuration" 60)"
    keys "$w" key alt+a Home Return
}

live_exit() {
    local main d t0 tracer="" i
    main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
    [ -n "$main" ] || fail "no main window to exit from"
    if [ -n "${exit_strace:-}" ] && command -v strace >/dev/null; then
        strace -f -tt -o "$exit_strace" -p "$prog" 2>/dev/null &
        tracer=$!
        sleep 1
    elif [ -n "${exit_perf:-}" ] && command -v perf >/dev/null; then
        perf record -q -g -F 999 -p "$prog" -o "$exit_perf" >/dev/null 2>&1 &
        tracer=$!
        sleep 1
    fi
    keys "$main" key alt+f
    sleep 0.5
    t0="$(date +%s.%N)"
    xdotool key x
    # The question comes only with data unsaved; from its Yes on, otherwise from the Exit.
    for i in $(seq 30); do
        kill -0 "$prog" 2>/dev/null || break
        d="$(xdotool search --onlyvisible --name "^Quit Kestrova\$" 2>/dev/null | head -n 1 || true)"
        if [ -n "$d" ]; then
            keys "$d" key Return
            t0="$(date +%s.%N)"
            break
        fi
        [ -n "$(xdotool search --onlyvisible --name "^Kestrova v" 2>/dev/null | head -n 1 || true)" ] || break
        sleep 0.05
    done
    while kill -0 "$prog" 2>/dev/null; do
        [ "$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print (b - a > 60) }')" = 1 ] && fail "the program lived on 60 s after Exit"
        # The program is this shell's child: once it has ended, wait collects it.
        if [ "$(awk '{ print $3 }' "/proc/$prog/stat" 2>/dev/null || echo X)" = Z ]; then break; fi
        sleep 0.005
    done
    awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
    if [ -n "$tracer" ]; then wait "$tracer" 2>/dev/null || true; fi
}

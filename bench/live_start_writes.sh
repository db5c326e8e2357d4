#!/usr/bin/env bash
# How many times the running program writes its settings file (HKLM.hive, each write a rename of
# its new copy over it) as it starts: a first start on fresh settings, the start-up chooser's
# "Simulated instrument" taken and the spectrometer's first configuration, up to the New
# Measurement window; then a second start on the settings the first left, up to the same window.
# Each start runs under strace -f -e trace=rename,renameat,renameat2, and the program is ended
# by File > Exit between them (the end writes what the run still holds, counted apart).
#
# Usage: bench/live_start_writes.sh [--build DIR] [--keep DIR] [--why]
#   --keep  keeps the program folder, the traces and the screenshots in DIR
#   --why   traces the program's writes too (the log's lines among them), so each rename in
#           the kept trace follows the log lines of the step that made it
# Prints, for each start, the renames of HKLM.hive up to the New Measurement window and those
# of its end. Needs strace, Xvfb, xdotool, ImageMagick's import and python3; LIVE_DISPLAY=N
# takes display :N.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
keep=""
why=""
name="live_start_writes.sh"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --why) why=",write"; shift ;;
        *) echo "$name: unknown argument $1" >&2; exit 2 ;;
    esac
done
command -v strace >/dev/null || { echo "$name: strace is missing" >&2; exit 2; }

# shellcheck source=bench/live_common.sh
. "$here/bench/live_common.sh"
live_setup
live_shipped_config ""
live_display

# The renames onto HKLM.hive a trace holds so far.
hive_renames() { grep -E 'rename(at2?)?\(' "$1" 2>/dev/null | grep -c 'HKLM\.hive"' || true; }

# Starts the program under strace into $work/$1.strace, waits for the New Measurement window,
# prints the renames up to it, then ends the program and prints the renames of its end.
one_start() {
    local trace="$work/$1.strace" w before
    # The temperature controller's simulator of the start before ends with this one's.
    rm -f "$work/tempsim.in" "$work/tempsim.out"
    [ -f "$home/registry/HKLM.hive" ] && cp "$home/registry/HKLM.hive" "$work/$1-before.hive"
    live_start strace -f -qq -s 160 -e "trace=rename,renameat,renameat2$why" -o "$trace"
    local sim="${pids[${#pids[@]}-1]}"
    if [ "$2" = choose ]; then
        live_choose_instrument
    else
        # The spectrometer's configuration is asked at every start: the first again.
        w="$(window "System Configuration" 60)"
        keys "$w" key alt+a Home Return
    fi
    w="$(window "New Measurement" 90)"
    live_settled
    shot "$1"
    before="$(hive_renames "$trace")"
    keys "$w" key Escape
    sleep 1
    live_exit >/dev/null
    wait "$prog" 2>/dev/null || true
    # Its simulator ends with it, as scripts/run.sh ends it: the next start may get its terminal.
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    echo "$1: $before writes of HKLM.hive up to the New Measurement window, $(( $(hive_renames "$trace") - before )) at the end"
    cp "$trace" "$work/$1.out"
    cp "$home/registry/HKLM.hive" "$work/$1-after.hive"
}

one_start first choose
one_start second again

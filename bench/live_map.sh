#!/usr/bin/env bash
# The time a point of a live point-by-point microscope map takes, over each eighth of the map.
#
# Starts Xvfb (software drawing, as on a desktop without a graphics driver), starts the program
# on it with the "Simulated microscope" configuration (its own temporary program folder, the
# simulated hub on COM3 as scripts/run.sh gives it), answers
# the start-up boxes, chooses "TCSPC multi point Mapping", switches the laser on, sets the anchor
# (which gives the measurement tree its start), clicks the map's "Click here to begin",
# answers the wizard (a scan file in the work folder, no prompt, the decay's peak preset) and the
# boxes, and lets the simulated microscope's user choose a grid of SIDE x SIDE positions
# (Settings\Microscope\Simulation GridColumns and GridRows). While the map runs it follows the
# log: at the end of each eighth of the points ("AFMain.StartMicroScanning: DECAY n complete") it
# notes the wall clock and the program's CPU time (utime + stime of all its threads, from /proc).
#
# Reported per eighth: the wall time a point and the program's own (CPU) time a point, and the
# last eighth's wall time a point against the first's. A point that costs the same whatever its
# number gives a ratio near 1. After each map (its boxes answered, the program idle again) the
# program's resident memory, and with gdb at hand the C library's heap: the bytes it holds from
# the system and the bytes in use (malloc_stats). With --maps 2 a second map of the same size
# follows in the same program (File > New Measurement, the same steps), to show whether a map
# leaves memory behind.
#
# With --exit the program is then ended by File > Exit, timed from the user's last answer to the
# process's end (--strace FILE follows that Exit with strace -f -tt).
#
# Usage: bench/live_map.sh [--build DIR] [--side N] [--peak COUNTS] [--cpu LIST] [--maps N] [--keep DIR] [--exit] [--strace FILE]
#   --side   the grid's side, default 64 (64 x 64 = 4,096 points)
#   --maps   how many maps one after the other, default 1
#   --peak   the decay's peak preset in counts, default 1 (a point ends at its first count)
#   --cpu    run the program pinned to these cores (taskset -c), e.g. 1
#   --keep   keep the program folder (log, screenshots, the figures) in DIR
# Needs Xvfb, xdotool, ImageMagick's import and python3 (installed when missing, as
# scripts/install-deps.sh does).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
side=64
peak=1
cpu=""
maps=1
keep=""
do_exit=""
exit_strace=""
name="live_map.sh"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --side) side="$2"; shift 2 ;;
        --peak) peak="$2"; shift 2 ;;
        --cpu) cpu="$2"; shift 2 ;;
        --maps) maps="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --exit) do_exit=1; shift ;;
        --strace) exit_strace="$2"; shift 2 ;;
        *) echo "$name: unknown argument $1" >&2; exit 2 ;;
    esac
done
points=$(( side * side ))
[ "$points" -ge 8 ] || { echo "$name: the grid needs at least 8 points" >&2; exit 2; }

# shellcheck source=bench/live_common.sh
. "$here/bench/live_common.sh"
live_setup

# The microscope's configuration as shipped, with the wizard's answers and the simulated user's
# grid, beside a second configuration so the program shows its chooser.
key='HKEY_LOCAL_MACHINE\SOFTWARE\Valdane Corvel Aslit QTM\Kestrova\Settings\Microscope'
mkdir -p -m 700 "$home" "$home/Config"
cp "$here/resources/Config/SimulatedMicroscope.reg" "$home/Config/SimulatedMicroscope.reg"
cp "$here/resources/Config/SimulatedMicroscope.cal" "$home/Config/" 2>/dev/null || true
{
    printf '\n[%s]\n"MappingMode"="0"\n"GetPrompt"="False"\n"RTPresetDecay"="0"\n"PeakPresetDecay"="%s"\n' "$key" "$peak"
    printf '"ProcLifetime"="True"\n'
    printf '\n[%s\\Simulation]\n"GridColumns"="%s"\n"GridRows"="%s"\n' "$key" "$side" "$side"
    # The configuration's time calibration, which a new user chooses at the first start.
    printf '\n[%s]\n"CalFile"="%s"\n' "${key%\\Microscope}" "$home/Config/SimulatedMicroscope.cal"
} >> "$home/Config/SimulatedMicroscope.reg"
cp "$here/resources/Config/NoInstrument.reg" "$home/Config/"
chmod 600 "$home/Config/"*.reg
live_display

# The configuration's hub on COM3: the simulated hub on a pseudo-terminal (see scripts/run.sh).
hubsim="$build/tools/kestrova-hubsim"
[ -x "$hubsim" ] || { echo "$name: $hubsim is missing (build it with scripts/build.sh)" >&2; exit 2; }
live_sim hubsim "$hubsim"
KESTROVA_COM3="$sim_pty"
[ -n "$KESTROVA_COM3" ] || { echo "$name: the simulated hub did not start" >&2; exit 1; }
export KESTROVA_COM3

pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")
live_start "${pin[@]}"
# The configuration chooser: "Simulated microscope" (the list finds it by its first letters);
# the microscope has no spectrometer, so no spectrometer configuration is asked for.
w="$(window "System Device Configuration" 60)"
keys "$w" type "Simulated"
keys "$w" key Return

# How many times the log holds a text (a second map logs the first one's steps again).
logged_count() { tr -d '\0' < "$home/Kestrova.log" 2>/dev/null | grep -cF -- "$1" || true; }
wait_logged_count() {
    for _ in $(seq $(( $3 * 10 ))); do
        [ "$(logged_count "$1")" -ge "$2" ] && return 0
        kill -0 "$prog" 2>/dev/null || fail "the program ended while waiting for \"$1\" in its log"
        sleep 0.1
    done
    fail "\"$1\" not logged $2 times within $3 s"
}

# The program's memory once it is idle after a map: resident (VmRSS) and, with gdb, the heap's
# bytes from the system and in use (the C library's malloc_stats, written to the program's
# standard error; "-" when the call could not be made: the program stopped inside the C
# library's allocator).
memory() {
    local k="$1" rss="" heap=""
    # The run's end: its memory is given back then.
    wait_logged_count "AFMain.StartMicroScanning: OK" "$k" 60
    sleep 5
    rss="$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$prog/status")"
    if command -v gdb >/dev/null; then
        local before
        before="$(wc -l < "$work/program.out")"
        # A call that cannot finish (a lock of the C library held where the program stopped)
        # is interrupted and unwound, leaving the program as it was.
        timeout -s INT 20 gdb -p "$prog" -batch -ex 'set unwindonsignal on' -ex 'call (void) malloc_stats()' \
            >/dev/null 2>&1 || true
        sleep 1
        heap="$(tail -n +"$(( before + 1 ))" "$work/program.out" | awk '
            /^Total \(incl. mmap\):/ { total = 1 }
            total && /system bytes/ { sys = $NF }
            total && /in use bytes/ { use = $NF }
            END { if (sys != "") printf "%.1f\t%.1f", sys / 1048576, use / 1048576 }')"
    fi
    [ -n "$heap" ] || heap="-\t-"
    printf '%s\t%s\t%b\n' "$k" "$rss" "$heap" >> "$work/memory.tsv"
}

# Answers the box titled $1 (waiting up to $2 seconds for it) with Return until it goes.
answer() {
    local d
    d="$(window "$1" "$2")"
    for _ in $(seq 20); do
        keys "$d" key Return
        sleep 0.5
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    done
    fail "the box \"$1\" stayed"
}

# One map: New Measurement (at the start the program shows it; later File > New Measurement),
# the laser (only for the first: it stays on), the anchor, the start, the wizard, the map and
# its end boxes; $1 is the map's number.
one_map() {
    local k="$1" w d main start_xy sx sy from
    if [ "$k" -gt 1 ]; then
        main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
        keys "$main" key alt+f
        sleep 0.5
        xdotool key n
    fi
    # New Measurement: the point-by-point map.
    w="$(window "New Measurement" 60)"
    keys "$w" key Right
    keys "$w" key Return
    wait_logged_count "AFMain.InitMicroscopeScanning: OK" "$k" 30
    sleep 2
    main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
    [ -n "$main" ] || fail "no main window"
    if [ "$k" -eq 1 ]; then
        # The laser: the hardware tree's "Enable: Ready" under "Excitation: Tavorin" (the
        # simulated slide is lit only while a source is on).
        xdotool mousemove --window "$main" 130 582 click 1
        wait_logged "Node.Key = TAVOPOWER" 10
        sleep 1
    fi
    # The anchor: the hardware tree's "Set Anchor" (the simulated microscope photographs the
    # slide and takes its centre); the measurement tree then offers the map's start.
    xdotool mousemove --window "$main" 120 438 click 1
    d="$(window "Anchor warning !" 20)"
    keys "$d" key Return
    wait_logged_count "AFMain.InitMicroscopePhotoNode: adding photo item to the tree" "$k" 30
    sleep 2
    shot "ready$k"
    # "Click here to begin": the measurement tree's bold dark red line (RGB 192, 0, 0), found on
    # the screen (the main window stands at the screen's top left).
    start_xy="$(import -window root -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace(): pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos)
        continue
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
width, height = int(fields[1]), int(fields[2])
pixels = data[pos + 1:]
hits = []
for y in range(60, min(height, 900)):
    row = pixels[3 * width * y: 3 * width * (y + 1)]
    for x in range(0, min(width, 400)):
        r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        if r > 150 and g < 60 and b < 60:
            hits.append((x, y))
if hits:
    xs = sorted(h[0] for h in hits); ys = sorted(h[1] for h in hits)
    print(xs[len(xs) // 2], ys[len(ys) // 2])
')"
    [ -n "$start_xy" ] || fail "no \"Click here to begin\" found"
    read -r sx sy <<< "$start_xy"
    xdotool mousemove "$sx" "$sy" click 1

    # The wizard: the scan file (Choose File, typed into the file dialog), then Next Step.
    w="$(window "Microscope Scanning" 20)"
    keys "$w" key alt+f
    d="$(window "Choose Microscope Scan filename" 20)"
    keys "$d" type "$work/map$k.evq"
    keys "$d" key Return
    sleep 1
    keys "$w" key Return
    # "Acquire Decay", then the START box once the positions are chosen.
    d="$(window "Acquire Decay" 20)"
    keys "$d" key Return
    d="$(window "START" 60)"
    wait_logged_count "AFMain.StartMicroScanning: will display 3d curve" "$k" 30
    from="$(stat -c %s "$home/Kestrova.log")"
    keys "$d" key Return

    # The map: the time at the end of each eighth, from the log as it grows.
    target="$prog"
python3 - "$home/Kestrova.log" "$target" "$points" "$work/eighths$k.tsv" "$from" <<'PY' || fail "the map did not run to its end (see the log)"
import os, re, sys, time
log, pid, points, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
start = int(sys.argv[5])
hz = os.sysconf("SC_CLK_TCK")
def cpu():
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / hz
marks = [points * k // 8 for k in range(1, 9)]
started = re.compile(rb"StartMicroScanning: scan on iteration 1\r?$")
done = re.compile(rb"StartMicroScanning: DECAY (\d+) complete\r?$")
rows, pos, rest, t0, c0, last = [], start, b"", None, None, time.monotonic()
while len(rows) < 8:
    try:
        os.kill(pid, 0)
    except OSError:
        sys.exit(1)
    with open(log, "rb") as f:
        f.seek(pos)
        chunk = f.read()
    pos += len(chunk)
    lines = (rest + chunk).split(b"\n")
    rest = lines.pop()
    for line in lines:
        if t0 is None and started.search(line):
            t0, c0 = time.monotonic(), cpu()
            prev_t, prev_c = t0, c0
        m = done.search(line)
        if m and t0 is not None and len(rows) < 8 and int(m.group(1)) == marks[len(rows)]:
            now, c = time.monotonic(), cpu()
            n = marks[len(rows)] - (marks[len(rows) - 1] if rows else 0)
            rows.append((len(rows) + 1, n, (now - prev_t) / n * 1000, (c - prev_c) / n * 1000))
            prev_t, prev_c = now, c
            last = now
    if time.monotonic() - last > 600:
        sys.exit(1)
    time.sleep(0.01)
with open(out, "w") as f:
    f.write("eighth\tpoints\twall_ms_a_point\tcpu_ms_a_point\n")
    for r in rows:
        f.write("%d\t%d\t%.2f\t%.2f\n" % r)
PY
    shot "done$k"
    # The end of the map: "complete", then the high voltage before the light (each answered
    # again until it goes: a key sent as a box appears can be lost).
    answer "MicroScan Measurement" 120
    answer "Warning!" 30
    memory "$k"
}

for k in $(seq "$maps"); do
    one_map "$k"
done
exit_after=""
[ -n "$do_exit" ] && exit_after="$(live_exit)"
for k in $(seq "$maps"); do
    [ "$maps" -gt 1 ] && echo "Map $k of $maps:"
    python3 - "$work/eighths$k.tsv" "$side" "$peak" <<'PY'
import sys
rows = [l.split("\t") for l in open(sys.argv[1]).read().split("\n")[1:] if l.strip()]
print("Point-by-point map of %s x %s, peak preset %s counts, under Xvfb:" % (sys.argv[2], sys.argv[2], sys.argv[3]))
print("  eighth  points  wall ms a point  program's CPU ms a point")
for r in rows:
    print("  %6s  %6s  %15s  %24s" % (r[0], r[1], r[2], r[3]))
first, last = float(rows[0][2]), float(rows[-1][2])
cpu = sum(float(r[3]) * int(r[1]) for r in rows) / sum(int(r[1]) for r in rows)
print("  last eighth / first: %.2fx; the program's CPU time over the map: %.2f ms a point" % (last / first if first else 0, cpu))
PY
done
echo "The program's memory after each map (MB): resident, the heap's from the system, the heap's in use"
while IFS=$'\t' read -r k rss sys use; do
    printf '  after map %s: %s resident, %s from the system, %s in use\n' "$k" "$rss" "$sys" "$use"
done < "$work/memory.tsv"
if [ -n "$exit_after" ]; then
    echo "File > Exit after the map: the process ended $exit_after s after the user's last answer"
fi

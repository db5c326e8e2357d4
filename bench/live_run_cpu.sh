#!/usr/bin/env bash
# The CPU share of the program itself during a Lifetime or an MCS run on a real X server.
#
# Starts Xvfb (software drawing, as on a desktop without a graphics driver), starts the program
# on it with the "Simulated instrument" configuration (its own temporary program folder, the
# simulated temperature controller on COM7 as scripts/run.sh gives it), answers the start-up
# boxes, chooses Lifetime, switches the laser on (the simulated sample is lit only while a
# source is on), clicks Start and reads the program's utime+stime from /proc over the run. The run ends at its run-time preset; the figure is CPU seconds / wall seconds between
# the start of the acquisition and the preset, as a share of one core.
#
# With --mode mcs, fastmcs or mca3mcs it runs instead the MCS measurement of the configuration that
# offers it ("MCS Lifetime" on the counter board, "Fast MCS" on the P7886 multiscaler, "Fast MCS
# (MCA3)" on the MCA-3 card; no light source: the simulated sample's phosphorescence is counted
# as it is), without a sweep limit: the figure is taken over --seconds from the run's start,
# then the script clicks Stop and reports how long the run took to end after it.
#
# With --memory it also samples the program's memory every ten seconds of the run (resident,
# heap and mapped anonymous memory, file pages) and reports how it moved over the run's second
# half, with the mappings that grew between the start and the end of the run.
#
# Usage: bench/live_run_cpu.sh [--build DIR] [--mode MODE] [--channels N] [--seconds S]
#                              [--cpu LIST] [--keep DIR] [--memory] [--wrap "COMMAND"]
#   --mode      lifetime (default), mcs, fastmcs or mca3mcs
#   --channels  the card's channels (DAQCard\HubB Range), or the MCS run's, default 4096
#   --seconds   the run-time preset (an MCS run: the time before Stop), default 60
#   --cpu       run the program pinned to these cores (taskset -c), e.g. 1
#   --keep      keep the program folder (log, screenshots, memory samples) in DIR
#   --memory    sample the memory over the run (memory.tsv) and report the second half's growth
#   --wrap      run the program under COMMAND, e.g. "heaptrack -o /tmp/kv" (the figures are then
#               those of the program, found as the wrapper's child)
# Needs Xvfb, xdotool, ImageMagick's import and python3 (installed when missing, as
# scripts/install-deps.sh does).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
mode=lifetime
channels=4096
seconds=60
cpu=""
keep=""
memory=""
wrap=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --mode) mode="$2"; shift 2 ;;
        --channels) channels="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --cpu) cpu="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --memory) memory=1; shift ;;
        --wrap) wrap="$2"; shift 2 ;;
        *) echo "live_run_cpu.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

name="live_run_cpu.sh"
# Each MCS mode: its configuration, the settings section of its run, the measurement's name in
# New Measurement, and the log lines of its start and of its end.
case "$mode" in
    lifetime) ;;
    mcs) config=SimulatedCounterBoardMCS section='Settings\MCS' sweepsKey=Sweeps channelsKey=Channels measurement="MCS"
         started="AFMain.StartMCS: starting sweeps ..." ended="AFMain.StartMCS OK" ;;
    fastmcs) config=SimulatedP7886 section='Settings\FastMCS' sweepsKey=Sweeps channelsKey=Range measurement="Fast"
             started="AFMain.StartFastMCS: StartP8x returned" ended="AFMain.StartFastMCS: OK" ;;
    mca3mcs) config=SimulatedMCA3MCS section='Settings\MCA3MCS' sweepsKey=Sweeps channelsKey=Range measurement="Fast"
             started="AFMain.StartMCA3MCS: started" ended="AFMain.StartMCA3MCS: OK" ;;
    *) echo "$name: unknown mode $mode (lifetime, mcs, fastmcs or mca3mcs)" >&2; exit 2 ;;
esac
# shellcheck source=bench/live_common.sh
. "$here/bench/live_common.sh"
live_setup

if [ "$mode" = lifetime ]; then
    # The configuration as shipped, with the channels and the run-time preset of this run.
    settings="$work/settings.reg"
    printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\TCSPC]\n"RTPreset"="%s"\n' \
        "$seconds" > "$settings"
    live_shipped_config "$settings"
    sed -i -e "s/^\"Range\"=\"1024\"/\"Range\"=\"$channels\"/" "$home/Config/SimulatedInstrument.reg"
    live_display

    pin=()
    [ -n "$cpu" ] && pin=(taskset -c "$cpu")
    read -r -a wrapper <<< "$wrap"
    live_start "${pin[@]}" "${wrapper[@]}"
    live_choose_instrument

    # New Measurement: Lifetime.
    w="$(window "New Measurement" 60)"
    keys "$w" key Return
    wait_logged "AFMain.InitTCSPC: OK" 30
    sleep 2
    shot ready
    main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
    [ -n "$main" ] || fail "no main window"
    # The laser: the hardware tree's last node, "Enable: Ready" under "Excitation: Tavorin", found as
    # the lowest line of text in the trees' column (the window is at the screen's top left).
    enable_y="$(import -window root -depth 8 ppm:- | PYTHONPATH="$here/bench" python3 -c '
import sys
from live_ppm import read_ppm
width, height, pixels = read_ppm(sys.stdin.buffer.read())
lowest = -1
for y in range(250, min(height, 676)):
    row = pixels[3 * width * y: 3 * width * (y + 1)]
    if any(sum(row[3 * x: 3 * x + 3]) < 200 for x in range(40, 250)):
        lowest = y
print(lowest - 6 if lowest > 0 else "")
    ')"
    [ -n "$enable_y" ] || fail "no hardware tree text found"
    xdotool mousemove --window "$main" 100 "$enable_y" click 1
    wait_logged "Node.Key = TAVOPOWER" 10
    sleep 1
    # Start: the first button of the standard tool bar (the log tells whether the click started it).
    xdotool mousemove --window "$main" 30 38 click 1
    wait_logged "starting acquire for" 10

else
    # The mode's configuration as shipped, without a sweep limit and with the channels of this
    # run, beside a second configuration so the program shows its chooser.
    mkdir -p -m 700 "$home" "$home/Config"
    cp "$here/resources/Config/$config.reg" "$home/Config/"
    printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\%s]\n"%s"="0"\n"%s"="%s"\n' \
        "$section" "$sweepsKey" "$channelsKey" "$channels" >> "$home/Config/$config.reg"
    [ "$mode" = mca3mcs ] && printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\DAQCard\\MCA3]\n"Range"="%s"\n' \
        "$channels" >> "$home/Config/$config.reg"
    cp "$here/resources/Config/NoInstrument.reg" "$home/Config/"
    chmod 600 "$home/Config/"*.reg
    live_display
    pin=()
    [ -n "$cpu" ] && pin=(taskset -c "$cpu")
    read -r -a wrapper <<< "$wrap"
    live_start "${pin[@]}" "${wrapper[@]}"
    # The chooser finds the configuration by its first letters (the only "Simulated" one here).
    w="$(window "System Device Configuration" 60)"
    keys "$w" type "Simulated"
    keys "$w" key Return
    # New Measurement: the list finds the measurement by its first letters too.
    w="$(window "New Measurement" 60)"
    keys "$w" type "$measurement"
    keys "$w" key Return
    sleep 3
    shot ready
    main="$(xdotool search --onlyvisible --name "^Kestrova v" | head -n 1)"
    [ -n "$main" ] || fail "no main window"
    xdotool mousemove --window "$main" 30 38 click 1
    wait_logged "$started" 20
fi

# Under a wrapper the program is the wrapper's descendant of the program's name.
target="$prog"
if [ -n "$wrap" ]; then
    target="$(pgrep -n -f "^$program" || true)"
    [ -n "$target" ] || fail "the program was not found under the wrapper"
fi
ticks="$(getconf CLK_TCK)"
cpu_now() { awk '{ print $14 + $15 }' "/proc/$target/stat"; }
# Resident, anonymous and file-backed memory in kB, and the heap's own mapping.
mem_now() {
    awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } END { printf "%d\t%d\t%d", r, a, f }' \
        "/proc/$target/status"
    awk '/\[heap\]/ { h = 1; next } h && /^Rss:/ { printf "\t%d\n", $2; h = 0; found = 1 } END { if (!found) print "\t0" }' \
        "/proc/$target/smaps"
}
c0="$(cpu_now)"
t0="$(date +%s.%N)"
if [ -n "$memory" ]; then
    cp "/proc/$target/smaps" "$work/smaps.start"
    printf 'seconds\trss_kb\tanon_kb\tfile_kb\theap_kb\n' > "$work/memory.tsv"
fi
next_sample=0
shot_taken=""
# A Lifetime run ends at its preset; an MCS run is measured for --seconds before its Stop.
run_over() {
    if [ "$mode" = lifetime ]; then logged "RT preset reached"; else [ "$elapsed" -ge "$seconds" ]; fi
}
elapsed=0
while ! run_over; do
    kill -0 "$prog" 2>/dev/null || fail "the program ended during the run"
    [ "$mode" = lifetime ] || ! logged "$ended" || fail "the run ended before its Stop"
    now="$(date +%s.%N)"
    elapsed="$(awk -v a="$t0" -v b="$now" 'BEGIN { printf "%d", b - a }')"
    [ "$elapsed" -gt $(( seconds + 30 )) ] && fail "the run did not end"
    if [ -z "$shot_taken" ] && [ "$elapsed" -ge $(( seconds / 2 )) ]; then
        shot running
        shot_taken=1
    fi
    if [ -n "$memory" ] && [ "$elapsed" -ge "$next_sample" ]; then
        printf '%d\t%s\n' "$elapsed" "$(mem_now)" >> "$work/memory.tsv"
        next_sample=$(( next_sample + 10 ))
    fi
    sleep 0.05
done
c1="$(cpu_now)"
t1="$(date +%s.%N)"
[ -n "$memory" ] && cp "/proc/$target/smaps" "$work/smaps.end"
if [ "$mode" = lifetime ]; then
    shot done
    awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v ch="$channels" -v s="$seconds" 'BEGIN {
        cpu = (c1 - c0) / hz; wall = t1 - t0
        printf "Lifetime run, %d channels, %d s preset, under Xvfb: %.2f s CPU in %.1f s = %.1f%% of one core\n",
               ch, s, cpu, wall, 100 * cpu / wall }'
else
    shot running-end
    # Stop: the second button of the standard tool bar; the run's end is its last log line.
    xdotool mousemove --window "$main" 60 38 click 1
    stop_clicked="$(date +%s.%N)"
    for _ in $(seq 200); do
        logged "$ended" && break
        kill -0 "$prog" 2>/dev/null || fail "the program ended after Stop"
        sleep 0.02
    done
    logged "$ended" || fail "the run did not end within 4 s of Stop"
    stop_ended="$(date +%s.%N)"
    sleep 1
    shot done
    awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v ch="$channels" -v m="$mode" \
        -v a="$stop_clicked" -v b="$stop_ended" 'BEGIN {
        cpu = (c1 - c0) / hz; wall = t1 - t0
        printf "%s run, %d channels, under Xvfb: %.2f s CPU in %.1f s = %.1f%% of one core; Stop ended it in %.2f s\n",
               m, ch, cpu, wall, 100 * cpu / wall, b - a }'
fi
uptime
if [ -n "$memory" ]; then
    # Growth over the second half: the least-squares slope and the spread of each column.
    python3 - "$work/memory.tsv" "$work/smaps.start" "$work/smaps.end" <<'PY'
import sys
rows = [list(map(int, l.split("\t"))) for l in open(sys.argv[1]).read().split("\n")[1:] if l.strip()]
if len(rows) < 4:
    print("memory: too few samples"); sys.exit(0)
end = rows[-1][0]
half = [r for r in rows if r[0] >= end / 2]
names = ["resident", "anonymous", "file pages", "heap"]
print("memory over the run (kB): first sample / middle / last")
for i, name in enumerate(names, 1):
    xs = [r[0] for r in half]; ys = [r[i] for r in half]
    n = len(xs); mx = sum(xs) / n; my = sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0
    print("  %-10s %8d / %8d / %8d  second half: %+.0f kB (spread %d kB), %+.3f kB/s" % (
        name, rows[0][i], half[0][i], rows[-1][i], half[-1][i] - half[0][i],
        max(ys) - min(ys), slope))
def mappings(path):
    out, key = {}, None
    for line in open(path):
        parts = line.split()
        if parts and "-" in parts[0] and len(parts) >= 5 and not parts[0].endswith(":"):
            key = (parts[5] if len(parts) > 5 else "[anon]") + " " + parts[0].split("-")[0]
        elif parts and parts[0] == "Rss:" and key:
            out[key] = int(parts[1])
    return out
a, b = mappings(sys.argv[2]), mappings(sys.argv[3])
grew = sorted(((b.get(k, 0) - a.get(k, 0), k) for k in set(a) | set(b)), reverse=True)[:8]
print("mappings that grew most between the run's start and end (kB):")
for d, k in grew:
    if d > 0:
        print("  %+7d  %s" % (d, k))
PY
fi

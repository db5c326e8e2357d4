#!/bin/sh
# Builds the libFuzzer targets with clang and runs each briefly.
#   tests/fuzz/build_and_run.sh [output-dir]
# Each target runs its seed corpus and then FUZZ_RUNS inputs (2000 by default), or stops after
# FUZZ_SECONDS (60 by default) if that comes first. A count rather than a time, so that a run
# beside other builds tries as many inputs as one on a quiet machine; FUZZ_RUNS=-1 with a longer
# FUZZ_SECONDS fuzzes for a time.
# Exits 0 without running when clang++ (with libFuzzer) is not available.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz}
secs=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-2000}
cxx=${CLANGXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz: $cxx not found, skipped"
    exit 0
fi
mkdir -p "$out"
# Line tables are enough for the file and line of every frame in a report. Unoptimised: the
# sanitizers check the same at every level, a run is a few thousand inputs, and compiling is
# most of its time (about half as long as at -O1).
base="-std=c++20 -O0 -gline-tables-only -fno-omit-frame-pointer"
fuzzflags="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
# Objects carry the fuzzer's instrumentation without its main.
objflags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
# Sixteen links of instrumented objects: mold when it is installed.
if command -v mold >/dev/null 2>&1; then
    fuzzflags="$fuzzflags -fuse-ld=mold"
fi
# The compound-file engine is every Cfb*.cpp of its folder (PropertySet.cpp is a reader of its own):
# a file added to the engine is fuzzed without being listed here. Its open of a file by name is
# the one every reader of a file shares (without waiting, a regular file only).
cfb_src="$(ls "$root"/platform/cfb/Cfb*.cpp | tr '\n' ' ') $root/platform/files/OwnFileOpen.cpp"

# Every reader source is compiled once, with one set of flags (the union of the folders and
# definitions the readers need), instrumented for the fuzzer. Each target then compiles only its
# own file, once, with its seed writer (the file's main, renamed; FuzzSeedHook.cpp runs it), and
# links the objects it names. The readers' sources are most of a run's compile time, and several
# targets share them (the compound-file engine five times).
qtcore_cflags="$(pkg-config --cflags Qt6Core)"
qtcore_libs="$(pkg-config --libs Qt6Core)"
# Any version number serves: the file properties the readers share only carry it. The
# precompiled Qt headers reach the compound-file sources too, whose targets link no Qt: without
# its version tag they leave no reference to Qt behind.
readerflags="$qtcore_cflags -fPIC -I$root/platform/cfb -I$root/platform/ui -I$root/platform/registry -I$root/platform/files \
 -I$root/platform/quorvane -I$root/frame -I$root/documents -I$root/runs -I$root/acquisition -I$root/setup \
 -I$root/views -DKESTROVA_VERSION_MAJOR=1 -DKESTROVA_VERSION_MINOR=0 -DKESTROVA_VERSION_REVISION=0 \
 -DQT_NO_VERSION_TAGGING"
objs="$out/obj"
# The standard and Qt headers most readers include, parsed once (FuzzPrecompiled.h) and loaded by
# every compile below; it is built with the same flags, so clang accepts it for each of them.
pch="$objs/FuzzPrecompiled.pch"

# The object of a reader source: its path under the repository with '/' as '_'.
object_of() {
    rel=${1#"$root/"}
    echo "$objs/$(echo "$rel" | tr '/' '_' | sed 's/\.cpp$/.o/')"
}

# compile_readers <sources...>: each source not compiled yet, two at a time per core.
compile_readers() {
    jobs=$(nproc 2>/dev/null || echo 2)
    for s in "$@"; do
        o=$(object_of "$s")
        [ -f "$o" ] || printf '%s %s\n' "$s" "$o"
    done | sort -u | xargs -r -n 2 -P "$jobs" sh -c \
        '$0 '"$base $readerflags $objflags -include-pch $pch"' -c "$1" -o "$2.tmp" 2>"$2.log" && mv "$2.tmp" "$2" || { cat "$2.log" >&2; exit 255; }' "$cxx"
}

# fuzz_target <name> <seed define> "<sources>" "<link flags>"
# Compiles the target's own file with its seed writer, links it with the readers' objects, has
# it write the seed corpus and fuzzes that for $runs inputs (at most $secs seconds).
fuzz_target() {
    name=$1; seed_define=$2; src=$3; ldflags=$4
    own="$out/obj_$name"
    rm -rf "$own"
    mkdir -p "$own"
    log="$out/$name.build.log"
    : >"$log"
    compile() {   # compile <source> <object> [extra flags]
        $cxx $base $readerflags $objflags -include-pch "$pch" ${3:-} -c "$1" -o "$2" 2>>"$log"
    }
    # Each reader once, where two of the target's lists share one (the file open, the refusals).
    readers=$(for s in $src; do object_of "$s"; done | sort -u | tr '\n' ' ')
    compile "$here/$name.cpp" "$own/fuzz.o" "-D$seed_define -Dmain=KvFuzzWriteSeeds" || { cat "$log" >&2; exit 1; }
    if ! $cxx $fuzzflags $readers "$own/fuzz.o" "$(object_of "$here/FuzzSeedHook.cpp")" $ldflags -o "$out/$name" 2>>"$log"; then
        if grep -q "libclang_rt.fuzzer\|-lclang_rt" "$log"; then
            echo "fuzz: libFuzzer runtime missing, skipped"
            exit 0
        fi
        cat "$log" >&2
        exit 1
    fi
    rm -rf "$out/corpus_$name"
    mkdir -p "$out/corpus_$name"
    # A seed writer takes a folder (several seeds) or a file path; give each what it expects.
    KV_FUZZ_WRITE_SEEDS=1 ASAN_OPTIONS=detect_leaks=0 "$out/$name" "$out/corpus_$name" 2>/dev/null || true
    if [ -z "$(ls -A "$out/corpus_$name")" ]; then
        KV_FUZZ_WRITE_SEEDS=1 ASAN_OPTIONS=detect_leaks=0 "$out/$name" "$out/corpus_$name/seed"
    fi
    "$out/$name" -runs="$runs" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$out/corpus_$name" 2>"$out/$name.log" || {
        tail -60 "$out/$name.log" >&2
        exit 1
    }
    echo "fuzz: $name: $(grep -E 'stat::number_of_executed_units' "$out/$name.log" | awk '{print $2}') runs, nothing found"
}

# The targets build and run side by side (one core each); a
# failing target's report goes to standard error and fails the run.
pids=""
names=""
spawn() {
    ( fuzz_target "$@" ) >"$out/$1.out" 2>&1 &
    pids="$pids $!"
    names="$names $1"
}

# The readers each target links.
propset_src="$cfb_src $root/platform/cfb/PropertySet.cpp"
regfile_src="$root/frame/RegText.cpp $root/platform/registry/RegConstants.cpp $root/frame/Cp1252.cpp"
hive_src="$root/platform/registry/Hive.cpp $root/platform/files/FileMoves.cpp $root/platform/files/OwnFileRead.cpp $root/platform/files/OwnFileOpen.cpp $root/platform/registry/RegConstants.cpp"
kvm_src="$cfb_src $root/documents/FullMeasurementFileReader.cpp"
template_src="$root/runs/InstrumentTemplate.cpp $root/runs/KeyValueFile.cpp $root/frame/RegText.cpp $root/platform/registry/RegConstants.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp"
calfile_src="$root/acquisition/TimeCalFile.cpp $root/frame/RegText.cpp $root/platform/registry/RegConstants.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp"
quorvane_src="$root/platform/quorvane/SimQuorvaneFile.cpp"
mappinglog_src="$root/views/MappingLog.cpp"
qtm_src="$root/documents/QtmFormat.cpp"
# The SPC reader opens its file as every reader of a chosen file does (without waiting, a regular
# file only) and words a refusal as they do.
chosen_src="$root/platform/files/OwnFileRead.cpp $root/documents/FileRefusal.cpp $cfb_src"
spc_src="$root/documents/CSpcFile.cpp $chosen_src $root/frame/Cp1252.cpp"
scantext_src="$root/documents/ScanTextReader.cpp $root/documents/TextLineReader.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp"
sscorr_src="$root/documents/SSCorrectionFile.cpp $root/documents/TextLineReader.cpp $root/documents/CSpcFile.cpp $chosen_src $root/frame/Cp1252.cpp $root/frame/Vb.cpp"
# The stream writes the microscope scan shares with the other data sets (TcspcDataSetFile) bring
# the file helpers and the version the file's properties carry; a kept leftover is moved aside
# by the move that never replaces, which the settings file's keeping aside shares, and a new file
# takes its name through the one step that reads it back first.
dataset_src="$root/documents/Storage.cpp $root/documents/Stream.cpp $root/documents/StorageElements.cpp $root/documents/VBSTATSTG.cpp $root/documents/MStorage.cpp $root/documents/MFile.cpp $root/documents/DocProperties.cpp $root/documents/TcspcDataSetFile.cpp $root/documents/FileInPlace.cpp $root/documents/FileRefusal.cpp $root/documents/LeftoverFile.cpp $hive_src $root/frame/Cp1252.cpp $root/frame/Vb.cpp"
scan_src="$propset_src $root/documents/MicroScanFile_Read.cpp $dataset_src"
# The turret template writes itself whole through the file helpers, as every plain file is written.
turret_src="$root/setup/TurretTemplate.cpp $propset_src $dataset_src"
# The TRES set's entries run inside the window's error boundary, as the window runs them.
tres_src="$propset_src $root/documents/TresDataSet.cpp $root/frame/ErrorBoundary.cpp $dataset_src"

# Compiled afresh on every run, as the targets' own files are: an object is never older than its source.
rm -rf "$objs"
mkdir -p "$objs"
$cxx $base $readerflags $objflags -x c++-header "$here/FuzzPrecompiled.h" -o "$pch" || exit 1
compile_readers "$here/FuzzSeedHook.cpp" $propset_src $regfile_src $hive_src $kvm_src $template_src $calfile_src $turret_src $quorvane_src \
    $mappinglog_src $qtm_src $spc_src $scantext_src $sscorr_src $scan_src $tres_src

# Compound-file reader.
spawn cfb_reader_fuzz CFB_FUZZ_MAKE_SEED "$cfb_src" ""
# Property-set reader.
spawn propertyset_fuzz PROPSET_FUZZ_MAKE_SEED "$propset_src" ""
# Registry text readers (configuration files and version-5 exports).
spawn regfile_fuzz REGFILE_FUZZ_MAKE_SEED "$regfile_src" "$qtcore_libs"
# Settings file (hive) reader and writer.
spawn hive_reader_fuzz HIVE_FUZZ_MAKE_SEED "$hive_src" "$qtcore_libs"
# Full measurement file reader (parse and checks of a .kvm held in memory).
spawn kvm_reader_fuzz KVM_FUZZ_MAKE_SEED "$kvm_src" "$qtcore_libs"
# Instrument template reader.
spawn template_reader_fuzz TEMPLATE_FUZZ_MAKE_SEED "$template_src" "$qtcore_libs"
# TAC calibration file reader.
spawn calfile_reader_fuzz CALFILE_FUZZ_MAKE_SEED "$calfile_src" "$qtcore_libs"
# Turret scan template reader.
spawn turret_template_fuzz TURRET_TEMPLATE_FUZZ_MAKE_SEED "$turret_src" "$qtcore_libs"
# Simulated spectrometer description reader.
spawn quorvane_description_fuzz QUORVANE_FUZZ_MAKE_SEED "$quorvane_src" "$qtcore_libs"
# Mapping run's conversion log reader.
spawn mappinglog_fuzz MAPPINGLOG_FUZZ_MAKE_SEED "$mappinglog_src" "$qtcore_libs"
# Legacy QTM v4.2 file reader.
spawn qtm_reader_fuzz QTM_FUZZ_MAKE_SEED "$qtm_src" "$qtcore_libs"
# SPC spectrum reader.
spawn spc_reader_fuzz SPC_FUZZ_MAKE_SEED "$spc_src" "$qtcore_libs"
# Spectrum text reader (steady state, gated steady state, FRAP).
spawn scan_text_fuzz SPECTRUM_FUZZ_MAKE_SEED "$scantext_src" "$qtcore_libs"
# Steady-state correction file readers (text export and SPC).
spawn ss_correction_text_fuzz SSCORR_TEXT_FUZZ_MAKE_SEED "$sscorr_src" "$qtcore_libs"
spawn ss_correction_spc_fuzz SSCORR_SPC_FUZZ_MAKE_SEED "$sscorr_src" "$qtcore_libs"
# Microscope scan file reader (the open, the loader's reading and the curves of the item views).
spawn microscan_reader_fuzz MICROSCAN_FUZZ_MAKE_SEED "$scan_src" "$qtcore_libs"
# TRES data-set reader along the window's path (the Open command, the clicks on its curves, the
# slice command).
spawn tres_reader_fuzz TRES_FUZZ_MAKE_SEED "$tres_src" "$qtcore_libs"
# The record of files being written that the start reads (its notes, whether each is a
# writer's, and the record written again).
spawn unfinished_record_fuzz UNFINISHED_FUZZ_MAKE_SEED "$propset_src $dataset_src" "$qtcore_libs"

status=0
set -- $names
for pid in $pids; do
    name=$1
    shift
    if wait "$pid"; then
        cat "$out/$name.out"
    else
        cat "$out/$name.out" >&2
        status=1
    fi
done
exit $status

#!/bin/sh
# Builds the libFuzzer targets with clang and runs each briefly.
#   tests/fuzz/build_and_run.sh [output-dir]     FUZZ_SECONDS=10 by default
# Exits 0 without running when clang++ (with libFuzzer) is not available.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz}
secs=${FUZZ_SECONDS:-10}
cxx=${CLANGXX:-clang++}
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz: $cxx not found, skipped"
    exit 0
fi
mkdir -p "$out"
base="-std=c++20 -O1 -g -fno-omit-frame-pointer"
fuzzflags="-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
# Objects carry the fuzzer's instrumentation without its main; the seed writer links them with
# the sanitizers' runtimes, which answer that instrumentation, and a main of its own.
objflags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
seedflags="-fsanitize=address,undefined"
cfb_src="$root/platform/cfb/CfbBackend.cpp $root/platform/cfb/CfbBatch.cpp $root/platform/cfb/CfbCheck.cpp $root/platform/cfb/CfbFile.cpp $root/platform/cfb/CfbImpl.cpp $root/platform/cfb/CfbOps.cpp $root/platform/cfb/CfbTree.cpp $root/platform/cfb/CfbWriteBehind.cpp"

# fuzz_target <name> <seed define> "<compile flags>" "<sources>" "<link flags>"
# Compiles the reader's sources once (instrumented for the fuzzer, which the seed writer's link
# leaves out), links the fuzzer and a seed writer from them, writes the seed corpus and fuzzes
# for $secs seconds. Only the target's own file is compiled twice (with and without the seed
# define): the readers' sources are most of the compile time of a run.
fuzz_target() {
    name=$1; seed_define=$2; cflags=$3; src=$4; ldflags=$5
    objs="$out/obj_$name"
    rm -rf "$objs"
    mkdir -p "$objs"
    log="$out/$name.build.log"
    : >"$log"
    compile() {   # compile <source> <object> [extra flags]
        $cxx $base $cflags $objflags ${3:-} -c "$1" -o "$2" 2>>"$log"
    }
    readers=""
    i=0
    for s in $src; do
        i=$((i + 1))
        o="$objs/$i.$(basename "$s" .cpp).o"
        compile "$s" "$o" || { cat "$log" >&2; exit 1; }
        readers="$readers $o"
    done
    compile "$here/$name.cpp" "$objs/fuzz.o" || { cat "$log" >&2; exit 1; }
    compile "$here/$name.cpp" "$objs/seed.o" "-D$seed_define" || { cat "$log" >&2; exit 1; }
    if ! $cxx $fuzzflags $readers "$objs/fuzz.o" $ldflags -o "$out/$name" 2>>"$log"; then
        if grep -q "libclang_rt.fuzzer\|-lclang_rt" "$log"; then
            echo "fuzz: libFuzzer runtime missing, skipped"
            exit 0
        fi
        cat "$log" >&2
        exit 1
    fi
    $cxx $seedflags $readers "$objs/seed.o" $ldflags -o "$out/$name.seed" 2>>"$log" || { cat "$log" >&2; exit 1; }
    rm -rf "$out/corpus_$name"
    mkdir -p "$out/corpus_$name"
    # A seed writer takes a folder (several seeds) or a file path; give each what it expects.
    ASAN_OPTIONS=detect_leaks=0 "$out/$name.seed" "$out/corpus_$name" 2>/dev/null || true
    if [ -z "$(ls -A "$out/corpus_$name")" ]; then
        ASAN_OPTIONS=detect_leaks=0 "$out/$name.seed" "$out/corpus_$name/seed"
    fi
    "$out/$name" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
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

# Compound-file reader.
spawn cfb_reader_fuzz CFB_FUZZ_MAKE_SEED "-I$root/platform/cfb" "$cfb_src" ""

# Property-set reader.
spawn propertyset_fuzz PROPSET_FUZZ_MAKE_SEED "-I$root/platform/cfb" "$cfb_src $root/platform/cfb/PropertySet.cpp" ""

# Registry text readers (configuration files and version-5 exports).
qtflags="$(pkg-config --cflags Qt6Core) -fPIC -I$root/frame -I$root/platform/registry -DKESTROVA_VERSION_MAJOR=0 -DKESTROVA_VERSION_MINOR=0 -DKESTROVA_VERSION_REVISION=0"
spawn regfile_fuzz REGFILE_FUZZ_MAKE_SEED "$qtflags" "$root/frame/RegText.cpp $root/frame/Cp1252.cpp" "$(pkg-config --libs Qt6Core)"

# Full measurement file reader (parse and checks of a .kvm held in memory).
kvmflags="$(pkg-config --cflags Qt6Core) -fPIC -I$root/platform/cfb -I$root/documents -I$root/frame"
spawn kvm_reader_fuzz KVM_FUZZ_MAKE_SEED "$kvmflags" "$cfb_src $root/documents/FullMeasurementFileReader.cpp" "$(pkg-config --libs Qt6Core)"

# Instrument template reader.
temflags="$qtflags -I$root/runs"
spawn template_reader_fuzz TEMPLATE_FUZZ_MAKE_SEED "$temflags" "$root/runs/InstrumentTemplate.cpp $root/runs/KeyValueFile.cpp $root/frame/RegText.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp" "$(pkg-config --libs Qt6Core)"

# TAC calibration file reader.
calflags="$qtflags -I$root/acquisition"
spawn calfile_reader_fuzz CALFILE_FUZZ_MAKE_SEED "$calflags" "$root/acquisition/TimeCalFile.cpp $root/frame/RegText.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp" "$(pkg-config --libs Qt6Core)"

# Turret scan template reader.
tplflags="$qtflags -I$root/setup"
spawn turret_template_fuzz TURRET_TEMPLATE_FUZZ_MAKE_SEED "$tplflags" "$root/setup/TurretTemplate.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp" "$(pkg-config --libs Qt6Core)"

# Simulated spectrometer description reader.
quorvaneflags="$(pkg-config --cflags Qt6Core) -fPIC -I$root/platform/quorvane"
spawn quorvane_description_fuzz QUORVANE_FUZZ_MAKE_SEED "$quorvaneflags" "$root/platform/quorvane/SimQuorvaneFile.cpp" "$(pkg-config --libs Qt6Core)"

# Mapping run's conversion log reader.
mappingflags="$(pkg-config --cflags Qt6Core) -fPIC -I$root/views"
spawn mappinglog_fuzz MAPPINGLOG_FUZZ_MAKE_SEED "$mappingflags" "$root/views/MappingLog.cpp" "$(pkg-config --libs Qt6Core)"

# Legacy QTM v4.2 file reader.
docflags="$(pkg-config --cflags Qt6Core) -fPIC -I$root/documents -I$root/frame"
spawn qtm_reader_fuzz QTM_FUZZ_MAKE_SEED "$docflags" "$root/documents/QtmFormat.cpp" "$(pkg-config --libs Qt6Core)"

# SPC spectrum reader.
spawn spc_reader_fuzz SPC_FUZZ_MAKE_SEED "$docflags" "$root/documents/CSpcFile.cpp $root/frame/Cp1252.cpp" "$(pkg-config --libs Qt6Core)"

# Spectrum text reader (steady state, gated steady state, FRAP).
spawn scan_text_fuzz SPECTRUM_FUZZ_MAKE_SEED "$docflags" "$root/documents/ScanTextReader.cpp $root/documents/TextLineReader.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp" "$(pkg-config --libs Qt6Core)"

# Steady-state correction file readers (text export and SPC).
sscorrsrc="$root/documents/SSCorrectionFile.cpp $root/documents/TextLineReader.cpp $root/documents/CSpcFile.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp"
spawn ss_correction_text_fuzz SSCORR_TEXT_FUZZ_MAKE_SEED "$docflags" "$sscorrsrc" "$(pkg-config --libs Qt6Core)"
spawn ss_correction_spc_fuzz SSCORR_SPC_FUZZ_MAKE_SEED "$docflags" "$sscorrsrc" "$(pkg-config --libs Qt6Core)"

# Microscope scan file reader (the open, the loader's reading and the curves of the item views).
scanflags="$(pkg-config --cflags Qt6Core) -fPIC -I$root/platform/cfb -I$root/platform/ui -I$root/documents -I$root/frame"
# The stream writes it shares with the other data sets (TcspcDataSetFile) bring the file helpers
# and the version the file's properties carry; any version number serves here.
scanflags="$scanflags -DKESTROVA_VERSION_MAJOR=1 -DKESTROVA_VERSION_MINOR=0 -DKESTROVA_VERSION_REVISION=0"
dataset_src="$root/documents/Storage.cpp $root/documents/Stream.cpp $root/documents/StorageElements.cpp $root/documents/VBSTATSTG.cpp $root/documents/MStorage.cpp $root/documents/MFile.cpp $root/documents/DocProperties.cpp $root/documents/TcspcDataSetFile.cpp $root/frame/Cp1252.cpp $root/frame/Vb.cpp"
scan_src="$cfb_src $root/platform/cfb/PropertySet.cpp $root/documents/MicroScanFile_Read.cpp $dataset_src"
spawn microscan_reader_fuzz MICROSCAN_FUZZ_MAKE_SEED "$scanflags" "$scan_src" "$(pkg-config --libs Qt6Core)"

# TRES data-set reader along the window's path (the Open command, the clicks on its curves, the
# slice command).
# Its entries run inside the window's error boundary, as the window runs them.
tres_src="$cfb_src $root/platform/cfb/PropertySet.cpp $root/documents/TresDataSet.cpp $root/frame/ErrorBoundary.cpp $dataset_src"
spawn tres_reader_fuzz TRES_FUZZ_MAKE_SEED "$scanflags" "$tres_src" "$(pkg-config --libs Qt6Core)"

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

// One binary both fuzzes and writes its seed corpus. A target's seed writer is its file's own
// main, compiled under the name KvFuzzWriteSeeds beside the fuzzed function; with
// KV_FUZZ_WRITE_SEEDS set, the fuzzer runs it on its arguments (the folder or file to write)
// and ends, before libFuzzer reads any flag.
#include <cstdlib>

int KvFuzzWriteSeeds(int argc, char** argv);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (std::getenv("KV_FUZZ_WRITE_SEEDS")) std::exit(KvFuzzWriteSeeds(*argc, *argv));
    return 0;
}

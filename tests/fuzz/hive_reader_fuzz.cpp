// libFuzzer target for the settings file (hive) reader: any bytes are read as a hive. Whatever
// they hold, the reader must answer without crashing; a text it refuses leaves an empty tree and
// says why; a tree it takes lies within the registry's bounds and is written back to a text it
// reads as the same tree.
#include "Hive.h"
#include "RegConstants.h"
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Every key's depth and every value's size, walked without recursion.
void CheckBounds(const Reg::HiveKey& root) {
    std::vector<std::pair<const Reg::HiveKey*, int>> pending{{&root, 0}};
    while (!pending.empty()) {
        const auto [key, depth] = pending.back();
        pending.pop_back();
        if (depth > Reg::MaxKeyDepth) abort();
        if (depth > 0 && key->Name.isEmpty()) abort();
        for (const Reg::HiveValue& v : key->Values())
            if (v.Data.size() > Reg::MaxValueBytes || v.Name.size() > Reg::MaxValueNameChars) abort();
        for (const auto& [folded, sub] : key->SubKeys) {
            if (folded != Reg::HiveKey::Fold(sub->Name)) abort();
            pending.push_back({sub.get(), depth + 1});
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Reg::HiveKey root;
    QString error;
    if (!Reg::Hive::Parse(bytes, root, &error)) {
        if (error.isEmpty() || !root.SubKeys.empty() || !root.Values().empty()) abort();
        return 0;
    }
    CheckBounds(root);
    const QByteArray written = Reg::Hive::Serialize(root);
    Reg::HiveKey again;
    if (!Reg::Hive::Parse(written, again, &error)) abort();
    if (Reg::Hive::Serialize(again) != written) abort();
    return 0;
}

#ifdef HIVE_FUZZ_MAKE_SEED
// Writes a seed corpus: a settings file with nested, escaped and empty keys and values of
// several types, and one with a chain of keys written once.
#include "FuzzSeedTexts.h"
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* files[2][2] = {
        {"HKLM.hive",
         "KestrovaRegistryHive 1\nK \"\"\nV \"\" 1 :00\nK \"SOFTWARE\\Valdane%20Corvel%20Aslit%20QTM\\Kestrova\\Settings\"\n"
         "V \"Major\" 1 :31\nV \"Path%5C%22q%22\" 1 :433a5c782e657671\nV \"N\" 4 :0a000000\nK \"SOFTWARE\\Empty%20Key\"\n"
         "K \"SOFTWARE\\Classes\\.evq\"\nV \"\" 3 :\nEnd\n"},
        {"chain.hive",
         "KestrovaRegistryHive 1\r\nK \"\"\r\nK \"a\\b\\c\\d\\e\\f\\g\"\r\nV \"v\" 11 :0102030405060708\r\nK \"a\\h\"\r\nEnd\r\n"},
    };
    return FuzzSeed::WriteTexts(argv[1], files);
}
#endif

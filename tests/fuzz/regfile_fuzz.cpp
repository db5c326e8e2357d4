// libFuzzer target for the registry text readers: any bytes are read as a configuration file
// (REGEDIT4), as a version-5 settings export and as a chooser candidate. Whatever they hold,
// the readers must answer without crashing, and what they let through must lie in the trees
// the program may write.
#include "RegText.h"
#include <cstdint>
#include <cstdlib>

namespace {

void Check(const RegText::Parsed& parsed, bool version5) {
    if (parsed.status != RegText::Parsed::Status::Ok && !parsed.Items.empty()) abort();
    for (const RegText::Item& item : parsed.Items) {
        const RegText::Place place = RegText::Classify(item.Root, item.Path);
        if (place.tree != item.place.tree || place.Section != item.place.Section) abort();
        switch (place.tree) {
        case RegText::Tree::Settings:
        case RegText::Tree::Spectrometer:
            break;
        case RegText::Tree::LegacySettings:
            if (!version5) abort();   // configurations set the machine-wide tree only
            break;
        case RegText::Tree::Foreign:
            abort();
        }
        if (item.HasValue && item.value.kind == RegText::Value::Kind::Unsupported) abort();
        if (version5 && item.HasValue && place.tree != RegText::Tree::Spectrometer && place.Section.isEmpty()) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Check(RegText::ParseRegedit4(bytes), false);
    Check(RegText::ParseVersion5(bytes), true);
    QString description;
    (void)RegText::CheckConfigSignature(bytes, RegText::Signature{}, QStringLiteral("fuzz.reg"), &description,
                                        [](const QString&, int) {});
    for (const QString& line : RegText::SplitLines(bytes.left(4096))) {
        RegText::Value value;
        QString error;
        (void)RegText::ParseValueLine(RegText::StripComment(line), &value, &error);
    }
    return 0;
}

#ifdef REGFILE_FUZZ_MAKE_SEED
// Writes a seed corpus: a configuration file and a version-5 export.
#include "FuzzSeedTexts.h"
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* files[2][2] = {
        {"config.reg",
         "REGEDIT4\r\n#<signature>\r\n#KVCONFIGV1\r\n#</signature>\r\n#<description>\r\n#Simulated instrument\r\n"
         "#</description>\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\DAQCard]\r\n"
         "\"Type\"=\"99\" # card\r\n\"Path\"=\"C:\\\\x \\\"y\\\"\"\r\n\"N\"=dword:0000000a\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvel Aslit\\Mono]\r\n\"G\"=\"1200\"\r\n[HKEY_USERS\\x]\r\n\"Z\"=hex:01\r\n"},
        {"v5.reg",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdane Corvel Aslit QTM\\Kestrova\\Settings\\MCS]\r\n"
         "\"Dwell\"=\"0.5\"\r\n\"Bins\"=dword:00000400\r\n[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Kestrova\\Settings]\r\n"
         "\"Old\"=\"1\"\r\n[HKEY_BOGUS\\x]\r\n"},
    };
    return FuzzSeed::WriteTexts(argv[1], files);
}
#endif

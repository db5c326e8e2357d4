// libFuzzer target for the record of files being written ("Unfinished files.json"), which the
// start reads: any bytes are read as a record. The reader must answer (notes, or why it passed
// the bytes over) without crashing; a note it calls a writer's names a temporary file beside its
// target, and the name a kept file would take stays in that folder; the notes it read, written
// as the program writes them and read back, are the same notes.
#include "LeftoverFile.h"
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>

#include "FuzzDataSetStubs.h"

namespace {

bool SameNotes(const std::vector<LeftoverFile::UnfinishedNote>& a, const std::vector<LeftoverFile::UnfinishedNote>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Target != b[i].Target || a[i].Temp != b[i].Temp || a[i].Extension != b[i].Extension || a[i].Title != b[i].Title ||
            a[i].Way != b[i].Way)
            return false;
    return true;
}

// A text JSON carries as it is: no lone half of a surrogate pair, which no path holds either.
bool Carried(const QString& s) { return s.isValidUtf16(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString trouble;
    const std::vector<LeftoverFile::UnfinishedNote> notes = LeftoverFile::ParseUnfinished(bytes, trouble);
    bool carried = true;
    for (const LeftoverFile::UnfinishedNote& n : notes) {
        if (n.Target.isEmpty() || n.Temp.isEmpty()) std::abort();
        carried = carried && Carried(n.Target) && Carried(n.Temp) && Carried(n.Extension) && Carried(n.Title);
        if (!LeftoverFile::NotAWritersNote(n).isEmpty()) continue;
        const QFileInfo target(n.Target), temp(n.Temp);
        if (n.Temp != LeftoverFile::TemporaryName(n.Target) || temp.path() != target.path()) std::abort();
        if (QFileInfo(LeftoverFile::KeptName(n.Target, n.Extension)).path() != target.path()) std::abort();
    }
    if (!carried) return 0;
    QString again;
    if (!SameNotes(LeftoverFile::ParseUnfinished(LeftoverFile::ComposeUnfinished(notes), again), notes) || !again.isEmpty()) std::abort();
    return 0;
}

#ifdef UNFINISHED_FUZZ_MAKE_SEED
#include <cstdio>
#include <string>
// Writes a seed corpus: a record as the program writes it, with a note of each kind of writer,
// and one a user edited.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        FILE* out = std::fopen((std::string(argv[1]) + "/" + name).c_str(), "wb");
        if (!out) return false;
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
        std::fclose(out);
        return true;
    };
    using LeftoverFile::OpenedBy;
    const std::vector<LeftoverFile::UnfinishedNote> written{
        {QStringLiteral("/home/user/scans/run.evq"), QStringLiteral("/home/user/scans/run.evq.data"), QStringLiteral(".evq"),
         QStringLiteral("TRES Measurement"), OpenedBy::FileOpen},
        {QStringLiteral("/home/user/series"), QStringLiteral("/home/user/series.data"), QString(), QStringLiteral("Sequential TCSPC"),
         OpenedBy::NoCommand},
        {QStringLiteral("/home/user/whole.kvm"), QStringLiteral("/home/user/whole.kvm.data"), QStringLiteral(".kvm"),
         QStringLiteral("Save Measurement"), OpenedBy::LoadMeasurement},
    };
    const std::vector<LeftoverFile::UnfinishedNote> edited{
        {QStringLiteral("/home/user/../etc/x.evq"), QStringLiteral("/home/user/notes.txt"), QStringLiteral("/../x"), QString(),
         OpenedBy::FileOpen},
    };
    return write("written.json", LeftoverFile::ComposeUnfinished(written)) && write("edited.json", LeftoverFile::ComposeUnfinished(edited))
               ? 0
               : 1;
}
#endif

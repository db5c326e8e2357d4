#pragma once
// The export of the configuration to a registry text file in the version-5 form that the
// registry editor (and the main program's "LoadReg" import) reads: the settings of Kestrova
// and of the analysis program EVQ6, in the machine-wide tree and in the per-user tree of
// earlier releases, and the spectrometer library's tree, each key's values and then its
// sub-keys, depth first, in the registry's order. CP1252 text, CR LF line ends.
//
// Texts are written quoted with '\' and '"' escaped; DWORDs as "dword:" and eight hex digits;
// every other type in its hex form (hex(2): and hex(7): as UTF-16 text, hex(b):, hex:, hex(n):),
// so nothing is lost and nothing ends the program. Values whose name contains "Password" are
// secrets and are left out, and the export says which. A failure anywhere writes nothing and
// is reported.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

class QWidget;
namespace Reg { class Registry; }

namespace MConfigExport {

struct ExportTree {
    quint32 Root;
    QString Path;
};
// The five trees, in the file's order.
std::vector<ExportTree> ExportTrees();

// One value's line ("name"=data) from its raw registry form.
QString ValueLine(const QString& name, quint32 type, const QByteArray& data);
// True for a value that is never exported: one named like a password or the hash of one, by the
// rule every message and log of the programs keeps (CRegistry::IsSecretName).
bool IsSecret(const QString& name);

// The key line, the value lines and the empty line of one key (EnumerateValues), then the same
// for each sub-key (DumpKeyTree). Problems other than a missing key go to failures; the
// secrets left out, as key and value name, to leftOut when given.
void EnumerateValues(Reg::Registry& reg, quint32 root, const QString& path, QString& out, QStringList& failures,
                     QStringList* leftOut = nullptr);
void DumpKeyTree(Reg::Registry& reg, quint32 root, const QString& path, QString& out, QStringList& failures,
                 QStringList* leftOut = nullptr);

// The whole file as text (header, empty line, the five trees).
QString ExportText(Reg::Registry& reg, QStringList& failures, QStringList* leftOut = nullptr);
// The file name the export writes: ".reg" appended unless the name already ends with it.
QString ExportPath(const QString& chosen);
// Writes the export to the path (replacing any file there, only once it is complete). False
// with the reasons in failures, and nothing written, when anything failed.
bool ExportToFile(Reg::Registry& reg, const QString& path, QStringList& failures, QStringList* leftOut = nullptr);

// The Utilities page's "Export config": asks for the file, exports, reports any failure and,
// after an export that left secrets out, which ones.
void BtnExportConfigClick();

} // namespace MConfigExport

/*
 * Turns a turret template into its line-per-value text and back. Text writes the values in the
 * file's fixed order; Parse walks the same order with one cursor and checks each number against
 * its range; Read bounds and opens the file before handing its bytes to Parse. Parse works on a
 * copy and writes it into the caller's template only when every line it read held a number in
 * range, so a refused file leaves the caller's values as they were.
 */
#include "TurretTemplate.h"
#include "AppError.h"
#include "Cp1252.h"
#include "Vb.h"
#include "MFile.h"
#include "OwnFileRead.h"
#include <QFile>
#include <QStringList>
#include <cmath>

namespace {

// Three header lines plus four positions of thirteen lines each (seven values and six switches): 3
// + 4 × 13 = 55.
constexpr int kTurretTemplateMinLines = 55;
// 1 << 20 is 1,048,576 bytes, the "1 MB" named in Read's message.
constexpr qint64 kTurretTemplateMaxBytes = 1 << 20;

// Parse takes any non-zero number as true, so both "-1" and "1" read back as set.
QString TplFlag(bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); }
// Seven significant digits in 'g' form, e.g. 45.0 is written "45" and 12.25 "12.25".
QString TplReal(double v) { return QString::number(v, 'g', 7); }

// One number of the file: blanks around it, "." or "," as the decimal sign.
bool TplNumber(const QString& line, double& value) {
    // The comma is swapped for a point, so "1,5" reads as 1.5; "inf" or "nan" parse but are
    // refused as not finite.
    QString t = line.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

// Each Same value maps to one field; SameCount, or any value outside the enum, gives 0.
double TurretTemplate::ValueOf(const TurretTemplatePosition& p, Same s) {
    switch (s) {
    case ExMono: return p.ExMonoPos;
    case EmMono: return p.EmMonoPos;
    case ExMopol: return p.ExMopolPos;
    case EmMopol: return p.EmMopolPos;
    case Dwell: return p.RTPreset;
    case Peak: return p.PeakPreset;
    case SameCount: break;
    }
    return 0.0;
}

QByteArray TurretTemplate::Text() const {
    QStringList lines;
    // The six switches are one array for the whole template, so every position block writes the
    // same six flags.
    lines << QString::number(ScanStyle) << QString::number(Reps) << TplFlag(DropPeakPreset);
    for (const TurretTemplatePosition& p : Positions) {
        // Monochromator positions and presets are integers; only the polariser angles are floats
        // and go through TplReal.
        lines << TplFlag(p.Included) << QString::number(p.ExMonoPos) << QString::number(p.EmMonoPos) << TplReal(p.ExMopolPos)
              << TplReal(p.EmMopolPos) << QString::number(p.RTPreset) << QString::number(p.PeakPreset);
        for (bool s : SameSwitch) lines << TplFlag(s);
    }
    // The tail follows: two flags, four prompt flags, four names, 55 + 2 + 4 + 4 = 65 lines in
    // all.
    lines << TplFlag(StopStirrer) << TplFlag(CaptureAfterPause);
    for (const TurretTemplatePosition& p : Positions) lines << TplFlag(p.IsPrompt);
    for (const TurretTemplatePosition& p : Positions) lines << p.SampleName;
    // Every line, the last included, ends in CR LF; Parse drops the empty piece after the final
    // break.
    return Cp1252::Encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

bool TurretTemplate::Parse(const QByteArray& bytes, TurretTemplate& into, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QString text = Cp1252::Decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only one empty trailing piece is dropped; a blank line inside the values fails as no number.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() < kTurretTemplateMinLines)
        return fail(QStringLiteral("the file has %1 lines, a template has at least %2").arg(lines.size()).arg(kTurretTemplateMinLines));

    // Working on a copy of `into` keeps its tail values for a file that ends early, and keeps
    // `into` unchanged on failure.
    TurretTemplate t = into;
    int at = 0;
    bool bad = false;
    int badLine = 0;
    // The cursor advances even on a bad line, so later values stay aligned; only the first bad
    // line (1-based) is kept, and 0 stands in so reading can go on.
    const auto number = [&](double lo, double hi) {
        double v = 0.0;
        const int line = at + 1;
        if (!TplNumber(lines[at++], v) || v < lo || v > hi) {
            if (!bad) badLine = line;
            bad = true;
            return 0.0;
        }
        return v;
    };
    // Any number from -1e9 to 1e9 other than 0 counts as set.
    const auto flag = [&] { return number(-1e9, 1e9) != 0.0; };
    // The scan style must be 0 or 1 and the repetitions 1 to 32767.
    t.ScanStyle = static_cast<qint16>(Vb::CInt(number(0, 1)));
    t.Reps = static_cast<qint16>(Vb::CInt(number(1, 32767)));
    t.DropPeakPreset = flag();
    for (TurretTemplatePosition& p : t.Positions) {
        p.Included = flag();
        p.ExMonoPos = static_cast<qint16>(Vb::CInt(number(-32768, 32767)));
        p.EmMonoPos = static_cast<qint16>(Vb::CInt(number(-32768, 32767)));
        p.ExMopolPos = static_cast<float>(number(-1e6, 1e6));
        p.EmMopolPos = static_cast<float>(number(-1e6, 1e6));
        p.RTPreset = static_cast<qint16>(Vb::CInt(number(-32768, 32767)));
        p.PeakPreset = Vb::CLng(number(-2147483648.0, 2147483647.0));
        for (int s = 0; s < SameCount; ++s) {
            // Each of the four blocks rewrites the switches, so a switch ends as the fourth block
            // has it.
            t.SameSwitch[static_cast<size_t>(s)] = flag();
            // A switch that is on takes this block's value as the common one (the last block's stays).
            if (t.SameSwitch[static_cast<size_t>(s)]) t.SameValue[static_cast<size_t>(s)] = ValueOf(p, static_cast<Same>(s));
        }
    }
    // The tail is read only while lines remain, so a file of 56 to 64 lines sets part of it and
    // the rest keeps `into`'s values.
    if (at < lines.size()) t.StopStirrer = flag();
    if (at < lines.size()) t.CaptureAfterPause = flag();
    for (TurretTemplatePosition& p : t.Positions)
        if (at < lines.size()) p.IsPrompt = flag();
    for (TurretTemplatePosition& p : t.Positions)
        if (at < lines.size()) p.SampleName = lines[at++].trimmed();
    // The failure is raised only after the whole walk, naming the first bad line.
    if (bad) return fail(QStringLiteral("line %1 holds no number the template can take").arg(badLine));
    into = t;
    return true;
}

void TurretTemplate::Write(const QString& path) const {
    MFile::WriteFileReplacing(path, Text());
}

bool TurretTemplate::Read(const QString& path, TurretTemplate& into, QString* error) {
    // Opened without waiting and read within the bound, a regular file only: a named pipe would
    // hold the wizard for good.
    const OwnFileRead::Result read = OwnFileRead::Read(path, kTurretTemplateMaxBytes);
    // TooLarge is tested first for its own message; any other outcome but Read takes OwnFileRead's
    // reason.
    if (read.What == OwnFileRead::Outcome::TooLarge) {
        if (error) *error = QStringLiteral("the file is far longer than a template (more than 1 MB)");
        return false;
    }
    if (read.What != OwnFileRead::Outcome::Read) {
        if (error) *error = OwnFileRead::Why(read);
        return false;
    }
    return Parse(read.Bytes, into, error);
}

#include "ScanTextReader.h"
#include "AppError.h"
#include "TextLineReader.h"
#include "Vb.h"
#include <vector>

namespace ScanTextReader {

namespace {

QString SpectrumAfterColon(const QString& line) { return line.mid(line.indexOf(QLatin1Char(':')) + 1); }

qint16 SpectrumWholeAfterColon(const QString& line) { return Vb::CInt(Vb::Val(SpectrumAfterColon(line))); }

} // namespace


SpectrumImport ReadSpectrumText(const QByteArray& file, qint16 mode, qint32 maxPoints) {
    SpectrumImport r;
    TextLineReader in(file);
    const char* signature = mode == 3 ? "{KV:SS}" : mode == 9 ? "{KV:GSS}" : "{KV:FRAP}";
    try {
        if (!in.NonEmptyLine().startsWith(QLatin1String(signature))) {
            r.Outcome = SpectrumImport::Result::NoSignature;
            return r;
        }
        if (mode == 3) {
            r.StartWL = SpectrumWholeAfterColon(in.LineBeginning(QStringLiteral("Start:")));
            r.StopWL = SpectrumWholeAfterColon(in.LineBeginning(QStringLiteral("Stop:")));
            r.IncWL = SpectrumWholeAfterColon(in.LineBeginning(QStringLiteral("Increment:")));
        } else if (mode == 19) {
            r.AcquisitionTime = Vb::CSng(Vb::Val(SpectrumAfterColon(in.LineBeginning(QStringLiteral("Acquisition range:")))));
            r.DwellTime = Vb::CSng(Vb::Val(SpectrumAfterColon(in.LineBeginning(QStringLiteral("Time resolution:")))));
            r.LaserMode = SpectrumAfterColon(in.LineBeginning(QStringLiteral("Laser mode:")));
            if (r.LaserMode != QLatin1String(" CW")) {
                r.LaserRepRate = Vb::CLng(Vb::Val(SpectrumAfterColon(in.LineBeginning(QStringLiteral("Laser repetition rate:")))));
            } else {
                const QString power = SpectrumAfterColon(in.LineBeginning(QStringLiteral("Laser power level:")));
                r.LaserPower = Vb::CSng(Vb::Val(power.left(power.indexOf(QLatin1Char('%')))));
            }
            r.BleachTime = Vb::CSng(Vb::Val(SpectrumAfterColon(in.LineBeginning(QStringLiteral("Bleach time:")))));
            r.MonitoringRepRate = Vb::CLng(Vb::Val(SpectrumAfterColon(in.LineBeginning(QStringLiteral("Monitoring repetition rate:")))));
        }
        in.LineBeginning(QStringLiteral("{DATA}"));
        in.NonEmptyLine();   // the column names
        // Blank lines after the last point end the file; they are no points.
        in.DropTrailingBlankLines();

        std::vector<std::vector<QString>> rows;
        qint32 lastFields = 0;
        while (!in.AtEnd()) {
            const QString line = in.NonEmptyLine();
            const QStringList f = line.split(QLatin1Char('\t'));
            const bool fits = mode == 9 ? f.size() == 2 : f.size() <= 4;
            if (!fits) {
                r.SkippedLines << line;
                continue;
            }
            if (f.size() < 2) throw AppError(VbErr::TypeMismatch, QStringLiteral("AFMain.ImportText"), QStringLiteral("Type mismatch"));
            // No more points than the arrays hold.
            if (mode != 19 && static_cast<qint32>(rows.size()) >= maxPoints)
                throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("AFMain.ImportText"), QStringLiteral("Subscript out of range"));
            rows.push_back(std::vector<QString>(f.begin(), f.end()));
            lastFields = static_cast<qint32>(f.size());
        }
        const qint32 n = static_cast<qint32>(rows.size());
        // A header without points is no measurement: taken in, it would leave the item marked
        // as holding data and no longer open to a measurement.
        if (n == 0) throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("AFMain.ImportText"), QStringLiteral("Subscript out of range"));
        if (mode == 3) {
            r.SSData.ReDim(0, 1, 1, n);
            r.RchanData.ReDim(0, 1, 1, n);
            r.MoreData.ReDim(0, 1, 1, n);
            for (qint32 e = 1; e <= n; ++e) {
                const auto& f = rows[static_cast<size_t>(e - 1)];
                const qint32 wl = Vb::CLng(f[0]);
                r.SSData(0, e) = wl;
                r.SSData(1, e) = Vb::CLng(f[1]);
                r.RchanData(0, e) = static_cast<float>(wl);
                r.RchanData(1, e) = f.size() >= 3 ? Vb::CSng(f[2]) : 0.0f;
                r.MoreData(0, e) = static_cast<float>(wl);
                r.MoreData(1, e) = f.size() == 4 ? Vb::CSng(f[3]) : 0.0f;
            }
            r.RchanDataValid = lastFields >= 3;
            r.MoreDataValid = lastFields == 4;
        } else if (mode == 9) {
            r.GSSData.ReDim(0, 1, 1, n);
            for (qint32 e = 1; e <= n; ++e) {
                const auto& f = rows[static_cast<size_t>(e - 1)];
                r.GSSData(0, e) = Vb::CLng(f[0]);
                r.GSSData(1, e) = Vb::CLng(f[1]);
            }
        } else {
            r.FRAPData.ReDim(0, 1, 0, n);
            for (qint32 g = 1; g <= n; ++g) {
                const auto& f = rows[static_cast<size_t>(g - 1)];
                r.FRAPData(0, g) = Vb::CSng(f[0]);
                r.FRAPData(1, g) = Vb::CSng(f[1]);
            }
        }
    } catch (const AppError&) {
        r.Outcome = SpectrumImport::Result::Unreadable;
        return r;
    }
    r.Outcome = SpectrumImport::Result::Ok;
    return r;
}

} // namespace ScanTextReader

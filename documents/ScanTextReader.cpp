#include "ScanTextReader.h"
#include "AppError.h"
#include "TextLineReader.h"
#include "Vb.h"
#include <optional>
#include <utility>
#include <vector>

namespace ScanTextReader {

namespace {

// What is wrong with a data line that holds no point.
QString NoPointIn(const QString& line) { return QStringLiteral("the line [%1] holds no point").arg(line); }

QString SpectrumAfterColon(const QString& line) { return line.mid(line.indexOf(QLatin1Char(':')) + 1); }

qint16 SpectrumWholeAfterColon(const QString& line) { return Vb::CInt(Vb::Val(SpectrumAfterColon(line))); }

// The number after the colon as the export writes it, in the user's number form with its unit
// after it ("0,5s"); nullopt for a text in no such form.
std::optional<double> SpectrumNumberAfterColon(const QString& line, const QString& unit) {
    QString text = SpectrumAfterColon(line).trimmed();
    if (text.endsWith(unit)) text.chop(unit.size());
    try {
        return Vb::CDbl(text);
    } catch (const AppError& e) {
        if (e.Number != VbErr::TypeMismatch) throw;
        return std::nullopt;
    }
}

// A value the file must hold: in another form it is read as far as it is a number.
float SpectrumRequiredNumber(const QString& line, const QString& unit) {
    return Vb::CSng(SpectrumNumberAfterColon(line, unit).value_or(Vb::Val(SpectrumAfterColon(line))));
}

// The lines of the header before the data: the required values are searched in order from
// where the last one was found, as the file is written; the others anywhere before the comment.
class SpectrumHeader {
public:
    explicit SpectrumHeader(QStringList lines) : m_lines(std::move(lines)) {
        m_commentAt = m_lines.size();
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(QLatin1String("Comment: "))) {
                m_commentAt = i;
                break;
            }
    }
    // The next line that begins with `start`; raises error 62, naming the line, when none is left.
    QString Next(const QString& start) {
        while (m_next < m_commentAt) {
            const QString& line = m_lines[m_next++];
            if (line.startsWith(start)) return line;
        }
        throw AppError(62, QStringLiteral("AFMain.ImportText"), QStringLiteral("the line \"%1\" is missing").arg(start));
    }
    std::optional<QString> Find(const QString& start) const {
        for (qsizetype i = 0; i < m_commentAt; ++i)
            if (m_lines[i].startsWith(start)) return m_lines[i];
        return std::nullopt;
    }
    std::optional<float> Number(const QString& start, const QString& unit) const {
        const std::optional<QString> line = Find(start);
        if (!line) return std::nullopt;
        try {
            const std::optional<double> v = SpectrumNumberAfterColon(*line, unit);
            return v ? std::optional<float>(Vb::CSng(*v)) : std::nullopt;
        } catch (const AppError&) {
            return std::nullopt;   // beyond a Single
        }
    }
    // The line after "Measurement parameters:" names the monochromator scanned.
    std::optional<qint16> SelMono() const {
        const qsizetype at = m_lines.indexOf(QStringLiteral("Measurement parameters:"));
        if (at < 0 || at + 1 >= m_commentAt) return std::nullopt;
        const QString& scan = m_lines[at + 1];
        if (scan == QLatin1String("Excitation Scan")) return qint16(0);
        if (scan == QLatin1String("Emission 1 Scan")) return qint16(1);
        if (scan == QLatin1String("Emission 2 Scan")) return qint16(2);
        return std::nullopt;
    }
    // The comment's lines up to the blank line before the data, joined as the item keeps them.
    std::optional<QString> Comment() const {
        if (m_commentAt >= m_lines.size()) return std::nullopt;
        QStringList lines = m_lines.mid(m_commentAt);
        lines.front().remove(0, 9);
        while (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
        return lines.join(QStringLiteral("\r\n"));
    }

private:
    QStringList m_lines;
    qsizetype m_next = 0;
    qsizetype m_commentAt = 0;
};

// Excitation or emission scan, dwell and count mode, as both steady-state kinds write them.
void SpectrumScanValues(const SpectrumHeader& header, SpectrumImport& r) {
    r.SelMono = header.SelMono();
    r.Dwell = header.Number(QStringLiteral("Dwell time:"), QStringLiteral("s"));
    if (const std::optional<QString> count = header.Find(QStringLiteral("Count mode:"))) {
        const QString mode = SpectrumAfterColon(*count).trimmed();
        if (mode == QLatin1String("Reverse")) r.CountMode = qint16(1);
        else if (mode == QLatin1String("Forward")) r.CountMode = qint16(0);
    }
}

// The corrections written with processed data, when the file holds them.
void SpectrumCorrections(const SpectrumHeader& header, SpectrumImport& r) {
    const std::optional<QString> equation = header.Find(QStringLiteral("Corrected data: "));
    if (!equation) return;
    const auto text = [&](const char* key) {
        const QString k = QString::fromLatin1(key);
        const std::optional<QString> line = header.Find(k);
        return line ? line->mid(k.size()) : QString();
    };
    SpectrumImport::Corrections c;
    c.Equation = equation->mid(16);
    c.SFile = text("S correction file path: ");
    c.RFile = text("R correction file path: ");
    c.SBlankFile = text("S blank file path: ");
    c.RBlankFile = text("R blank file path: ");
    c.SDarkOffset = header.Number(QStringLiteral("S dark offset:"), QString()).value_or(0.0f);
    c.RDarkOffset = header.Number(QStringLiteral("R dark offset:"), QString()).value_or(0.0f);
    r.Correction = c;
}

} // namespace


SpectrumImport ReadSpectrumText(const QByteArray& file, ScanTextFormat format, qint32 maxPoints) {
    SpectrumImport r;
    TextLineReader in(file);
    using F = ScanTextFormat;
    const char* signature = format == F::SteadyState ? "{KV:SS}" : format == F::Gated ? "{KV:GSS}" : "{KV:FRAP}";
    // An empty file, or one of blank lines, has no signature either.
    bool signedFile = false;
    try {
        signedFile = in.NonEmptyLine().startsWith(QLatin1String(signature));
    } catch (const AppError&) {
    }
    if (!signedFile) {
        r.Outcome = SpectrumImport::Result::NoSignature;
        return r;
    }
    try {
        QStringList headerLines;
        try {
            headerLines = in.LinesBefore(QStringLiteral("{DATA}"));
        } catch (const AppError&) {
            throw AppError(62, QStringLiteral("AFMain.ImportText"), QStringLiteral("the line \"{DATA}\" is missing"));
        }
        SpectrumHeader header(headerLines);
        if (const std::optional<QString> date = header.Find(QStringLiteral("Measured at: "))) r.MeasuredAt = date->mid(13);
        if (format != F::Gated) r.Comment = header.Comment();
        if (format == F::SteadyState) {
            r.StartWL = SpectrumWholeAfterColon(header.Next(QStringLiteral("Start:")));
            r.StopWL = SpectrumWholeAfterColon(header.Next(QStringLiteral("Stop:")));
            r.IncWL = SpectrumWholeAfterColon(header.Next(QStringLiteral("Increment:")));
            r.HasRange = true;
            SpectrumScanValues(header, r);
            SpectrumCorrections(header, r);
        } else if (format == F::Gated) {
            const auto start = header.Find(QStringLiteral("Start:"));
            const auto stop = header.Find(QStringLiteral("Stop:"));
            const auto inc = header.Find(QStringLiteral("Increment:"));
            // The points carry their own wavelengths: a range that cannot be read refuses nothing.
            if (start && stop && inc) {
                try {
                    r.StartWL = SpectrumWholeAfterColon(*start);
                    r.StopWL = SpectrumWholeAfterColon(*stop);
                    r.IncWL = SpectrumWholeAfterColon(*inc);
                    r.HasRange = true;
                } catch (const AppError&) {
                    r.StartWL = r.StopWL = r.IncWL = 0;
                }
            }
            SpectrumScanValues(header, r);
            r.RepRate = header.Number(QStringLiteral("Rep. rate:"), QStringLiteral("Hz"));
            r.RepDuration = header.Number(QStringLiteral("Rep. duration:"), QStringLiteral("s"));
            r.GateWidth = header.Number(QStringLiteral("Gate width:"), QStringLiteral("s"));
            r.GateDelay = header.Number(QStringLiteral("Gate delay:"), QStringLiteral("s"));
        } else if (format == F::Frap) {
            r.AcquisitionTime = SpectrumRequiredNumber(header.Next(QStringLiteral("Acquisition range:")), QStringLiteral("s"));
            r.DwellTime = SpectrumRequiredNumber(header.Next(QStringLiteral("Time resolution:")), QStringLiteral("s"));
            r.LaserMode = SpectrumAfterColon(header.Next(QStringLiteral("Laser mode:")));
            if (r.LaserMode != QLatin1String(" CW")) {
                r.LaserRepRate = Vb::CLng(Vb::Val(SpectrumAfterColon(header.Next(QStringLiteral("Laser repetition rate:")))));
            } else {
                r.LaserPower = SpectrumRequiredNumber(header.Next(QStringLiteral("Laser power level:")), QStringLiteral("%"));
            }
            r.BleachTime = SpectrumRequiredNumber(header.Next(QStringLiteral("Bleach time:")), QStringLiteral("s"));
            r.MonitoringRepRate = Vb::CLng(Vb::Val(SpectrumAfterColon(header.Next(QStringLiteral("Monitoring repetition rate:")))));
        }
        // Blank lines after the last point end the file; they are no points.
        in.DropTrailingBlankLines();
        if (in.AtEnd()) {
            r.Outcome = SpectrumImport::Result::NoPoints;
            return r;
        }
        in.NonEmptyLine();   // the column names

        std::vector<std::vector<QString>> rows;
        qint32 lastFields = 0;
        while (!in.AtEnd()) {
            const QString line = in.NonEmptyLine();
            const QStringList f = line.split(QLatin1Char('\t'));
            const bool fits = format == F::Gated ? f.size() == 2 : f.size() <= 4;
            if (!fits) {
                r.SkippedLines << line;
                continue;
            }
            if (f.size() < 2) throw AppError(VbErr::TypeMismatch, QStringLiteral("AFMain.ImportText"), NoPointIn(line));
            // No more points than the arrays hold.
            if (format != F::Frap && static_cast<qint32>(rows.size()) >= maxPoints)
                throw AppError(VbErr::SubscriptOutOfRange, QStringLiteral("AFMain.ImportText"),
                               QStringLiteral("it holds more than %1 points").arg(maxPoints));
            rows.push_back(std::vector<QString>(f.begin(), f.end()));
            lastFields = static_cast<qint32>(f.size());
        }
        const qint32 n = static_cast<qint32>(rows.size());
        // A header without points is no measurement: taken in, it would leave the item marked
        // as holding data and no longer open to a measurement.
        if (n == 0) {
            r.Outcome = SpectrumImport::Result::NoPoints;
            return r;
        }
        // Each point read with its line named when a value in it is no number.
        const auto eachRow = [&](const auto& read) {
            for (qint32 e = 1; e <= n; ++e) {
                const auto& f = rows[static_cast<size_t>(e - 1)];
                try {
                    read(e, f);
                } catch (const AppError& err) {
                    throw AppError(err.Number, QStringLiteral("AFMain.ImportText"),
                                   NoPointIn(QStringList(f.begin(), f.end()).join(QLatin1Char('\t'))));
                }
            }
        };
        if (format == F::SteadyState) {
            r.SSData.ReDim(0, 1, 1, n);
            r.RchanData.ReDim(0, 1, 1, n);
            r.MoreData.ReDim(0, 1, 1, n);
            eachRow([&](qint32 e, const std::vector<QString>& f) {
                const qint32 wl = Vb::CLng(f[0]);
                r.SSData(0, e) = wl;
                r.SSData(1, e) = Vb::CLng(f[1]);
                r.RchanData(0, e) = static_cast<float>(wl);
                r.RchanData(1, e) = f.size() >= 3 ? Vb::CSng(f[2]) : 0.0f;
                r.MoreData(0, e) = static_cast<float>(wl);
                r.MoreData(1, e) = f.size() == 4 ? Vb::CSng(f[3]) : 0.0f;
            });
            r.RchanDataValid = lastFields >= 3;
            r.MoreDataValid = lastFields == 4;
        } else if (format == F::Gated) {
            r.GSSData.ReDim(0, 1, 1, n);
            eachRow([&](qint32 e, const std::vector<QString>& f) {
                r.GSSData(0, e) = Vb::CLng(f[0]);
                r.GSSData(1, e) = Vb::CLng(f[1]);
            });
        } else {
            r.FRAPData.ReDim(0, 1, 0, n);
            eachRow([&](qint32 g, const std::vector<QString>& f) {
                r.FRAPData(0, g) = Vb::CSng(f[0]);
                r.FRAPData(1, g) = Vb::CSng(f[1]);
            });
        }
    } catch (const AppError& e) {
        r.Outcome = SpectrumImport::Result::Unreadable;
        // The reader names the line; a number of the header beyond its type names only itself.
        r.Problem = e.Source == QLatin1String("AFMain.ImportText")
                        ? e.Description
                        : QStringLiteral("a value of its header is out of range (") + e.Description + QLatin1Char(')');
        return r;
    }
    r.Outcome = SpectrumImport::Result::Ok;
    return r;
}

} // namespace ScanTextReader

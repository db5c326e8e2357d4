#include "MTextExport.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "Cp1252.h"
#include "MDebug.h"
#include "Stream.h"
#include "Vb.h"
#include <QRegularExpression>
#include <cmath>

namespace MTextExport {

namespace {

const QString kSignatureTail = QStringLiteral(" - this is a file signature, please do not edit it");
const QString kDataSignature = QStringLiteral("{DATA}") + kSignatureTail;

QString ScanLine(qint16 selMono, const char* warning) {
    switch (selMono) {
    case 0: return QStringLiteral("Excitation Scan");
    case 1: return QStringLiteral("Emission 1 Scan");
    case 2: return QStringLiteral("Emission 2 Scan");
    default:
        MDebug::Log(QString::fromLatin1(warning) + QString::number(selMono), MDebug::Warning);
        return QString();
    }
}

// The scan parameters both steady-state kinds write.
void ScanParameters(QStringList& out, qint16 selMono, const char* warning, qint16 start, qint16 stop, qint16 inc,
                    float dwell, qint16 countMode) {
    const QString scan = ScanLine(selMono, warning);
    if (!scan.isEmpty()) out << scan;
    out << QStringLiteral("Start: ") + Vb::CStr(start) + QStringLiteral("nm")
        << QStringLiteral("Stop: ") + Vb::CStr(stop) + QStringLiteral("nm")
        << QStringLiteral("Increment: ") + Vb::CStr(inc) + QStringLiteral("nm")
        << QStringLiteral("Dwell time: ") + Vb::CStr(dwell) + QStringLiteral("s")
        << QStringLiteral("Count mode: ") + (countMode != 0 ? QStringLiteral("Reverse") : QStringLiteral("Forward"));
}

} // namespace

QString DateText(double date) {
    const QDateTime t = VbDate{date}.ToDateTime();
    if (!t.isValid()) return QString();
    const bool midnight = t.time() == QTime(0, 0);
    const bool dayZero = std::floor(date) == 0.0;
    if (dayZero && !midnight) return Vb::FormatDateTime(t, QStringLiteral("hh:mm:ss"));
    const QString day = Vb::FormatDateTime(t, QStringLiteral("Short Date"));
    return midnight ? day : day + QLatin1Char(' ') + Vb::FormatDateTime(t, QStringLiteral("hh:mm:ss"));
}

namespace {

// The day, month and year of a date in the short date form: the pattern's fields in their
// order, each written as digits. A two-digit year is taken as the platform takes it, 1930-2029.
std::optional<QDate> ShortDateFromText(const QString& text) {
    QString order;
    qsizetype yearDigits = 0;
    const QString pattern = Vb::Locale().ShortDate;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i].toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == c) ++run;
        if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) {
            // Names of days and months are not read back.
            if (c != QLatin1Char('y') && run > 2) return std::nullopt;
            order += c;
            if (c == QLatin1Char('y')) yearDigits = run;
        }
        i += run;
    }
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QList<int> values;
    for (auto it = digits.globalMatch(text); it.hasNext();) values << it.next().captured().toInt();
    if (order.size() != 3 || values.size() != 3) return std::nullopt;
    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
        if (order[k] == QLatin1Char('d')) day = values[k];
        else if (order[k] == QLatin1Char('m')) month = values[k];
        else year = values[k];
    }
    if (yearDigits <= 2 && year < 100) year += year < 30 ? 2000 : 1900;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

std::optional<QTime> ClockTimeFromText(const QString& text) {
    const QStringList hms = text.split(Vb::Locale().TimeSeparator);
    if (hms.size() != 3) return std::nullopt;
    bool ok[3] = {};
    const QTime time(hms[0].toInt(&ok[0]), hms[1].toInt(&ok[1]), hms[2].toInt(&ok[2]));
    if (!ok[0] || !ok[1] || !ok[2] || !time.isValid()) return std::nullopt;
    return time;
}

} // namespace

std::optional<double> DateFromText(const QString& text) {
    // The date and the time, the date alone, or on day 0 the time alone.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::optional<QDate> day;
    std::optional<QTime> time = QTime(0, 0);
    if (parts.size() == 2) {
        day = ShortDateFromText(parts[0]);
        time = ClockTimeFromText(parts[1]);
    } else if (parts.size() == 1) {
        day = ShortDateFromText(parts[0]);
        if (!day) {
            day = QDate(1899, 12, 30);
            time = ClockTimeFromText(parts[0]);
        }
    }
    if (!day || !time) return std::nullopt;
    return VbDate::FromDateTime(QDateTime(*day, *time)).Value;
}

QByteArray FileBytes(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) out += Cp1252::Encode(line) + "\r\n";
    return out;
}

QStringList CurveTextLines(const CurveText& c) {
    QStringList out;
    out << QStringLiteral("Item name: ") + c.Caption << QString() << QStringLiteral("Real time: ") + Vb::CStr(c.RealTime)
        << QStringLiteral("Live time: ") + Vb::CStr(c.LiveTime)
        << QStringLiteral("Time calibration: ") + c.TimeCalibration + QStringLiteral("ns/ch") << QString()
        << QStringLiteral("Comment: ") << c.Comment << QString() << QStringLiteral("Chan\tData");
    for (qint32 ch = c.FirstChannel; ch <= c.LastChannel; ++ch)
        out << Vb::CStr(ch) + QLatin1Char('\t') + Vb::CStr(c.Data(ch));
    return out;
}

QStringList SpectrumTextLines(const CTreeItem& item, ScanTextFormat format) {
    QStringList out;
    const QString name = item.ItemName();
    const QString date = QStringLiteral("Measured at: ") + DateText(item.StartDate());
    const bool withComment = !item.Comment().isEmpty();
    const auto comment = [&] {
        if (withComment) out << QString() << QStringLiteral("Comment: ") + item.Comment();
    };
    if (format == ScanTextFormat::SteadyState) {
        out << QStringLiteral("{KV:SS}") + kSignatureTail << QStringLiteral("Steady state measurement: ") + name << date
            << QString() << QStringLiteral("Measurement parameters:");
        ScanParameters(out, item.SSSelMono(), "AFMain.ExportData: Case Else, .SSSelMono = ", item.SSStartWL(),
                       item.SSStopWL(), item.SSIncWL(), item.SSDwell(), item.SSCountMode());
        const bool processed = item.MoreDataValid();
        if (processed)
            out << QStringLiteral("Corrected data: ") + item.CorrectionEquation()
                << QStringLiteral("S correction file path: ") + item.SchannelCorrectionFile()
                << QStringLiteral("R correction file path: ") + item.RchannelCorrectionFile()
                << QStringLiteral("S blank file path: ") + item.SBlankCorrectionFile()
                << QStringLiteral("R blank file path: ") + item.RBlankCorrectionFile()
                << QStringLiteral("S dark offset: ") + Vb::CStr(item.Sdarkoffset())
                << QStringLiteral("R dark offset: ") + Vb::CStr(item.Rdarkoffset());
        comment();
        out << QString() << kDataSignature << QStringLiteral("Wavelength (nm)\tCounts\tmicroAmps\tCorrectedData");
        const VbTable<qint32> s = item.SSData();
        const VbTable<float> r = item.RchanData();
        const VbTable<float> more = item.MoreData();
        // A spectrum measured without its reference channel has no third column.
        const bool withR = r.IsDimensioned();
        for (qint32 j = 1; j <= s.UBound(2); ++j) {
            QString row = Vb::CStr(s(0, j)) + QLatin1Char('\t') + Vb::CStr(s(1, j));
            if (withR) row += QLatin1Char('\t') + Vb::CStr(r(1, j));
            if (processed) row += QLatin1Char('\t') + Vb::CStr(more(1, j));
            out << row;
        }
    } else if (format == ScanTextFormat::Gated) {
        out << QStringLiteral("{KV:GSS}") + kSignatureTail << QStringLiteral("Gated steady state measurement: ") + name
            << date << QString() << QStringLiteral("Measurement parameters:");
        ScanParameters(out, item.GSSSelMono(), "AFMain.ExportData: Case Else, .gSSSelMono = ", item.GSSStartWL(),
                       item.GSSStopWL(), item.GSSIncWL(), item.GSSDwell(), item.GSSCountMode());
        out << QStringLiteral("Rep. rate: ") + Vb::CStr(item.GSSFreq()) + QStringLiteral("Hz")
            << QStringLiteral("Rep. duration: ") + Vb::CStr(item.GSSRepDuration()) + QStringLiteral("s")
            << QStringLiteral("Gate width: ") + Vb::CStr(item.GSSGateDuration()) + QStringLiteral("s")
            << QStringLiteral("Gate delay: ") + Vb::CStr(item.GSSGateDelay()) + QStringLiteral("s");
        out << QString() << kDataSignature << QStringLiteral("Wavelength (nm)\tCounts\tmicroAmps\tCorrectedData");
        const VbTable<qint32> g = item.GSSData();
        for (qint32 j = 1; j <= g.UBound(2); ++j) out << Vb::CStr(g(0, j)) + QLatin1Char('\t') + Vb::CStr(g(1, j));
    } else {
        out << QStringLiteral("{KV:FRAP}") + kSignatureTail << QStringLiteral("FRAP measurement: ") + name << date
            << QString() << QStringLiteral("Measurement parameters:")
            << QStringLiteral("Acquisition range: ") + Vb::CStr(item.FRAP_AcquisitionTime_s) + QStringLiteral("s")
            << QStringLiteral("Time resolution: ") + Vb::CStr(item.FRAP_DwellTime_s) + QStringLiteral("s")
            << QStringLiteral("Laser mode: ") + item.FRAP_LaserOnMode;
        if (item.FRAP_LaserOnMode != QLatin1String("CW"))
            out << QStringLiteral("Laser repetition rate: ") + Vb::CStr(item.FRAP_LaserOnRepRate_Hz) + QStringLiteral("Hz");
        else
            out << QStringLiteral("Laser power level: ") + Vb::CStr(item.FRAP_LaserOnPower) + QStringLiteral("%");
        out << QStringLiteral("Bleach time: ") + Vb::CStr(item.FRAP_LaserOnTime_s) + QStringLiteral("s")
            << QStringLiteral("Monitoring repetition rate: ") + Vb::CStr(item.FRAP_MonitoringRepRate_Hz) + QStringLiteral("Hz");
        comment();
        out << QString() << kDataSignature << QStringLiteral("Time (s)\tCounts");
        const VbTable<float> f = item.FRAPData();
        for (qint32 j = 1; j <= f.UBound(2); ++j)
            out << Vb::Format(f(0, j), QStringLiteral("0.#")) + QLatin1Char('\t') + Vb::CStr(f(1, j));
    }
    return out;
}

QStringList SliceTextLines(const std::vector<Slice>& slices, bool all, qint32 startWL, qint32 incWL) {
    QStringList out;
    if (slices.empty()) return out;
    // Every block has as many points as the last slice read.
    const qint32 points = slices.back().Values.Count();
    const auto block = [&](const Slice& s) {
        out << QStringLiteral("Wavelength (nm)\tCounts");
        for (qint32 k = 0; k < points; ++k)
            out << Vb::CStr(startWL + k * incWL) + QLatin1Char('\t') + Vb::CStr(Vb::CLng(s.Values(k + 1)));
    };
    if (!all) {
        block(slices.front());
        return out;
    }
    for (const Slice& s : slices) {
        out << s.Name;
        block(s);
        out << QString();
    }
    return out;
}

QString ClipboardCurve(const VbArray<float>& data, qint32 first, qint32 last) {
    QStringList lines;
    for (qint32 ch = first; ch <= last; ++ch) lines << Vb::CStr(data(ch));
    return lines.join(QStringLiteral("\r\n"));
}

QString ClipboardSpectrum(const CTreeItem& item, ScanTextFormat format) {
    QStringList lines;
    if (format == ScanTextFormat::Frap) {
        const VbTable<float> f = item.FRAPData();
        for (qint32 j = 1; j <= f.UBound(2); ++j) lines << Vb::CStr(f(0, j)) + QLatin1Char('\t') + Vb::CStr(f(1, j));
    } else {
        const VbTable<qint32> s = format == ScanTextFormat::Gated ? item.GSSData() : item.SSData();
        for (qint32 j = 1; j <= s.UBound(2); ++j) lines << Vb::CStr(s(0, j)) + QLatin1Char('\t') + Vb::CStr(s(1, j));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString ClipboardTres(const VbArray<float>& prompt, bool promptValid, const std::vector<TresColumn>& decays,
                      qint32 adcSize) {
    const auto has = [](const VbArray<float>& a, qint32 ch) {
        return a.IsDimensioned() && ch >= a.LBound() && ch <= a.UBound();
    };
    QString header = QStringLiteral("Prompt");
    for (const TresColumn& d : decays) header += QLatin1Char('\t') + d.Name;
    QStringList lines;
    for (qint32 ch = 0; ch <= adcSize; ++ch) {
        QString line;
        if (promptValid && has(prompt, ch)) line = Vb::CStr(prompt(ch));
        else if (ch > 0) line = QStringLiteral("0");
        for (const TresColumn& d : decays) {
            if (has(d.Values, ch)) line += QLatin1Char('\t') + Vb::CStr(d.Values(ch));
            else if (ch > 0) line += QLatin1Char('\t');
        }
        lines << line;
    }
    return header + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n"));
}

void ApplySpectrumImport(CTreeItem& item, const ScanTextReader::SpectrumImport& read, ScanTextFormat format) {
    if (const std::optional<double> date = DateFromText(read.MeasuredAt)) item.SetStartDate(*date);
    if (read.Comment) item.SetComment(*read.Comment);
    if (format == ScanTextFormat::SteadyState) {
        if (read.SelMono) item.SetSSSelMono(*read.SelMono);
        if (read.Dwell) item.SetSSDwell(*read.Dwell);
        if (read.CountMode) item.SetSSCountMode(*read.CountMode);
        if (const auto& c = read.Correction) {
            item.SetCorrectionEquation(c->Equation);
            item.SetSchannelCorrectionFile(c->SFile);
            item.SetRchannelCorrectionFile(c->RFile);
            item.SetSBlankCorrectionFile(c->SBlankFile);
            item.SetRBlankCorrectionFile(c->RBlankFile);
            item.SetSdarkoffset(c->SDarkOffset);
            item.SetRdarkoffset(c->RDarkOffset);
        }
        item.SetSSData(read.SSData);
        item.SetRchanData(read.RchanData);
        item.SetMoreData(read.MoreData);
        item.SetRchanDataValid(read.RchanDataValid);
        item.SetMoreDataValid(read.MoreDataValid);
        item.SetSSStartWL(read.StartWL);
        item.SetSSStopWL(read.StopWL);
        item.SetSSIncWL(read.IncWL);
    } else if (format == ScanTextFormat::Gated) {
        item.SetGSSData(read.GSSData);
        if (read.HasRange) {
            item.SetGSSStartWL(read.StartWL);
            item.SetGSSStopWL(read.StopWL);
            item.SetGSSIncWL(read.IncWL);
        }
        if (read.SelMono) item.SetGSSSelMono(*read.SelMono);
        if (read.CountMode) item.SetGSSCountMode(*read.CountMode);
        // The counts' limit follows the burst and gate they were counted with: the file's, or
        // none known (0) rather than the gate of whatever the item measured before.
        const bool gateKnown = read.Dwell && read.RepRate && read.GateWidth;
        item.SetGSSDwell(gateKnown ? *read.Dwell : 0.0f);
        item.SetGSSFreq(gateKnown ? *read.RepRate : 0.0f);
        item.SetGSSRepDuration(gateKnown && read.RepDuration ? *read.RepDuration : 0.0f);
        item.SetGSSGateDuration(gateKnown ? *read.GateWidth : 0.0f);
        item.SetGSSGateDelay(gateKnown && read.GateDelay ? *read.GateDelay : 0.0f);
        // The file does not carry the duty the timing was sent with.
        item.SetGSSDuty(0.0f);
    } else {
        item.SetFRAPData(read.FRAPData);
        item.FRAP_AcquisitionTime_s = read.AcquisitionTime;
        item.FRAP_DwellTime_s = read.DwellTime;
        // The file's text has a blank after the colon; the item keeps the mode itself.
        item.FRAP_LaserOnMode = read.LaserMode.trimmed();
        item.FRAP_LaserOnPower = read.LaserPower;
        item.FRAP_LaserOnRepRate_Hz = read.LaserRepRate;
        item.FRAP_LaserOnTime_s = read.BleachTime;
        item.FRAP_MonitoringRepRate_Hz = read.MonitoringRepRate;
    }
    item.SetDataValid(true);
}

} // namespace MTextExport

#include "MTextExport.h"
#include "AppError.h"
#include "CTreeItem.h"
#include "Cp1252.h"
#include "MDebug.h"
#include "Stream.h"
#include "Vb.h"
#include <QLocale>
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

// Month names as dates are written: the names of FormatDateTime, English in every locale.
int DateTextMonth(const QString& name) {
    const QLocale c = QLocale::c();
    for (int m = 1; m <= 12; ++m)
        if (name.compare(c.monthName(m, QLocale::ShortFormat), Qt::CaseInsensitive) == 0 ||
            name.compare(c.monthName(m, QLocale::LongFormat), Qt::CaseInsensitive) == 0)
            return m;
    return 0;
}

bool DateTextDayName(const QString& name) {
    const QLocale c = QLocale::c();
    for (int d = 1; d <= 7; ++d)
        if (name.compare(c.dayName(d, QLocale::ShortFormat), Qt::CaseInsensitive) == 0 ||
            name.compare(c.dayName(d, QLocale::LongFormat), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A two-digit year as the platform takes it: 1930-2029.
int DateTextFullYear(const QString& digits) {
    const int year = digits.toInt();
    return digits.size() <= 2 ? year + (year < 30 ? 2000 : 1900) : year;
}

std::optional<QDate> DateTextDay(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// The date exactly as the user's short date form writes it: its fields and separators in their
// places, month and day names included.
std::optional<QDate> DateInTheUsersForm(const QString& text) {
    const Vb::NumberLocale& loc = Vb::Locale();
    const QString pattern = loc.ShortDate.isEmpty() ? QStringLiteral("dd/mm/yyyy") : loc.ShortDate;
    enum class Field { Day, Month, MonthName, Year2, Year4, DayName };
    QList<Field> fields;
    QString expression;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == lc) ++run;
        if (lc == QLatin1Char('d')) {
            fields << (run >= 3 ? Field::DayName : Field::Day);
            expression += run >= 3 ? QStringLiteral("([A-Za-z]+)") : run == 2 ? QStringLiteral("(\\d{2})") : QStringLiteral("(\\d{1,2})");
        } else if (lc == QLatin1Char('m')) {
            fields << (run >= 3 ? Field::MonthName : Field::Month);
            expression += run >= 3 ? QStringLiteral("([A-Za-z]+)") : run == 2 ? QStringLiteral("(\\d{2})") : QStringLiteral("(\\d{1,2})");
        } else if (lc == QLatin1Char('y')) {
            // A day of the year ("y") names no year: such a form is not read back.
            if (run == 1) return std::nullopt;
            fields << (run >= 4 ? Field::Year4 : Field::Year2);
            expression += run >= 4 ? QStringLiteral("(\\d{4})") : QStringLiteral("(\\d{2})");
        } else if (lc == QLatin1Char('h') || lc == QLatin1Char('n') || lc == QLatin1Char('s')) {
            return std::nullopt;
        } else if (c == QLatin1Char('/')) {
            run = 1;
            expression += QRegularExpression::escape(QString(loc.DateSeparator));
        } else if (c == QLatin1Char(':')) {
            run = 1;
            expression += QRegularExpression::escape(QString(loc.TimeSeparator));
        } else if (c == QLatin1Char('\\')) {
            run = 1;
            if (i + 1 < pattern.size()) {
                expression += pattern[i + 1].isSpace() ? QStringLiteral("\\s+") : QRegularExpression::escape(QString(pattern[i + 1]));
                run = 2;
            }
        } else if (c == QLatin1Char('"')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            expression += QRegularExpression::escape(pattern.mid(i + 1, end - i - 1));
            run = end - i + 1;
        } else {
            run = 1;
            expression += c.isSpace() ? QStringLiteral("\\s+") : QRegularExpression::escape(QString(c));
        }
        i += run;
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::anchoredPattern(expression)).match(text);
    if (!m.hasMatch()) return std::nullopt;
    int day = 0, month = 0, year = 0;
    bool hasYear = false;
    for (qsizetype k = 0; k < fields.size(); ++k) {
        const QString v = m.captured(static_cast<int>(k + 1));
        switch (fields[k]) {
        case Field::Day: day = v.toInt(); break;
        case Field::Month: month = v.toInt(); break;
        case Field::MonthName: month = DateTextMonth(v); break;
        case Field::Year2:
        case Field::Year4: year = DateTextFullYear(v); hasYear = true; break;
        case Field::DayName:
            if (!DateTextDayName(v)) return std::nullopt;
            break;
        }
    }
    if (!hasYear) return std::nullopt;
    return DateTextDay(year, month, day);
}

// The order of the numeric day and month in the user's form: true when the month comes first.
bool MonthBeforeDayInTheUsersForm() {
    const QString pattern = Vb::Locale().ShortDate.toLower();
    const qsizetype d = pattern.indexOf(QLatin1Char('d')), m = pattern.indexOf(QLatin1Char('m'));
    return m >= 0 && d >= 0 && m < d;
}

// A date written in another user's form (the file was exported on another machine or under other
// settings): the numbers and the month name whatever separates them. A four-digit year first is
// year, month, day; with the year last, day and month go in the user's order unless only the
// other order is a date; three two-digit numbers are read in the user's order.
std::optional<QDate> DateInAnyForm(const QString& text) {
    static const QRegularExpression tokens(QStringLiteral("\\d+|[A-Za-z]+"));
    QStringList numbers;
    int month = 0;
    for (auto it = tokens.globalMatch(text); it.hasNext();) {
        const QString t = it.next().captured();
        if (t[0].isDigit()) {
            numbers << t;
        } else if (const int named = DateTextMonth(t)) {
            if (month) return std::nullopt;
            month = named;
        } else if (!DateTextDayName(t)) {
            return std::nullopt;
        }
    }
    if (month) {
        // The day and the year around a month name: the year is the long number, else the last.
        if (numbers.size() != 2) return std::nullopt;
        const bool yearFirst = numbers[0].size() >= 3;
        return DateTextDay(DateTextFullYear(numbers[yearFirst ? 0 : 1]), month, numbers[yearFirst ? 1 : 0].toInt());
    }
    if (numbers.size() != 3) return std::nullopt;
    if (numbers[0].size() >= 3) return DateTextDay(DateTextFullYear(numbers[0]), numbers[1].toInt(), numbers[2].toInt());
    const bool monthFirst = MonthBeforeDayInTheUsersForm();
    const int a = numbers[0].toInt(), b = numbers[1].toInt();
    const int year = DateTextFullYear(numbers[2]);
    if (numbers[2].size() <= 2 && Vb::Locale().ShortDate.toLower().indexOf(QLatin1Char('y')) == 0)
        // Three short numbers in a form that begins with the year: year, month, day.
        return DateTextDay(DateTextFullYear(numbers[0]), b, numbers[2].toInt());
    if (auto date = monthFirst ? DateTextDay(year, a, b) : DateTextDay(year, b, a)) return date;
    return monthFirst ? DateTextDay(year, b, a) : DateTextDay(year, a, b);
}

std::optional<QDate> DateTextDayFromText(const QString& text) {
    if (auto date = DateInTheUsersForm(text)) return date;
    return DateInAnyForm(text);
}

// "hh:mm:ss" with the user's time separator, or with ":" or "." as other users write it.
std::optional<QTime> DateTextClock(const QString& text) {
    const QString separators = QRegularExpression::escape(QString(Vb::Locale().TimeSeparator) + QStringLiteral(":."));
    const QRegularExpression clock(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d{1,2})[%1](\\d{1,2})[%1](\\d{1,2})").arg(separators)));
    const QRegularExpressionMatch m = clock.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!time.isValid()) return std::nullopt;
    return time;
}

} // namespace

std::optional<double> DateFromText(const QString& text) {
    const QString t = text.simplified();
    if (t.isEmpty()) return std::nullopt;
    const auto value = [](const QDate& day, const QTime& time) { return VbDate::FromDateTime(QDateTime(day, time)).Value; };
    // The date alone (midnight) in the user's form comes first: "14.12.26" under a form with
    // dots is a date, not a time.
    if (const auto day = DateInTheUsersForm(t)) return value(*day, QTime(0, 0));
    // The date and the time after the last blank, or on day 0 the time alone.
    const qsizetype blank = t.lastIndexOf(QLatin1Char(' '));
    if (const auto time = DateTextClock(t.mid(blank + 1))) {
        if (blank < 0) return value(QDate(1899, 12, 30), *time);
        if (const auto day = DateTextDayFromText(t.left(blank))) return value(*day, *time);
        return std::nullopt;
    }
    if (const auto day = DateInAnyForm(t)) return value(*day, QTime(0, 0));
    return std::nullopt;
}

QByteArray FileBytes(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) out += Cp1252::Encode(line) + "\r\n";
    return out;
}

QStringList CurveTextLines(const CurveText& c) {
    QStringList out;
    out << QStringLiteral("Item name: ") + c.Caption << QString()
        << QStringLiteral("Real time: ") + Vb::CStr(c.RealTime) << QStringLiteral("Live time: ") + Vb::CStr(c.LiveTime)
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

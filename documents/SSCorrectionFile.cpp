/*
 * Turns a steady-state correction curve, read from the text export's bytes or from an SPC file
 * already loaded, into a CorrectionTable whose values sit from index 1 on the wavelengths Start,
 * Start + Increment and so on, and reads values back from it at a whole wavelength. Each reader
 * catches any AppError raised inside it and reports it as an Outcome, so callers only inspect
 * Result, and the table is filled only just before Ok is set. BlankAt and FactorAt share one
 * linear interpolation between entries k and k + 1; they differ in the segment they pick at a
 * segment's end and in what they return outside the range.
 */
#include "SSCorrectionFile.h"
#include "AppError.h"
#include "CSpcFile.h"
#include "TextLineReader.h"
#include "Vb.h"
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace SSCorrectionFile {

namespace {

// The number at the start of the text between a header line's first and second colon, rounded
// as the window keeps it (Single first, then whole, halves to even).
qint16 SSCorrHeaderValue(const QString& line) {
    // Example: "Start: 300.5 nm" gives 300, and "Start: 301.5 nm" gives 302.
    return Vb::CInt(static_cast<double>(Vb::CSng(Vb::Val(line.section(QLatin1Char(':'), 1, 1)))));
}

// A value of the table between its segment's ends.
double SSCorrInterpolate(const CorrectionTable& t, qint32 k, qint32 wavelength) {
    // lo is the wavelength of entry k. With Start 250 and Increment 5, k = 3 gives lo = 260, so
    // wavelength 262 yields a + (b - a) * 2 / 5.
    const double lo = static_cast<double>(t.Start) + static_cast<double>(k - 1) * t.Increment;
    const double a = t.Values(k), b = t.Values(k + 1);
    return a + (b - a) / t.Increment * (wavelength - lo);
}

// Whole X of an SPC file: its absolute value rounded (an X beyond a whole nm range raises 6).
qint16 SSCorrWholeX(double x) {
    // A NaN or infinite X is refused here with an overflow error, which ReadSpc's catch reports as
    // Unreadable.
    if (!std::isfinite(x)) throw AppError(VbErr::Overflow, QStringLiteral("SSCorrectionFile"), QStringLiteral("Overflow"));
    return Vb::CInt(std::fabs(x));
}

} // namespace

ReadResult ReadText(const QByteArray& file, bool channelR) {
    ReadResult r;
    TextLineReader in(file);
    QString first;
    try {
        // An AppError here means the bytes hold no non-empty line at all.
        first = in.NonEmptyLine();
    } catch (const AppError&) {
        r.Result = Outcome::NoLine;
        return r;
    }
    if (!first.startsWith(QLatin1String("{KV:SS}"))) {
        r.Result = Outcome::NoSignature;
        return r;
    }
    // Blank lines after the last row are no row.
    in.DropTrailingBlankLines();
    try {
        // The header is taken in the order Start, Stop, Increment, then the {DATA} marker; a
        // failure in any of them is caught below as Unreadable.
        const qint16 start = SSCorrHeaderValue(in.LineBeginning(QStringLiteral("Start:")));
        const qint16 stop = SSCorrHeaderValue(in.LineBeginning(QStringLiteral("Stop:")));
        const qint16 inc = SSCorrHeaderValue(in.LineBeginning(QStringLiteral("Increment:")));
        in.LineBeginning(QStringLiteral("{DATA}"));
        in.NonEmptyLine();   // the column names

        std::vector<QString> fields;
        while (!in.AtEnd()) {
            const QStringList f = in.NonEmptyLine().split(QLatin1Char('\t'));
            // This is checked before the general field count, so a two-field row read for R ends
            // as NoRData rather than Unreadable.
            if (channelR && f.size() < 3) {
                r.Result = Outcome::NoRData;
                return r;
            }
            // Rows are not truncated: the row after MaximumTextRows makes the whole read
            // Unreadable.
            if (f.size() < 2 || static_cast<qint32>(fields.size()) >= MaximumTextRows) {
                r.Result = Outcome::Unreadable;
                return r;
            }
            fields.push_back(f[channelR ? 2 : 1]);
        }
        if (fields.empty()) {
            r.Result = Outcome::Unreadable;
            return r;
        }
        VbArray<double> values(1, static_cast<qint32>(fields.size()));
        // A field that is not a number raises and ends as Unreadable.
        for (qint32 i = 1; i <= values.UBound(); ++i) values(i) = Vb::CDbl(fields[static_cast<size_t>(i - 1)]);
        // An increment below 1 nm would leave the lookups nothing to step by.
        if (inc < 1) {
            r.Result = Outcome::IncrementBelowOne;
            return r;
        }
        r.Table.Values = std::move(values);
        r.Table.Start = start;
        r.Table.Increment = inc;
        r.Table.Stop = stop;
    } catch (const AppError&) {
        r.Result = Outcome::Unreadable;
        return r;
    }
    r.Result = Outcome::Ok;
    return r;
}

ReadResult ReadSpc(CSpcFile& spc, bool channelR) {
    ReadResult r;
    r.FileType = spc.FileType();
    // Only types 0 and 1 are read.
    if (r.FileType != 0 && r.FileType != 1) {
        r.Result = Outcome::WrongFileType;
        return r;
    }
    try {
        spc.SelectSubfile(0);
        qint32 n = spc.PointCount();
        r.FirstX = SSCorrWholeX(spc.FirstX());
        r.LastX = SSCorrWholeX(spc.LastX());
        const qint16 start = static_cast<qint16>(std::min(r.FirstX, r.LastX));
        const qint16 stop = static_cast<qint16>(std::max(r.FirstX, r.LastX));
        // Equal first and last X also count as reversed.
        r.Reversed = !(r.FirstX < r.LastX);
        if (n < 2) {   // no step between the points
            r.Result = Outcome::Unreadable;
            return r;
        }
        // Example: 200 to 800 nm over 301 points gives a step of 2; over 800 points it gives 600 /
        // 799, which is refused.
        const float step = static_cast<float>(stop - start) / static_cast<float>(n - 1);
        if (step < 1.0f) {
            r.Result = Outcome::IncrementBelowOne;
            return r;
        }
        std::vector<float> y;
        if (r.FileType == 0) {
            y = spc.YValues();
        } else if (!channelR) {
            y = spc.YValues();
        } else {
            if (spc.SubfileCount() < 2) {
                r.Result = Outcome::NoRData;
                return r;
            }
            n = spc.PointCount();
            spc.SelectSubfile(1);
            y = spc.YValues();
        }
        // Capping by the Y values actually read keeps the copy below inside the vector.
        n = std::min<qint32>(n, static_cast<qint32>(y.size()));
        if (n < 1) {
            r.Result = Outcome::Unreadable;
            return r;
        }
        // The values are reversed so that they ascend in wavelength from Start.
        if (r.Reversed) std::reverse(y.begin(), y.begin() + n);
        VbArray<double> values(1, n);
        for (qint32 i = 1; i <= n; ++i) values(i) = static_cast<double>(y[static_cast<size_t>(i - 1)]);
        r.Table.Values = std::move(values);
        r.Table.Start = start;
        // A fractional step is rounded here, so 600 nm over 241 points gives 2.5 and is kept as 2.
        r.Table.Increment = Vb::CInt(static_cast<double>(step));
        r.Table.Stop = stop;
    } catch (const AppError&) {
        r.Result = Outcome::Unreadable;
        return r;
    }
    r.Result = Outcome::Ok;
    return r;
}

double BlankAt(const CorrectionTable& t, qint32 wavelength) {
    if (wavelength < t.Start || wavelength > t.Stop || t.Increment < 1) return 0.0;
    // The first segment [lo, hi] holding the wavelength: at a segment's end, the one below.
    const qint64 d = static_cast<qint64>(wavelength) - t.Start;
    // With Start 250 and Increment 5: 250 gives k 1, 260 gives k 2 (the segment 255 to 260), and
    // 262 gives k 3 (260 to 265).
    const qint64 k = d == 0 ? 1 : (d % t.Increment == 0 ? d / t.Increment : d / t.Increment + 1);
    // Entry k + 1 must exist; a table of one entry, or a wavelength past the last entry's segment,
    // gives 0.
    if (k < 1 || k > static_cast<qint64>(t.Entries()) - 1) return 0.0;
    return SSCorrInterpolate(t, static_cast<qint32>(k), wavelength);
}

double FactorAt(const CorrectionTable& t, qint32 wavelength) {
    // This range check comes first, so a default table (Start = Stop = 0) returns 1 for every
    // wavelength before the increment is looked at.
    if (wavelength < t.Start || wavelength >= t.Stop) return 1.0;
    if (t.Increment < 1) return 0.0;
    // The segment [lo, hi) holding the wavelength.
    const qint64 k = (static_cast<qint64>(wavelength) - t.Start) / t.Increment + 1;
    if (k > static_cast<qint64>(t.Entries()) - 1) return 0.0;
    return SSCorrInterpolate(t, static_cast<qint32>(k), wavelength);
}

} // namespace SSCorrectionFile

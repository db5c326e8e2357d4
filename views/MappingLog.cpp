#include "MappingLog.h"
#include <QStringList>

namespace MappingLog {

double Digits(const QString& field) {
    QString digits;
    for (QChar c : field)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    // More digits than a double holds exactly is not a number the log writes.
    if (digits.size() > 15) return -1.0;
    return digits.isEmpty() ? 0.0 : digits.toDouble();
}

std::vector<double> Rates(const QString& text, qint32* pieces, std::vector<bool>* bad) {
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const qint32 n = static_cast<qint32>(lines.size()) - 1;   // the number of CR LF
    if (pieces) *pieces = n;
    std::vector<double> rates;
    if (bad) bad->clear();
    if (n < 2) return rates;
    // The second line sets how many fields every line has.
    const qint32 fields = static_cast<qint32>(lines[1].count(QLatin1Char(',')) + 1);
    for (qint32 i = 0; i <= n - 2; ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        double rate = 0.0;
        bool skipped = fields < 3 || f.size() < 3;
        if (!skipped) {
            const double count = Digits(f[2]);
            // Only the part in front of the '/' is the time: a time field "16/x" with count "100"
            // gives time 2 and rate 4096 x 100 / 2 = 204800.
            const double time = Digits(f[1].section(QLatin1Char('/'), 0, 0)) / 8.0;
            skipped = count < 0 || time < 0;
            if (!skipped && time != 0.0) rate = 4096.0 * count / time;
        }
        rates.push_back(rate);
        if (bad) bad->push_back(skipped);
    }
    return rates;
}

std::vector<std::vector<double>> Map(const QString& text, qint32 columns) {
    qint32 n = 0;
    const std::vector<double> rates = Rates(text, &n);
    if (columns <= 0) return {};
    // Example: n = 7 with 3 columns gives 2 rows. Cell 5 would need rate 6, but the last rate read
    // is 5, so the check below leaves that cell 0.
    const qint32 rows = (n - 1) / columns;
    std::vector<std::vector<double>> map;
    for (qint32 r = 0; r < rows; ++r) {
        std::vector<double> row(static_cast<size_t>(columns), 0.0);
        for (qint32 c = 0; c < columns; ++c) {
            const qint32 k = c + r * columns;
            if (k < n - 2) row[static_cast<size_t>(c)] = rates[static_cast<size_t>(k + 1)];
        }
        map.push_back(std::move(row));
    }
    return map;
}

} // namespace MappingLog

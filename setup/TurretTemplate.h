#pragma once
// A turret scan template (.tpf): the whole set-up of the earlier turret scan wizard as plain
// text, one value per line (CR LF, Windows-1252), numbers as decimal text with "." (a "," is
// read as well, and blanks around a value are allowed), flags as -1 (True) or 0 (False):
//   1 scan style, 2 repetitions, 3 the peak-preset choice (non-zero: drop a position that
//   reached its preset), 4-55 thirteen lines for each position 1-4 (included; excitation and
//   emission monochromator, whole nm; excitation and emission polariser, degrees; run-time
//   preset, s; peak preset, counts; the six "same for all positions" flags), 56-57 the stirrer
//   pause and capture flags, 58-61 the prompt flags, 62-65 the sample names.
// A file of 55 lines is whole: the stirrer flags, prompt flags and names then keep their
// present values. Fewer lines, or a value that is no number, refuse the file.
#include <QByteArray>
#include <QString>
#include <array>

struct TurretTemplatePosition {
    bool Included = false;
    qint16 ExMonoPos = 0, EmMonoPos = 0;
    float ExMopolPos = 0.0f, EmMopolPos = 0.0f;
    qint16 RTPreset = 0;
    qint32 PeakPreset = 0;
    bool IsPrompt = false;
    QString SampleName = QStringLiteral("No Sample");
};

struct TurretTemplate {
    // The six quantities the "same for all positions" switches cover, in the file's order.
    enum Same { ExMono, EmMono, ExMopol, EmMopol, Dwell, Peak, SameCount };

    qint16 ScanStyle = 0;
    qint16 Reps = 1;
    bool DropPeakPreset = false;
    std::array<TurretTemplatePosition, 4> Positions;
    std::array<bool, SameCount> SameSwitch{};
    std::array<double, SameCount> SameValue{};
    bool StopStirrer = false;
    bool CaptureAfterPause = false;

    // A position's value of a quantity.
    static double ValueOf(const TurretTemplatePosition& p, Same s);

    // The file's bytes.
    QByteArray Text() const;
    // Reads a file's bytes over `into` (whose tail values stay when the file ends after line
    // 55); False with the reason, `into` unchanged, when the bytes are no template.
    static bool Parse(const QByteArray& bytes, TurretTemplate& into, QString* error = nullptr);

    // Written under a temporary name and renamed over `path` only when complete (an existing
    // file stays as it was when the write fails). Raises AppError with the reason.
    void Write(const QString& path) const;
    // False with the reason when the file cannot be read or is no template.
    static bool Read(const QString& path, TurretTemplate& into, QString* error = nullptr);
};

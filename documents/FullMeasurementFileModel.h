#pragma once
// The content of a full measurement file (.kvm) as plain values: the instrument state that
// matters for reading it back and every saved prompt and decay, in file order.
#include "VbArray.h"
#include <QString>
#include <vector>

namespace FullMeasurementFile {

constexpr qint32 KindDecay = 1;
constexpr qint32 KindPrompt = 2;

struct Curve {
    qint32 Type = KindDecay;     // 1 decay, 2 prompt
    QString Name;
    QString Comment;
    float Runtime = 0;           // the item's real time
    float TCal = 0;              // ns per channel
    bool BiasedAmp = false;
    bool HasData = false;        // an entry may lack its Data stream
    VbArray<float> Data;         // its own bounds
};

struct Model {
    QString Type = QStringLiteral("TCSPC");
    qint16 ADC = 0;              // the card's ADC size in channels
    qint64 TimerangeScaled = 0;  // the TAC range in ns as a Currency (value x 10000)
    qint16 TACmul = 0;
    qint32 DAQcard = 0;          // the card type code
    std::vector<Curve> Curves;
};

}

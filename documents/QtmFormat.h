#pragma once
// The legacy QTM v4.2 file layout on its own, with no file access: the file is the byte 0x4B,
// a chain of blocks and the byte 0x82; a block is a length byte, its payload and the length
// byte again (full blocks: 0x81 and 128 bytes; the last block: L and L bytes, 0 to 128). The
// payload joined is IDM(1..8) (16-bit), RDM(1..8) (32-bit float), the data of channels
// IDM(7)..IDM(8) and, when IDM(2) < 0, the weights; little-endian.
#include "VbArray.h"
#include <QByteArray>
#include <QtGlobal>

namespace QtmFormat {

struct Contents {
    VbArray<qint16> IDM{1, 8};
    VbArray<float> RDM{1, 8};
    VbArray<float> Data;
    VbArray<float> Weights;   // dimensioned when asked for
};

enum class Parsed { Ok, BadFormat, BadHeader };
// Reads a whole file. withWeights: also make the weights (stored ones when IDM(2) < 0, all 1
// when above 0, else 1 / value for values of at least 1 and 1 below). The framing and every
// header field are checked against the file's length before anything is made.
Parsed Parse(const QByteArray& file, bool withWeights, Contents& out);
// The file of the tables, data and (with IDM(2) < 0 and weights given) weights; the channels
// last to first when reversed. Fewer than 20 channels make one short block.
QByteArray Encode(const VbArray<qint16>& idm, const VbArray<float>& rdm, const VbArray<float>& data,
                  const VbArray<float>& weights, bool reversed);

} // namespace QtmFormat

#pragma once
// The library's map-pixel object (`mdgs`): a pick on a map raises NotifyClients with the
// point's number (from 1) in dataX; dataY carries nothing the program uses.
#include <QObject>
#include <QtGlobal>

class OculithMapPixel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void NotifyClients(qint32 dataX, qint32 dataY);
};

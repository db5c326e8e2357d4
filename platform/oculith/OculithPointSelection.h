#pragma once
// The library's photo and position-picking object (`sp2`): SavePictureToEVQ when the user keeps
// a photo (its name and file), SelectPositionOK / SelectPositionCancel at the end of a point
// selection. Selecting tells whether a point selection is running, as the window told it.
#include <QObject>
#include <QString>
#include <QtGlobal>

class OculithPointSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool Selecting() const { return m_selecting; }
    void SetSelecting(bool on) { m_selecting = on; }
signals:
    void SavePictureToEVQ(const QString& photoName, const QString& photoFile);
    void SelectPositionOK(qint16 x, qint16 y);
    void SelectPositionCancel();

private:
    bool m_selecting = false;
};

#pragma once
// What the hub's TDC card offers beyond an ordinary acquisition card: its input settings, its
// time range and MCS set-up, the hub's command channel over USB, its digital output line, its
// server and its board readings. The program reaches it through CDAQCard::TDCCard(), which is
// null on every other card, so a caller asks once and cannot reach these on the wrong card.
#include <QVariant>
#include <QtGlobal>

class ITDCPicChannel;
class ITdcServer;

class ITDCCardRole {
public:
    virtual ~ITDCCardRole() = default;

    // The rate meters' integration time code (0, 1, 2).
    virtual void SetIntegrationTime(qint32 time) = 0;
    // Trigger inputs 0 start A, 1 stop 1, 2 start B: their stored threshold (volts) and edge;
    // TDC_Initialise sends them to the card.
    virtual double GetTrigger_voltage(qint16 input) = 0;
    virtual void SetTrigger_voltage(qint16 input, double voltage) = 0;
    virtual bool GetTrigger_risingedge(qint16 input) = 0;
    virtual void SetTrigger_risingedge(qint16 input, bool risingEdge) = 0;
    virtual bool GetStopDisStop() = 0;
    virtual void SetStopDisStop(bool enabled) = 0;
    // The server's acquisition mode: 2 for ordinary (software-started) acquisitions, 4 for the
    // triggered mapping run.
    virtual void SetAcquisitionMode(qint32 mode) = 0;
    // Selects the card's time range (the TimeRangeTable index), the one unit the card takes.
    virtual void SetTimeRange(qint16 rangeIndex) = 0;
    // The selected range in ns and the width of its channels at the card's present number of
    // channels (0 when the index is not one of the table's).
    virtual double TimeRangeNs() = 0;
    virtual double NsPerChannel() = 0;
    // The selected TimeRangeTable index (-1: none selected).
    virtual qint16 TimeRangeIndex() const = 0;
    // The hub's byte commands when the hub is reached over USB.
    virtual void SendPICstring(quint8 command, const QVariant& data) = 0;
    virtual QVariant ReadPICreply(qint32 replyLength) = 0;
    virtual void SetCorrectionCurve(bool enabled) = 0;
    virtual bool GetCorrectionCurve() = 0;
    // The trigger window and lamp of the long (MCS) ranges, for a range in ns.
    virtual void ConfigureMCSmode(double timeRangeNs) = 0;
    // Reads the calibration file into the card.
    virtual void Calibrate() = 0;
    // 1 at a start, 2 after a histogram stall (and the window's F6/F7 keys).
    virtual void Reset(qint32 resetValue) = 0;
    // Applies the stored trigger settings.
    virtual void TDC_Initialise() = 0;
    // The hub's command channel over USB (nullptr while the card has no server).
    virtual ITDCPicChannel* PicChannel() = 0;
    // The card's server, for the mapping run's triggered acquisitions (nullptr when not
    // connected).
    virtual ITdcServer* Server() = 0;
    // 2 the light source is master, 1 triggered from start B, 0 from start A (long ranges).
    virtual qint32 TriggerMode() = 0;
    // The card's digital output (phosphorimeter mirror, Raman microscope mode, unload).
    virtual void SetOutputLine(qint32 level) = 0;
    // Bit 0 of the board's options, read at connect (True: the hub's range defaults to
    // 100 ns, else 200 ns).
    virtual bool BoardOptionFlag() = 0;
    // Degrees C.
    virtual float BoardTemperature() = 0;
    // The request to rewrite the calibration file at the next connect.
    virtual bool E2loadflag() = 0;
    virtual void SetE2loadflag(bool load) = 0;
};

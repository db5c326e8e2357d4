#pragma once
// The pulsed diode-laser controller: connects through the maker's driver object, reports the
// controller's status and the head's data, and sets the repetition rate, clock divider,
// trigger delay, output, head target temperature and emission registers. It also keeps the
// per-rate prescale table (Settings\Tavorin, read once when the object is made) that the hub
// TDC card's fold reads.
//
// While not connected every member that needs the driver does nothing or returns its neutral
// value (0, "", False, a divider of 1, one prescale range); only the delay is written
// regardless. A member that concerns the head acts only with a head plugged in (the first
// status value). A failing driver call raises AppError (number DriverError, source
// "CTavorin.<member>") with the driver's text; a status that reports the controller gone
// clears fConnected, and the next Connect starts afresh. Connect itself never raises: a
// controller that fails to open or to take the program's set-up is logged and not connected.
#include "ITavorin.h"
#include "TavorinDriver.h"
#include <array>
#include <functional>
#include <memory>

class CTavorin : public ITavorin {
public:
    static constexpr qint32 DriverError = 31100;

    // One row of the prescale table: a fast rate index and where its periods lie.
    struct PrescaleRow {
        qint32 RateIndex = 0;
        float StartNs = 0.0f;
        qint32 DelayNs = 0;
        qint32 NumRanges = 1;
    };

    struct Surroundings {
        // The sync rate the hub TDC card's rate meter 0 measures (Hz); the rate of the
        // external trigger. Unset: 0.
        std::function<double()> SyncRate;
    };

    explicit CTavorin(std::unique_ptr<TavorinDriver> driver, Surroundings links = {});
    ~CTavorin() override;
    CTavorin(const CTavorin&) = delete;
    CTavorin& operator=(const CTavorin&) = delete;

    // The rate table: text and frequency of an index 0-18 ("" and 0 outside).
    static QString RateText(qint32 index);
    const std::array<PrescaleRow, 5>& PrescaleTable() const { return m_prescale; }

    // ---- ITavorin
    bool DriverPresent() const override { return m_driver != nullptr; }
    bool Connect() override;
    bool fConnected() const override { return m_connected; }
    QString ControllerName() const override { return m_name; }
    bool Power() const override;
    void SetPower(bool on) override;
    QString Status() override;
    QString RepetitionRateStr(qint32 index) override;
    qint32 Delay() const override;
    qint32 EffectiveRange() const override { return m_effectiveRange; }
    qint32 maxrate() const override;
    void SetRepetitionRate(qint32 index) override;
    void SetClockDiv(qint32 divider) override;
    void SetEffectiveRange(qint32 ns) override { m_effectiveRange = ns; }
    qint32 ClockDiv() const override;
    // The present rate in Hz (the external trigger: the measured sync rate times the divider);
    // 0 when not connected.
    double RepetitionRate() const override;
    void Disconnect() override;
    QString HeadModel() override;
    QString PeakWavelength() override;
    qint32 RepetitionRateIndex() override;
    qint32 RepetitionRateInHz(qint32 index) const override;
    void SetDelay(qint32 delay) override;
    double PrescaleStartNS() override;
    qint32 PrescaleNumRanges() override;
    bool TemperatureControl() override;
    float HeadTemperature() override;
    qint32 HeadTargetTemperature() override;
    void SetHeadTargetTemperature(qint32 celsius) override;
    void SetEmissionMode(qint32 mode) override;
    void SetCWPowerLevelIndex(qint32 index) override;
    double PulseWidthNs() override;

private:
    // Runs one driver call; a driver error becomes AppError from that member.
    template <typename F>
    auto Call(const char* member, F&& f) const -> decltype(f());
    TavorinStatusValues ReadStatus() const;
    bool HasHead() const;
    const PrescaleRow* RowOf(qint32 rateIndex) const;
    qint32 ReadIndex() const;

    std::unique_ptr<TavorinDriver> m_driver;
    Surroundings m_links;
    bool m_connected = false;
    qint32 m_effectiveRange = 0;
    QString m_name = QStringLiteral("Ferrodyne");
    qint32 m_keptMode = 0;
    std::array<PrescaleRow, 5> m_prescale;
};

#pragma once
// The hub TDC card's triggered acquisition without hardware (the server's acquisition mode 4):
// once started, every pulse of the microscope stage closes the decay that the pulse before it
// opened, so a row sweep with a pulse at every grid step leaves one decay per grid point; the
// decay holds what the sample at the opening pulse's position gives over the time between
// the two pulses. The stage's trigger line gates the card: a decay opened by a travel's last
// pulse counts only until that travel ends (the pulse's TravelEndNs), so the last point of a
// row is counted over its own step and not over the stage's turn to the next row. Acquisition ends when the number of decays asked for is reached, on an abort
// or on the end call. The per-decay results (real time in s, counts, peak, lifetime in
// channels by moments after the peak) are read back as lists in the order of the pulses.
//
// The conversion writes the decays into the microscope scan file, one `Decays/<n>` storage
// per grid point with its curve and real time (the first decay, opened before the first grid
// point, is not a point of the scan and is left out; so is anything after the last point). It
// runs on the clock: each look at the progress writes the decays that are due, at
// ConversionDecaysPerSecond (and not faster than MinConversionSeconds in all). A file that
// cannot be opened as a scan file makes every look raise AppError; so does a decay the file
// cannot take (a full disk), after which the conversion writes no more and lets the file go.
//
// The stage's pulses come from the feed (the window hands over those of the simulated
// microscope); what the sample gives at a position comes from the sample source (the
// instrument physics installs its own; the default draws the slide's regions, a lifetime
// each, behind a Gaussian response at a fixed count rate). Counts are Poisson draws seeded per
// decay, so the conversion writes the very curves that the results were taken from.
//
// With a rate log set (the program's mapping rate log), the card writes one line per decay as
// it closes, "<decay>,<ticks>/1,<counts>" with CR LF, the time in ticks of a 32,768 Hz clock,
// so that 4096 x counts / (ticks / 8) is the decay's count rate per second; the log starts
// empty at each start. While the acquisition runs the card looks at the stage's pulses every
// LogLookMs of the event loop, so the log grows as the stage sweeps.
#include "SimRandom.h"
#include "SimStageTrigger.h"
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MicroScanFile;
class QTimer;

class SimTriggeredAcquisition {
public:
    // What the sample gives at a stage position: the normalised shape over the card's channels
    // and the counts per second stored.
    struct Sample {
        std::vector<double> Shape;
        double CountsPerSecond = 0.0;
        double ChannelNs = 0.0;   // the width of the shape's channels (0: the configured width)
    };
    using SampleSource = std::function<Sample(double xUm, double yUm, qint16 rangeIndex, double nsPerChannel)>;
    using TriggerFeed = std::function<std::vector<Sim::SimStageTrigger>()>;

    struct Decay {
        double XUm = 0.0, YUm = 0.0;
        double Seconds = 0.0;
        float Counts = 0.0F, Peak = 0.0F;
        double LifetimeChannels = 0.0;
    };

    static constexpr double ConversionDecaysPerSecond = 2000.0;
    static constexpr double MinConversionSeconds = 0.5;
    // The most decays one scan may ask for (65,536 points and the two around them, with room).
    static constexpr qint32 MaxDecays = 70000;

    SimTriggeredAcquisition(qint32 channels, quint64 seed);
    ~SimTriggeredAcquisition();
    SimTriggeredAcquisition(const SimTriggeredAcquisition&) = delete;
    SimTriggeredAcquisition& operator=(const SimTriggeredAcquisition&) = delete;

    void SetFeed(TriggerFeed feed) { m_feed = std::move(feed); }
    void SetSampleSource(SampleSource source) { m_source = std::move(source); }
    // Where the rate log goes (empty: no log).
    void SetRateLog(const QString& path) { m_rateLog = path; }
    static constexpr double LogTicksPerSecond = 32768.0;
    static constexpr int LogLookMs = 100;

    // ---- what the server's calls do
    void Configure(float nsPerChannel) { m_nsPerChannel = nsPerChannel; }
    void SetScan(qint32 decays, const QString& scanFile);
    // Starts waiting for pulses (pulses from before the start are not counted); the range is
    // the card's selected time range.
    void Start(qint16 rangeIndex);
    // Keeps the decays closed so far; the open one is dropped.
    void Abort();
    // Forgets the acquisition and any conversion.
    void End();
    qint32 Acquired();
    std::vector<float> RealTimes();
    std::vector<float> Counts();
    std::vector<float> Peaks();
    std::vector<double> Lifetimes();
    void Convert(const QString& scanFile);
    // Percent written; 100 once the file is complete and closed. Raises AppError when the
    // file cannot be converted.
    qint32 ConversionProgress();

    // ---- state (tests)
    bool Running() const { return m_running; }
    const std::vector<Decay>& Decays() const { return m_decays; }
    // The curve of decay k, drawn again from its seed, in channels of the configured width
    // (the card's finer channels summed in groups when the configured width is a multiple).
    std::vector<float> Curve(size_t k) const;

private:
    struct Open {
        Sim::SimStageTrigger At;
    };
    struct Conversion {
        QString File;
        qint64 StartNs = 0;
        qint32 Total = 0;
        qint32 Written = 0;
        std::optional<QString> Error;
        bool Closed = false;
    };
    void Pull();
    void Close(const Sim::SimStageTrigger& closing);
    // Appends the lines of the decays closed since the last look to the rate log.
    void WriteRateLog();
    Sample SampleAt(double xUm, double yUm) const;
    Sample DefaultSample(double xUm, double yUm) const;
    void WriteDue(qint32 due);
    // Closes a conversion's file and forgets the conversion.
    void DropConversion();

    qint32 m_channels;
    quint64 m_seed;
    TriggerFeed m_feed;
    SampleSource m_source;
    float m_nsPerChannel = 0.0F;
    qint32 m_wanted = 0;
    QString m_file;
    qint16 m_rangeIndex = 0;
    bool m_running = false;
    std::optional<Open> m_open;
    std::vector<Decay> m_decays;
    std::optional<Conversion> m_conversion;
    std::unique_ptr<MicroScanFile> m_scan;   // the file the conversion writes, open between looks
    QString m_rateLog;
    size_t m_logged = 0;                     // decays already in the rate log
    std::unique_ptr<QTimer> m_look;          // the looks at the pulses while running (with a log)
    mutable std::map<std::pair<double, double>, std::vector<double>> m_defaultShapes;   // by lifetime and ns per channel
};

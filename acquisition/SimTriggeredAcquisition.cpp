#include "SimTriggeredAcquisition.h"
#include "AppError.h"
#include "Clock.h"
#include "MStorage.h"
#include "MicroScanFile.h"
#include "MicroScanStreams.h"
#include "SimDecay.h"
#include "SimMicroscopeSample.h"
#include "Storage.h"
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The default sample: a response 15 channels wide at channel 300, 20,000 counts per second
// from the brightest part of the slide; the slide's background decays with 4 ns.
constexpr double kTriggeredIrfCentre = 300.0;
constexpr double kTriggeredIrfFwhm = 15.0;
constexpr double kTriggeredCountRate = 20000.0;
constexpr double kTriggeredBackgroundNs = 4.0;
constexpr double kTriggeredChannelsWithoutTCal = 500.0;

const QString kTriggeredSource = QStringLiteral("SimTdcServer");

// The kind of the scan file at the path, or nothing when it is no scan file.
std::optional<MicroScan::Kind> TriggeredScanFileKind(const QString& path) {
    try {
        const std::shared_ptr<Storage> root = MStorage::OpenStorageFile(path);
        if (!root) return std::nullopt;
        const std::shared_ptr<Storage> info = root->OpenStorage(QStringLiteral("Information"));
        const std::optional<QVariant> type = MicroScanStreams::TryRead(info.get(), QStringLiteral("MeasurementType"), vbString);
        if (!type) return std::nullopt;
        return MicroScan::KindOfType(type->toString());
    } catch (const AppError&) {
    }
    return std::nullopt;
}

// Lifetime in channels by moments: the mean channel of the counts from the peak on, less the
// peak's channel (0 without counts).
double TriggeredMomentLifetime(const std::vector<float>& curve, size_t peak) {
    double sum = 0.0, weighted = 0.0;
    for (size_t i = peak; i < curve.size(); ++i) {
        sum += curve[i];
        weighted += curve[i] * static_cast<double>(i);
    }
    return sum > 0.0 ? std::max(0.0, weighted / sum - static_cast<double>(peak)) : 0.0;
}

// The channel where the curve summed over 2 x 8 + 1 channels is highest.
size_t TriggeredSmoothedPeak(const std::vector<float>& curve) {
    constexpr size_t kHalf = 8;
    double window = 0.0, best = -1.0;
    size_t at = 0;
    for (size_t i = 0; i < curve.size() + kHalf; ++i) {
        if (i < curve.size()) window += curve[i];
        if (i >= 2 * kHalf + 1) window -= curve[i - 2 * kHalf - 1];
        if (i >= kHalf && window > best) {
            best = window;
            at = i - kHalf;
        }
    }
    return at;
}

} // namespace

SimTriggeredAcquisition::SimTriggeredAcquisition(qint32 channels, quint64 seed) : m_channels(std::max(1, channels)), m_seed(seed) {}

SimTriggeredAcquisition::~SimTriggeredAcquisition() = default;

void SimTriggeredAcquisition::DropConversion() {
    if (m_scan) m_scan->MicroScan_CloseFile();
    m_scan.reset();
    m_conversion.reset();
}

void SimTriggeredAcquisition::SetScan(qint32 decays, const QString& scanFile) {
    m_wanted = std::clamp(decays, 0, MaxDecays);
    m_file = scanFile;
}

void SimTriggeredAcquisition::Start(qint16 rangeIndex) {
    // Pulses from before the start belong to no decay.
    if (m_feed) m_feed();
    m_rangeIndex = rangeIndex;
    m_decays.clear();
    m_open.reset();
    DropConversion();
    m_running = m_wanted > 0;
    m_logged = 0;
    if (m_rateLog.isEmpty()) return;
    QFile log(m_rateLog);
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) log.close();
    if (!m_look) {
        m_look = std::make_unique<QTimer>();
        m_look->setInterval(LogLookMs);
        QObject::connect(m_look.get(), &QTimer::timeout, [this] { Pull(); });
    }
    if (m_running) m_look->start();
}

void SimTriggeredAcquisition::Abort() {
    Pull();
    m_running = false;
    m_open.reset();
    if (m_look) m_look->stop();
}

void SimTriggeredAcquisition::End() {
    Pull();
    m_running = false;
    m_open.reset();
    if (m_look) m_look->stop();
    DropConversion();
}

void SimTriggeredAcquisition::Pull() {
    if (!m_feed) return;
    const std::vector<Sim::SimStageTrigger> pulses = m_feed();
    for (const Sim::SimStageTrigger& t : pulses) {
        if (!m_running) break;
        if (m_open) Close(t);
        if (static_cast<qint32>(m_decays.size()) >= m_wanted) {
            m_running = false;
            m_open.reset();
            break;
        }
        m_open = Open{t};
    }
    WriteRateLog();
    if (!m_running && m_look) m_look->stop();
}

void SimTriggeredAcquisition::WriteRateLog() {
    if (m_rateLog.isEmpty() || m_logged >= m_decays.size()) return;
    QByteArray lines;
    for (; m_logged < m_decays.size(); ++m_logged) {
        const Decay& d = m_decays[m_logged];
        const auto ticks = static_cast<qint64>(std::llround(d.Seconds * LogTicksPerSecond));
        lines += QByteArray::number(static_cast<qulonglong>(m_logged)) + ',' + QByteArray::number(ticks) + "/1," +
                 QByteArray::number(static_cast<qint64>(std::llround(d.Counts))) + "\r\n";
    }
    QFile log(m_rateLog);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) log.write(lines);
}

void SimTriggeredAcquisition::Close(const Sim::SimStageTrigger& closing) {
    Decay d;
    d.XUm = m_open->At.XUm;
    d.YUm = m_open->At.YUm;
    // The stage's trigger line gates the card: a decay opened by the last pulse of a travel ends
    // when that travel ends, so the stage's turn to the next row is not counted in it.
    const qint64 travelEnd = m_open->At.TravelEndNs;
    const qint64 end = travelEnd > m_open->At.AtNs ? std::min(closing.AtNs, travelEnd) : closing.AtNs;
    d.Seconds = std::max<qint64>(0, end - m_open->At.AtNs) / 1e9;
    m_decays.push_back(d);
    const std::vector<float> curve = Curve(m_decays.size() - 1);
    Decay& stored = m_decays.back();
    double counts = 0.0;
    size_t peak = 0;
    for (size_t i = 0; i < curve.size(); ++i) {
        counts += curve[i];
        if (curve[i] > curve[peak]) peak = i;
    }
    stored.Counts = static_cast<float>(counts);
    stored.Peak = curve.empty() ? 0.0F : curve[peak];
    // The moments start at the peak of the curve smoothed over a few channels: a few hundred
    // counts spread over thousands of channels put the highest single channel anywhere.
    stored.LifetimeChannels = TriggeredMomentLifetime(curve, TriggeredSmoothedPeak(curve));
    m_open.reset();
}

std::vector<float> SimTriggeredAcquisition::Curve(size_t k) const {
    if (k >= m_decays.size()) return {};
    const Decay& d = m_decays[k];
    const Sample s = SampleAt(d.XUm, d.YUm);
    // Each decay draws from its own seed, so the conversion writes the curve the results came from.
    Sim::SimRandom random(m_seed ^ (0x9E3779B97F4A7C15ull * (k + 1)));
    std::vector<float> curve(static_cast<size_t>(m_channels), 0.0F);
    const double total = s.CountsPerSecond * d.Seconds;
    const size_t n = std::min(curve.size(), s.Shape.size());
    for (size_t i = 0; i < n; ++i)
        if (const double mean = s.Shape[i] * total; mean > 0.0) curve[i] = static_cast<float>(random.Poisson(mean));
    // The configured channels (the program's time calibration) may be a whole number of the
    // card's: the counts of each group go to one channel, as the card's transfer folds them.
    const double ratio = s.ChannelNs > 0.0 && m_nsPerChannel > 0.0F ? m_nsPerChannel / s.ChannelNs : 1.0;
    const auto group = static_cast<size_t>(std::lround(ratio));
    if (group >= 2 && std::abs(ratio - static_cast<double>(group)) < 1e-3 * ratio) {
        std::vector<float> folded(curve.size() / group, 0.0F);
        for (size_t i = 0; i < folded.size() * group; ++i) folded[i / group] += curve[i];
        curve.swap(folded);
    }
    return curve;
}

SimTriggeredAcquisition::Sample SimTriggeredAcquisition::SampleAt(double xUm, double yUm) const {
    if (m_source) return m_source(xUm, yUm, m_rangeIndex, m_nsPerChannel);
    return DefaultSample(xUm, yUm);
}

SimTriggeredAcquisition::Sample SimTriggeredAcquisition::DefaultSample(double xUm, double yUm) const {
    const Sim::SimMicroscopeSample& slide = Sim::SimMicroscopeSample::Default();
    const Sim::SimMicroscopeRegion* region = slide.RegionAt(xUm, yUm);
    const double ns = region ? region->LifetimeNs : kTriggeredBackgroundNs;
    const double lifetime = m_nsPerChannel > 0.0F ? ns / m_nsPerChannel : kTriggeredChannelsWithoutTCal;
    std::vector<double>& shape = m_defaultShapes[{ns, static_cast<double>(m_nsPerChannel)}];
    if (shape.empty())
        shape = Sim::ConvolvedDecay(Sim::GaussianIrf(m_channels, kTriggeredIrfCentre, kTriggeredIrfFwhm), {{lifetime, 1.0}});
    return {shape, kTriggeredCountRate * slide.BrightnessAt(xUm, yUm), 0.0};
}

qint32 SimTriggeredAcquisition::Acquired() {
    Pull();
    return static_cast<qint32>(m_decays.size());
}

std::vector<float> SimTriggeredAcquisition::RealTimes() {
    Pull();
    std::vector<float> out;
    for (const Decay& d : m_decays) out.push_back(static_cast<float>(d.Seconds));
    return out;
}

std::vector<float> SimTriggeredAcquisition::Counts() {
    Pull();
    std::vector<float> out;
    for (const Decay& d : m_decays) out.push_back(d.Counts);
    return out;
}

std::vector<float> SimTriggeredAcquisition::Peaks() {
    Pull();
    std::vector<float> out;
    for (const Decay& d : m_decays) out.push_back(d.Peak);
    return out;
}

std::vector<double> SimTriggeredAcquisition::Lifetimes() {
    Pull();
    std::vector<double> out;
    for (const Decay& d : m_decays) out.push_back(d.LifetimeChannels);
    return out;
}

void SimTriggeredAcquisition::Convert(const QString& scanFile) {
    Pull();
    Conversion c;
    c.File = scanFile;
    c.StartNs = Clock::Current().MonotonicNs();
    // Decay 0 was opened before the first point; points are the decays after it, as many as
    // the scan has points (the number asked for less the two around them).
    const qint32 points = std::max(0, m_wanted - 2);
    c.Total = std::clamp(static_cast<qint32>(m_decays.size()) - 1, 0, points);
    DropConversion();
    m_conversion = std::move(c);
}

qint32 SimTriggeredAcquisition::ConversionProgress() {
    if (!m_conversion) return 100;
    Conversion& c = *m_conversion;
    if (c.Error) throw AppError(VbErr::ObjectError + 1, kTriggeredSource, *c.Error);
    if (c.Closed) return 100;
    const double seconds = std::max(MinConversionSeconds, c.Total / ConversionDecaysPerSecond);
    const double elapsed = (Clock::Current().MonotonicNs() - c.StartNs) / 1e9;
    const auto due = static_cast<qint32>(std::min<double>(c.Total, std::floor(c.Total * elapsed / seconds)));
    WriteDue(elapsed >= seconds ? c.Total : due);
    if (c.Error) throw AppError(VbErr::ObjectError + 1, kTriggeredSource, *c.Error);
    if (c.Closed) return 100;
    return c.Total > 0 ? std::min(99, c.Written * 100 / c.Total) : 0;
}

void SimTriggeredAcquisition::WriteDue(qint32 due) {
    Conversion& c = *m_conversion;
    if (!m_scan && c.Written < due) {
        const std::optional<MicroScan::Kind> kind = TriggeredScanFileKind(c.File);
        if (!kind) {
            c.Error = c.File + QStringLiteral(" is not a microscope scan file");
            return;
        }
        m_scan = std::make_unique<MicroScanFile>();
        m_scan->sMicroScanFilename = c.File;
        if (!m_scan->MicroScan_OpenFile(*kind)) {
            m_scan.reset();
            c.Error = c.File + QStringLiteral(" could not be opened");
            return;
        }
    }
    const MicroScan::Maps none;
    for (; c.Written < due; ++c.Written) {
        const size_t k = static_cast<size_t>(c.Written) + 1;   // decay 0 is not a point
        const std::vector<float> curve = Curve(k);
        VbArray<float> data(1, static_cast<qint32>(curve.size()));
        std::copy(curve.begin(), curve.end(), data.begin());
        QString failure;
        if (!m_scan->MicroScan_SaveDecayData(data, c.Written + 1, static_cast<float>(m_decays[k].Seconds), none, false, &failure)) {
            // The conversion ends at the first decay the file cannot take (a full disk takes no
            // later one either): the decays before it stay, and the file is let go for the program.
            c.Error = QStringLiteral("decay ") + QString::number(c.Written + 1) + QStringLiteral(" could not be saved (") + failure +
                      QStringLiteral(")");
            m_scan->MicroScan_CloseFile();
            m_scan.reset();
            return;
        }
    }
    if (c.Written >= c.Total) {
        if (m_scan) m_scan->MicroScan_CloseFile();
        m_scan.reset();
        c.Closed = true;
    }
}

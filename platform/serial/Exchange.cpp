#include "Exchange.h"
#include "ReplyTimeout.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace Serial {

namespace {

// Takes what the reply still needs from the link; returns the final status once decided.
std::optional<ExchangeStatus> Take(ByteLink& link, const ExchangeRequest& request, QByteArray& reply) {
    while (link.BytesAvailable() > 0) {
        if (request.Terminator) {
            const QByteArray b = link.Read(1);
            if (b.isEmpty()) break;
            reply.append(b);
            if (b.at(0) == *request.Terminator) return ExchangeStatus::Complete;
        } else {
            const QByteArray b = link.Read(request.ExpectedLength - reply.size());
            if (b.isEmpty()) break;
            reply.append(b);
        }
        if (request.ExpectedLength >= 0 && reply.size() >= request.ExpectedLength) return ExchangeStatus::Complete;
        if (reply.size() >= request.MaxLength) return ExchangeStatus::TooLong;
    }
    return std::nullopt;
}

} // namespace

ExchangeResult Exchange(ByteLink& link, const ExchangeRequest& request) {
    ExchangeResult result;
    // Real time, not the program's Clock: the reply's bytes come through the kernel in real time,
    // so on a test's fast clock a device that answers would seem silent.
    QElapsedTimer clock;   // monotonic
    clock.start();
    const qint64 timeoutMs = ReplyTimeoutMs(request.TimeoutMs);
    const bool waits = request.ExpectedLength >= 0 || request.Terminator.has_value();
    // A length the caller itself declares too long can never complete: say so without sending.
    if (request.ExpectedLength > request.MaxLength) {
        result.Status = ExchangeStatus::TooLong;
        return result;
    }
    if (link.InExchange()) {
        result.Status = ExchangeStatus::Busy;
        return result;
    }
    if (request.DiscardStale) link.Read();
    if (!request.Send.isEmpty() && !link.Write(request.Send)) {
        result.Status = ExchangeStatus::WriteFailed;
        return result;
    }
    if (!waits || request.ExpectedLength == 0) {
        result.Status = ExchangeStatus::Complete;
        return result;
    }

    std::optional<ExchangeStatus> status = Take(link, request, result.Reply);
    if (!status) {
        link.SetInExchange(true);
        const struct Release {
            QPointer<ByteLink> l;
            ~Release() { if (l) l->SetInExchange(false); }
        } release{&link};
        bool gone = false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        const auto arm = [&] {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0) return false;
            timer.start(static_cast<int>(std::min<qint64>(left, 24 * 3600 * 1000)));
            return true;
        };
        QObject::connect(&link, &QObject::destroyed, &loop, [&] {
            gone = true;
            if (!status) status = ExchangeStatus::Closed;
            loop.quit();
        });
        QObject::connect(&link, &ByteLink::ReadyRead, &loop, [&] {
            if (status) return;
            status = Take(link, request, result.Reply);
            if (status) loop.quit();
        });
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (status) return;
            if (!link.IsOpen()) {
                status = ExchangeStatus::Closed;
                loop.quit();
                return;
            }
            // A timer may fire early; the monotonic clock decides.
            if (arm()) return;
            status = Take(link, request, result.Reply);   // bytes that came with the deadline
            if (!status) status = ExchangeStatus::TimedOut;
            loop.quit();
        });
        if (arm()) loop.exec();
        else status = Take(link, request, result.Reply);
        if (gone) {
            result.Status = ExchangeStatus::Closed;
            result.ElapsedMs = clock.elapsed();
            return result;
        }
        if (!status) status = ExchangeStatus::TimedOut;
    }
    result.Status = *status;
    result.ElapsedMs = clock.elapsed();
    return result;
}

QString StatusName(ExchangeStatus status) {
    switch (status) {
    case ExchangeStatus::Complete: return QStringLiteral("complete");
    case ExchangeStatus::TimedOut: return QStringLiteral("timed out");
    case ExchangeStatus::TooLong: return QStringLiteral("too long");
    case ExchangeStatus::WriteFailed: return QStringLiteral("write failed");
    case ExchangeStatus::Busy: return QStringLiteral("busy");
    case ExchangeStatus::Closed: return QStringLiteral("closed");
    }
    return QString();
}

} // namespace Serial

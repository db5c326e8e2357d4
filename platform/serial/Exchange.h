#pragma once
// The one request-and-reply helper every serial driver uses: send bytes, then wait for a reply
// of a known length or up to a terminator. The wait is a local event loop woken by the link's
// ReadyRead and a time-out timer, so timers, clicks and other devices keep running meanwhile
// (a second exchange on the same link meanwhile is refused as Busy). The time-out is measured on the monotonic clock.
#include "ByteLink.h"
#include <QByteArray>
#include <optional>

namespace Serial {

struct ExchangeRequest {
    QByteArray Send;                   // may be empty: only wait for a reply
    qint64 ExpectedLength = -1;        // complete after this many bytes (bytes past it stay unread)
    std::optional<char> Terminator;    // or complete with this byte (kept in the reply)
    qint64 MaxLength = 256;            // a reply that needs more bytes than this is too long
    qint64 TimeoutMs = 1000;           // from the moment the bytes were written, times the
                                       // process's reply time-out factor (ReplyTimeout.h)
    bool DiscardStale = false;         // drop unread input before sending
};

// Busy: another exchange is already waiting on the link (a timer or a click that arrived
// inside its wait); nothing was sent, so no byte interleaves with the first exchange's.
// Closed: the link was closed or destroyed while the exchange waited (the port closed from a
// handler that ran inside the wait).
enum class ExchangeStatus { Complete, TimedOut, TooLong, WriteFailed, Busy, Closed };

struct ExchangeResult {
    ExchangeStatus Status = ExchangeStatus::TimedOut;
    QByteArray Reply;                  // what arrived, also when it timed out or was too long
    qint64 ElapsedMs = 0;
    bool Ok() const { return Status == ExchangeStatus::Complete; }
};

// Neither a length nor a terminator: the exchange only sends, and completes at once.
ExchangeResult Exchange(ByteLink& link, const ExchangeRequest& request);

QString StatusName(ExchangeStatus status);

} // namespace Serial

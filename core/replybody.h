#pragma once

#include <QByteArray>
#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>

#include <memory>

// The body of a network reply, read only as far as its use needs. Qt keeps
// a reply's body in a buffer of its own without bound until someone reads
// it; this takes it in block by block as it comes, into a buffer that never
// holds more than maxBytes:
//
//  - an announced length beyond maxBytes is refused as soon as the headers
//    are in, before any byte of the body is taken;
//  - a body without one is refused once it passes maxBytes;
//  - a refused reply is aborted, with one line naming it (what, the
//    caller's words, never the address: it may carry a signature) and the
//    bound, and its body stays empty.
//
// A body that fits is taken whole. Only a reply no one else reads may be
// given to one (the reply's own readAll() would find nothing).
//
//     QNetworkReply* reply = manager.get(request);
//     const ReplyBody body(reply, MaxPageBytes, QStringLiteral("Maps reply"));
//     ... once finished:
//     if (!body.refused()) parse(body.bytes());
class ReplyBody
{
public:
    // What Qt reads ahead of this reader.
    static constexpr qint64 ReadAheadBytes = 256 * 1024;

    ReplyBody(QNetworkReply* reply, qint64 maxBytes, const QString& what)
        : d(std::make_shared<State>())
    {
        d->reply = reply;
        d->maxBytes = maxBytes;
        d->what = what;
        reply->setReadBufferSize(ReadAheadBytes);
        const std::shared_ptr<State> state = d;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state] { state->weighAnnounced(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] { state->take(); });
    }

    // The body read so far, what the reply still holds taken first; empty
    // when refused.
    QByteArray bytes() const
    {
        d->take();
        return d->refused ? QByteArray() : d->body;
    }
    bool refused() const { return d->refused; }

private:
    struct State {
        QPointer<QNetworkReply> reply;
        qint64 maxBytes = 0;
        QString what;
        QByteArray body;
        bool refused = false;

        void refuse(qint64 size, bool announced)
        {
            refused = true;
            body.clear();
            qWarning().noquote() << QStringLiteral("%1 refused: %2 %3 bytes, more than the %4 it may carry")
                                        .arg(what, announced ? QStringLiteral("announces") : QStringLiteral("over"))
                                        .arg(size)
                                        .arg(maxBytes);
            if (reply && reply->isRunning())
                reply->abort();
        }
        void weighAnnounced()
        {
            if (refused || !reply)
                return;
            bool known = false;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > maxBytes)
                refuse(length, true);
        }
        void take()
        {
            if (refused || !reply)
                return;
            while (reply->bytesAvailable() > 0) {
                const qint64 room = maxBytes - body.size();
                if (reply->bytesAvailable() > room) {
                    refuse(body.size() + reply->bytesAvailable(), false);
                    return;
                }
                body += reply->read(reply->bytesAvailable());
            }
        }
    };
    std::shared_ptr<State> d;
};

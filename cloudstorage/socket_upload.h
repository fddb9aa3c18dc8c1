#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>

// One HTTP PUT of a whole body over a connection of its own, so that the
// upload's pulse is the bytes that actually leave this computer: the body is
// handed to the system a block at a time, and what the system still holds in
// its send queue is not counted as gone. Every byte that leaves is a beat of
// the calling thread's road (core/roadpulse.h), and the road is told that it
// waits on this computer's link while bytes of the request have not left.
// A transfer cancelled, given up by its road or stalled is reset at once:
// the system drops what it still held, so an upload cut here never lands at
// the store later.
namespace socket_upload
{
struct Answer {
    int status = 0; // HTTP status of the store's answer, 0 without one
    QByteArray body;
    QString error; // why it ended without an answer (no part of the URL's query)
    bool allLeft = false; // every byte of the request left this computer
};

// Sends url's request line, the Host, Content-Length and Connection headers
// and body. stallMs: the longest time with no byte leaving and no byte
// answered, counted once the bytes that left could have crossed the link
// (core/linkmeter.h); pollMs: how often cancel and the road are looked at.
Answer put(const QUrl& url, const QByteArray& body, int stallMs, int pollMs, const std::atomic_bool* cancel = nullptr);
} // namespace socket_upload

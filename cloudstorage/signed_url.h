#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// One signed request to the object store: the service's version 2 query
// signing (GoogleAccessId, Expires, Signature) over
// VERB "\n" content-md5 "\n" content-type "\n" expires "\n" "/" bucket "/" name.
struct SignedUrl {
    QString verb;
    QString bucket;
    QString objectName;
    qint64 expires = 0; // seconds since 1970-01-01 UTC
    QByteArray stringToSign; // UTF-8
    QByteArray signature; // raw RSA-SHA256 bytes, empty when signing failed
    QUrl url;
};

namespace signed_url
{

// A URL stays valid this long after it was built.
constexpr qint64 LifetimeSeconds = 1000;

// Whole seconds of nowMs plus the lifetime.
qint64 expiryFor(qint64 nowMs);

// The request's text to sign. The content digest and type lines are empty for
// every request the program sends; the object store passes the headers it got.
QByteArray stringToSign(const QString& verb, const QString& bucket, const QString& objectName, qint64 expires,
    const QByteArray& contentMd5 = QByteArray(), const QByteArray& contentType = QByteArray());

// Standard Base64 with "+", "/" and "=" written as "%2B", "%2F" and "%3D".
QString encodeSignature(const QByteArray& signature);

// Inverse of encodeSignature (also accepts any percent-encoding); empty on bad Base64.
QByteArray decodeSignature(const QString& encoded);

// baseUrl + "/" + bucket + "/" + objectName + "?GoogleAccessId=..&Expires=..&Signature=..",
// the name and the account inserted as they are and parsed leniently.
QUrl buildUrl(const QString& baseUrl, const QString& bucket, const QString& objectName, const QString& account,
    qint64 expires, const QString& encodedSignature);

// The URL as it may be logged: no query (account and signature), no user info.
QString loggableUrl(const QUrl& url);

} // namespace signed_url

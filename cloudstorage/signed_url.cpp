/*
 * Stateless helpers that make the parts of a signed request. The expiry, bucket and object name
 * given to stringToSign() must also go to buildUrl(), because the store checks the signature
 * against the request it receives.
 */
#include "cloudstorage/signed_url.h"

namespace signed_url
{

qint64 expiryFor(qint64 nowMs)
{
    // Division drops the milliseconds: 1999 gives 1 + 1000 = 1001.
    return nowMs / 1000 + LifetimeSeconds;
}

QByteArray stringToSign(const QString& verb, const QString& bucket, const QString& objectName, qint64 expires,
    const QByteArray& contentMd5, const QByteArray& contentType)
{
    // Empty digest and type still keep their line breaks, so a GET has two blank lines before the
    // expiry.
    return verb.toUtf8() + '\n' + contentMd5 + '\n' + contentType + '\n' + QByteArray::number(expires) + "\n/"
        + bucket.toUtf8() + '/' + objectName.toUtf8();
}

QString encodeSignature(const QByteArray& signature)
{
    QString text = QString::fromLatin1(signature.toBase64());
    // A bare "+" in a query may be read as a space.
    text.replace(QLatin1Char('+'), QLatin1String("%2B"));
    text.replace(QLatin1Char('/'), QLatin1String("%2F"));
    text.replace(QLatin1Char('='), QLatin1String("%3D"));
    return text;
}

QByteArray decodeSignature(const QString& encoded)
{
    const QByteArray base64 = QByteArray::fromPercentEncoding(encoded.toLatin1());
    // Stops at a bad character instead of skipping it and returning wrong bytes.
    const auto result = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

QUrl buildUrl(const QString& baseUrl, const QString& bucket, const QString& objectName, const QString& account,
    qint64 expires, const QString& encodedSignature)
{
    QString base = baseUrl;
    // Avoids a double slash before the bucket.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString text = base + QLatin1Char('/') + bucket + QLatin1Char('/') + objectName
        + QLatin1String("?GoogleAccessId=") + account + QLatin1String("&Expires=") + QString::number(expires)
        + QLatin1String("&Signature=") + encodedSignature;
    return QUrl(text, QUrl::TolerantMode);
}

QString loggableUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace signed_url

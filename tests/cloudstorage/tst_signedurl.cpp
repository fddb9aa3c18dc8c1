/*
 * Checks, with fixed inputs and without any network, the steps that lead to a signed storage URL:
 * the text to be signed, the signature's encoding, the expiry and the finished URL. It then checks
 * the form of a URL meant for the log and the names of stored objects. Qt Test runs a slot with a
 * _data partner once per row, and the slot fetches its values by column name. The slots share no
 * state, so each can run alone.
 */
#include "cloudstorage/cloud_object_name.h"
#include "cloudstorage/signed_url.h"

#include <QtTest>

class tst_SignedUrl : public QObject
{
    Q_OBJECT
private slots:
    void stringToSign_data();
    void stringToSign();
    void encodeSignature_data();
    void encodeSignature();
    void expiry_data();
    void expiry();
    void buildUrl_data();
    void buildUrl();
    void loggableUrlDropsQuery();
    void objectNames();
};

void tst_SignedUrl::stringToSign_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("bucket");
    QTest::addColumn<QString>("name");
    // Qt Test stores a bare literal streamed into a row as a QString, so values for this column
    // have to be wrapped in QByteArray to match its type.
    QTest::addColumn<QByteArray>("expected");

    // Two empty fields stand between the verb and the expiry, hence three newlines in a row, and
    // no newline follows the path. A signature covers exact bytes, so one newline more or less
    // would change it.
    QTest::newRow("put picture") << "PUT"
                                 << "norva-production-01"
                                 << "12_pd" << QByteArray("PUT\n\n\n1700001000\n/norva-production-01/12_pd");
    QTest::newRow("delete context") << "DELETE"
                                    << "norva-production-01"
                                    << "7_ct1" << QByteArray("DELETE\n\n\n1700001000\n/norva-production-01/7_ct1");
    QTest::newRow("installer") << "GET"
                               << "download_software"
                               << "Setup_1.3.exe"
                               << QByteArray("GET\n\n\n1700001000\n/download_software/Setup_1.3.exe");
    // The name is signed as raw UTF-8, not percent-encoded: the two characters after "12_" become
    // two and three bytes.
    QTest::newRow("non-ascii name, all utf-8 bytes") << "GET"
                                                     << "b" << QString::fromUtf8("12_\xc3\xa9\xe2\x82\xac")
                                                     << QByteArray("GET\n\n\n1700001000\n/b/12_\xc3\xa9\xe2\x82\xac");
}

void tst_SignedUrl::stringToSign()
{
    QFETCH(QString, verb);
    QFETCH(QString, bucket);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    QCOMPARE(signed_url::stringToSign(verb, bucket, name, 1700001000), expected);
}

void tst_SignedUrl::encodeSignature_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("expected");

    // Bytes fb ff split into the six-bit values 62, 63 and 60, which base64 writes as "+/8=";
    // percent-encoding then turns that into %2B%2F8%3D.
    QTest::newRow("plus slash equals") << QByteArray("\xfb\xff", 2) << "%2B%2F8%3D";
    QTest::newRow("all plus") << QByteArray("\xfb\xef\xbe", 3) << "%2B%2B%2B%2B";
    QTest::newRow("all slash") << QByteArray("\xff\xff\xff", 3) << "%2F%2F%2F%2F";
    QTest::newRow("two padding") << QByteArray("a") << "YQ%3D%3D";
    QTest::newRow("nothing to encode") << QByteArray("abc") << "YWJj";
    QTest::newRow("empty") << QByteArray() << "";
}

void tst_SignedUrl::encodeSignature()
{
    QFETCH(QByteArray, signature);
    QFETCH(QString, expected);
    const QString encoded = signed_url::encodeSignature(signature);
    QCOMPARE(encoded, expected);
    // Decoding has to undo both layers, percent-encoding and base64, and give back the same bytes,
    // also for the empty signature.
    QCOMPARE(signed_url::decodeSignature(encoded), signature);
}

void tst_SignedUrl::expiry_data()
{
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("start of second") << qint64(1700000000000) << qint64(1700001000);
    // Milliseconds are cut off, not rounded: 1700000000999 becomes 1700000000, and 1000 seconds
    // are added.
    QTest::newRow("end of same second") << qint64(1700000000999) << qint64(1700001000);
    QTest::newRow("next second") << qint64(1700000001000) << qint64(1700001001);
    QTest::newRow("epoch") << qint64(0) << qint64(1000);
}

void tst_SignedUrl::expiry()
{
    QFETCH(qint64, nowMs);
    QFETCH(qint64, expected);
    QCOMPARE(signed_url::expiryFor(nowMs), expected);
}

void tst_SignedUrl::buildUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("storage host") << "https://storage.googleapis.com"
                                  << "12_pd"
                                  << QByteArray("https://storage.googleapis.com/norva-production-01/12_pd"
                                                "?GoogleAccessId=kv@acct.example&Expires=1700001000"
                                                "&Signature=%2B%2F8%3D");
    // The base's own trailing slash must not double the one before the bucket.
    QTest::newRow("loopback with trailing slash") << "http://127.0.0.1:8123/"
                                                  << "3_cd"
                                                  << QByteArray("http://127.0.0.1:8123/norva-production-01/3_cd"
                                                                "?GoogleAccessId=kv@acct.example&Expires=1700001000"
                                                                "&Signature=%2B%2F8%3D");
}

void tst_SignedUrl::buildUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);
    const QUrl url = signed_url::buildUrl(base, QStringLiteral("norva-production-01"), name,
        QStringLiteral("kv@acct.example"), 1700001000, signed_url::encodeSignature(QByteArray("\xfb\xff", 2)));
    QVERIFY(url.isValid());
    // Compared in encoded form, since a "+" left bare in a query is commonly read as a space and
    // would spoil the signature.
    QCOMPARE(url.toEncoded(), expected);
}

void tst_SignedUrl::loggableUrlDropsQuery()
{
    const QUrl url(QStringLiteral("https://user:pw@storage.example/b/12_pd?GoogleAccessId=a&Expires=1&Signature=x"));
    // The user name and password go as well as the query; scheme, host and path stay.
    QCOMPARE(signed_url::loggableUrl(url), QStringLiteral("https://storage.example/b/12_pd"));
}

void tst_SignedUrl::objectNames()
{
    QCOMPARE(CloudObjectName::make(407, CloudObjectName::BayerPicture), QStringLiteral("407_pd"));
    // The lists are compared with their order, so moving a suffix fails here too. Those sent leave
    // out _pp, _cp and _ct5.
    QCOMPARE(CloudObjectName::sentSuffixes(), QStringList({ "_pd", "_cd", "_ct1", "_ct2", "_ct3", "_ct4" }));
    QCOMPARE(CloudObjectName::allSuffixes(),
        QStringList({ "_pp", "_pd", "_cd", "_cp", "_ct1", "_ct2", "_ct3", "_ct4", "_ct5" }));
}

QTEST_APPLESS_MAIN(tst_SignedUrl)
#include "tst_signedurl.moc"

#include "core/config.h"
#include "devices/mobileappserver.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// A set from a phone is written in the phone library and nowhere else: an
// entry of the library that is a link is never written through.
class tst_PhoneStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linksInTheLibraryAreNotWrittenThrough_data();
    void linksInTheLibraryAreNotWrittenThrough();

private:
    quint16 mPort = 0;
    QScopedPointer<MobileAppServer> server;
};

namespace
{
// The set folders that a transfer of client may be stored under: this minute's
// and the next, so that a minute turning during the test changes nothing.
QStringList folderNamesOf(const QString& client)
{
    const QDateTime now = QDateTime::currentDateTime();
    QStringList names;
    for (const QDateTime& at : { now, now.addSecs(60) })
        names << client + QLatin1Char(' ') + at.toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
    return names;
}
} // namespace

void tst_PhoneStore::initTestCase()
{
    TestHome::setUp();
}

void tst_PhoneStore::init()
{
    mPort = FakeMobileApp::useLoopbackPort();
    QVERIFY(mPort);
    QDir(MobileDataDir()).removeRecursively();
    QVERIFY(QDir().mkpath(MobileDataDir()));
    server.reset(new MobileAppServer);
    server->start();
    QVERIFY(server->isTcpListening());
}

void tst_PhoneStore::cleanup()
{
    server.reset();
}

void tst_PhoneStore::linksInTheLibraryAreNotWrittenThrough_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("stored");
    // The set folder's name is taken by a link to a folder outside: nothing
    // is written there and the set is not stored.
    QTest::newRow("set folder is a link") << "set folder" << false;
    // A real set folder holding a link of the photo's name: the link goes,
    // the photo is written in the library, the file it pointed to is intact.
    QTest::newRow("photo is a link") << "photo" << true;
    // The same with a hard link: the name is given to a new file, the
    // outside file keeps its bytes.
    QTest::newRow("photo is a hard link") << "photo, hard" << true;
}

void tst_PhoneStore::linksInTheLibraryAreNotWrittenThrough()
{
    QFETCH(QString, link);
    QFETCH(bool, stored);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString outsideFile = outside.filePath(QStringLiteral("keep.jpg"));
    {
        QFile keep(outsideFile);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("not a photo of the library");
    }
    const QDir library(MobileDataDir());
    for (const QString& name : folderNamesOf(QStringLiteral("Tablet"))) {
        const QString photo = library.filePath(name + QStringLiteral("/GROSPLAN.jpg"));
        if (link == QLatin1String("set folder")) {
            QVERIFY(QFile::link(outside.path(), library.filePath(name)));
        } else if (link == QLatin1String("photo")) {
            QVERIFY(library.mkpath(name));
            QVERIFY(QFile::link(outsideFile, photo));
        } else {
            QVERIFY(library.mkpath(name));
            QCOMPARE(::link(QFile::encodeName(outsideFile).constData(), QFile::encodeName(photo).constData()), 0);
        }
    }

    LogCapture log;
    FakeMobileApp phone;
    phone.send(quint16(mPort + 1),
        FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "GROSPLAN", testPhoto(Qt::green) } }));
    QTRY_VERIFY(phone.isFinished());
    QTRY_VERIFY(log.contains(QStringLiteral("Mobile set")));
    QVERIFY(server->waitForStored(60000));

    // The outside folder holds what it held, byte for byte.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("keep.jpg") });
    QFile keep(outsideFile);
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("not a photo of the library"));

    int photosInLibrary = 0;
    for (const QString& name : folderNamesOf(QStringLiteral("Tablet"))) {
        const QFileInfo photo(library.filePath(name + QStringLiteral("/GROSPLAN.jpg")));
        // A photo of the set, not a name still linked to the outside file.
        if (photo.exists() && !photo.isSymLink() && !QFileInfo(library.filePath(name)).isSymLink()
            && QImageReader(photo.filePath()).canRead())
            ++photosInLibrary;
    }
    QCOMPARE(photosInLibrary, stored ? 1 : 0);
    QCOMPARE(log.contains(QStringLiteral("its name is taken by a link or a file")), !stored);
}

QTEST_GUILESS_MAIN(tst_PhoneStore)
#include "tst_phonestore.moc"

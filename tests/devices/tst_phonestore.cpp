#include "core/config.h"
#include "core/peerlograte.h"
#include "devices/mobileappserver.h"
#include "devices/mobilephotos.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/logcapture.h"
#include "tests/support/testhome.h"
#include "tests/support/testphoto.h"
#include <QBuffer>
#include <QDateTime>
#include <QDirIterator>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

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
    void sameMinuteSetsShareTheirFolder();
    void keptPhotosHandedToTheDiskLikeTheNewOnes();
    void storeWorkNamesAreTheProgramsOwn_data();
    void storeWorkNamesAreTheProgramsOwn();
    void killedStoreLeavesTheWholeSetOrNothing_data();
    void killedStoreLeavesTheWholeSetOrNothing();
    void storeThatCannotWorkRefusesTheSet_data();
    void storeThatCannotWorkRefusesTheSet();
    void noMemoryInTheStoreEndsTheProgram_data();
    void noMemoryInTheStoreEndsTheProgram();

private:
    // Stores four photos as client's set while the library's bounds leave
    // room for setsThere sets of them and one more, in number and in bytes:
    // the set is not refused.
    void storeWithRoomForOneMore(int setsThere, const QString& client);

    quint16 mPort = 0;
    QScopedPointer<MobileAppServer> server;
};

namespace
{
const char* const StoreUntil = "--store-until";
const char* const StoreFailing = "--store-failing";

// The four photos a phone sends: one colour each.
QList<View> fourPhotos()
{
    return { { QStringLiteral("VISAGE"), testPhoto(Qt::red) }, { QStringLiteral("GROSPLAN"), testPhoto(Qt::green) },
        { QStringLiteral("ECARTEUR"), testPhoto(Qt::blue) }, { QStringLiteral("ECARTEUR2"), testPhoto(Qt::yellow) } };
}

// The child program: stores a set of four photos as the phone link does and
// is killed when the store reaches the count-th step of that kind.
int storeUntil(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString step = QString::fromLatin1(argv[2]);
    const int count = QByteArray(argv[3]).toInt();
    int reached = 0;
    MobileLink::setStoreProbe([&](MobileLink::StoreStep at) {
        const bool matches = (step == QLatin1String("folder") && at == MobileLink::StoreStep::FolderMade)
            || (step == QLatin1String("photo") && at == MobileLink::StoreStep::PhotoWritten)
            || (step == QLatin1String("placed") && at == MobileLink::StoreStep::SetInPlace);
        if (matches && ++reached == count)
            ::kill(::getpid(), SIGKILL);
    });
    MobileAppServer server;
    server.receiveViewsFromMobileClient(QStringLiteral("Phone"), fourPhotos());
    server.waitForStored(60000);
    return 3;
}

// The child program: stores a set of four photos as the phone link does, an
// allocation failing at the store's step (its folder made, or the set taken);
// the store's run ends the program. Returns 3 when the program went on.
int storeFailing(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString step = QString::fromLatin1(argv[2]);
    MobileLink::setStoreProbe([step](MobileLink::StoreStep at) {
        if ((step == QLatin1String("folder") && at == MobileLink::StoreStep::FolderMade)
            || (step == QLatin1String("taken") && at == MobileLink::StoreStep::Taken))
            throw std::bad_alloc();
    });
    MobileAppServer server;
    server.receiveViewsFromMobileClient(QStringLiteral("Phone"), fourPhotos());
    server.waitForStored(60000);
    return 3;
}

// The bytes a photo takes in the library: its JPEG as the store writes it.
qint64 storedBytes(const QByteArray& photo)
{
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QImage::fromData(photo).save(&buffer, "JPG");
    return written.size();
}

// Every file under the library.
QStringList filesInLibrary()
{
    QStringList files;
    QDirIterator it(MobileDataDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(MobileDataDir().size());
    files.sort();
    return files;
}

// The set folders that a transfer of client may be stored under: this minute's
// and the next, so that a minute turning during the test changes nothing as
// long as the names are read once, before the transfer.
QStringList folderNamesOf(const QString& client)
{
    const QDateTime now = QDateTime::currentDateTime();
    QStringList names;
    for (const QDateTime& at : { now, now.addSecs(60) })
        names << client + QLatin1Char(' ') + at.toString(QStringLiteral("hh.mm-dd.MM.yyyy"));
    return names;
}
} // namespace

void tst_PhoneStore::storeWithRoomForOneMore(int setsThere, const QString& client)
{
    qint64 setBytes = 0;
    for (const View& view : fourPhotos())
        setBytes += storedBytes(view.bytes);
    MobileLink::LibraryLimits limits;
    limits.maxSets = setsThere + 1;
    limits.maxBytes = (setsThere + 1) * setBytes + setBytes / 8;
    limits.minFreeBytes = 0;
    MobileAppServer unstarted;
    unstarted.setLibraryLimits(limits);
    LogCapture log;
    unstarted.receiveViewsFromMobileClient(client, fourPhotos());
    QVERIFY(unstarted.waitForStored(60000));
    QVERIFY2(!log.contains(QStringLiteral("refused")), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

void tst_PhoneStore::initTestCase()
{
    TestHome::setUp();
}

void tst_PhoneStore::init()
{
    // Each test begins a new interval of the peers' log budget: the lines an
    // earlier one wrote from the same loopback address are not charged here.
    PeerLogRate::setClock(nullptr);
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
    MobileLink::setWorkerStartCheck(nullptr);
    MobileLink::setStoreProbe(nullptr);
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
    // Read once: the set is looked for under the names made ready for it,
    // not under those of a minute that turned meanwhile.
    const QStringList names = folderNamesOf(QStringLiteral("Tablet"));
    for (const QString& name : names) {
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
    for (const QString& name : names) {
        const QFileInfo photo(library.filePath(name + QStringLiteral("/GROSPLAN.jpg")));
        // A photo of the set, not a name still linked to the outside file.
        if (photo.exists() && !photo.isSymLink() && !QFileInfo(library.filePath(name)).isSymLink()
            && QImageReader(photo.filePath()).canRead())
            ++photosInLibrary;
    }
    QCOMPARE(photosInLibrary, stored ? 1 : 0);
    QCOMPARE(log.contains(QStringLiteral("its name is taken by a link or a file")), !stored);
}

// Two sets of one phone within the same minute land in one folder: a photo
// of the later one replaces the earlier one's of its view, the others stay,
// and nothing of the store's work is left beside them.
void tst_PhoneStore::sameMinuteSetsShareTheirFolder()
{
    const auto colourOf = [](const QString& file) {
        return QImage(MobileDataDir() + MobilePhotos::listSets(MobileDataDir()).first() + QLatin1Char('/') + file)
            .pixelColor(8, 8);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        QDir(MobileDataDir()).removeRecursively();
        const QString minute = QDateTime::currentDateTime().toString(QStringLiteral("hh.mm"));
        server->receiveViewsFromMobileClient(QStringLiteral("Phone"),
            { { QStringLiteral("VISAGE"), testPhoto(Qt::red) }, { QStringLiteral("GROSPLAN"), testPhoto(Qt::red) } });
        server->receiveViewsFromMobileClient(QStringLiteral("Phone"),
            { { QStringLiteral("GROSPLAN"), testPhoto(Qt::green) }, { QStringLiteral("ECARTEUR"), testPhoto(Qt::blue) } });
        QVERIFY(server->waitForStored(60000));
        // The minute turned meanwhile: once more.
        if (minute != QDateTime::currentDateTime().toString(QStringLiteral("hh.mm")))
            continue;
        QCOMPARE(MobilePhotos::listSets(MobileDataDir()).size(), 1);
        QCOMPARE(filesInLibrary(),
            (QStringList { MobilePhotos::listSets(MobileDataDir()).first() + QStringLiteral("/ECARTEUR.jpg"),
                MobilePhotos::listSets(MobileDataDir()).first() + QStringLiteral("/GROSPLAN.jpg"),
                MobilePhotos::listSets(MobileDataDir()).first() + QStringLiteral("/VISAGE.jpg") }));
        QVERIFY(colourOf(QStringLiteral("VISAGE.jpg")).red() > 200);
        QVERIFY(colourOf(QStringLiteral("GROSPLAN.jpg")).green() > 100 && colourOf(QStringLiteral("GROSPLAN.jpg")).red() < 60);
        QVERIFY(colourOf(QStringLiteral("ECARTEUR.jpg")).blue() > 200);
        QCOMPARE(QDir(MobileDataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        return;
    }
    QFAIL("the minute turned during both attempts");
}

// A set of the same phone within the same minute keeps the photos of the set
// in place that it does not replace: those are written whole and handed to
// the disk like its own photos before the former folder goes.
void tst_PhoneStore::keptPhotosHandedToTheDiskLikeTheNewOnes()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QDir(MobileDataDir()).removeRecursively();
        const QString minute = QDateTime::currentDateTime().toString(QStringLiteral("hh.mm"));
        server->receiveViewsFromMobileClient(QStringLiteral("Phone"), fourPhotos());
        QVERIFY(server->waitForStored(60000));
        QAtomicInt written;
        MobileLink::setStoreProbe([&](MobileLink::StoreStep step) {
            if (step == MobileLink::StoreStep::PhotoWritten)
                written.fetchAndAddOrdered(1);
        });
        const auto restore = qScopeGuard([] { MobileLink::setStoreProbe(nullptr); });
        server->receiveViewsFromMobileClient(
            QStringLiteral("Phone"), { { QStringLiteral("GROSPLAN"), testPhoto(Qt::white) } });
        QVERIFY(server->waitForStored(60000));
        if (minute != QDateTime::currentDateTime().toString(QStringLiteral("hh.mm")))
            continue;
        const QStringList sets = MobilePhotos::listSets(MobileDataDir());
        QCOMPARE(sets.size(), 1);
        QCOMPARE(QDir(MobileDataDir() + sets.first()).entryList(QDir::Files, QDir::Name),
            (QStringList { "ECARTEUR.jpg", "ECARTEUR2.jpg", "GROSPLAN.jpg", "VISAGE.jpg" }));
        // The new photo and the three kept, each written whole.
        QCOMPARE(written.loadAcquire(), 4);
        return;
    }
    QFAIL("the minute turned during both attempts");
}

// Names that begin like the store's work folders are the program's own,
// whatever follows: none is listed by the picker nor counted in the library's
// bounds. Only what the store itself makes (its pattern, a folder) is removed
// at the next start, with its line; an entry made by hand is left as it is.
void tst_PhoneStore::storeWorkNamesAreTheProgramsOwn_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("removed");
    QTest::newRow("the store's own leftover") << ".kv-storing-Ab12Cd" << true << true;
    QTest::newRow("the store's own, digits only") << ".kv-storing-123456" << true << true;
    QTest::newRow("a longer name") << ".kv-storing-something" << true << false;
    QTest::newRow("the prefix alone") << ".kv-storing-" << true << false;
    QTest::newRow("five letters") << ".kv-storing-Ab12C" << true << false;
    QTest::newRow("seven letters") << ".kv-storing-Ab12Cd7" << true << false;
    QTest::newRow("six, not all letters or digits") << ".kv-storing-Ab-2Cd" << true << false;
    QTest::newRow("a client's name behind the prefix") << ".kv-storing-Ab12Cd 10.05-14.12.2026" << true << false;
    QTest::newRow("a file of the store's pattern") << ".kv-storing-Ab12Cd" << false << false;
    QTest::newRow("a file of a longer name") << ".kv-storing-something" << false << false;
}

void tst_PhoneStore::storeWorkNamesAreTheProgramsOwn()
{
    QFETCH(QString, entry);
    QFETCH(bool, folder);
    QFETCH(bool, removed);
    server.reset();
    const QString path = MobileDataDir() + entry;
    if (folder) {
        QVERIFY(QDir().mkpath(path));
        for (const View& view : fourPhotos()) {
            QFile photo(path + QLatin1Char('/') + view.name + QStringLiteral(".jpg"));
            QVERIFY(photo.open(QIODevice::WriteOnly));
            photo.write(view.bytes);
        }
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, 'x'));
    }
    const QStringList before = filesInLibrary();
    QCOMPARE(MobilePhotos::listSets(MobileDataDir()), QStringList());

    // Not counted: room for exactly one set, in number and in bytes.
    storeWithRoomForOneMore(0, QStringLiteral("Phone"));
    if (QTest::currentTestFailed())
        return;
    const QStringList sets = MobilePhotos::listSets(MobileDataDir());
    QCOMPARE(sets.size(), 1);
    QVERIFY(sets.first().startsWith(QStringLiteral("Phone ")));

    LogCapture log;
    server.reset(new MobileAppServer);
    server->start();
    QVERIFY(server->waitForStored(60000));
    QCOMPARE(log.count(QStringLiteral("Mobile library: removed what an interrupted store left")), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
    QStringList expected = removed ? QStringList() : before;
    for (const QString& photo : QDir(MobileDataDir() + sets.first()).entryList(QDir::Files))
        expected << sets.first() + QLatin1Char('/') + photo;
    expected.sort();
    QCOMPARE(filesInLibrary(), expected);
    QCOMPARE(MobilePhotos::listSets(MobileDataDir()), sets);
}

// The program killed while it stores a set, before, during and after the
// photos are written: at the next start the library holds the whole set or
// nothing of it; what was half-written is neither listed nor counted in the
// library's bounds before, and is removed then, with one line.
void tst_PhoneStore::killedStoreLeavesTheWholeSetOrNothing_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("leftovers");
    QTest::newRow("its folder made, no photo written") << "folder" << 1 << false << true;
    QTest::newRow("two of four photos written") << "photo" << 2 << false << true;
    QTest::newRow("every photo written") << "photo" << 4 << false << true;
    QTest::newRow("the set in the library") << "placed" << 1 << true << false;
}

void tst_PhoneStore::killedStoreLeavesTheWholeSetOrNothing()
{
    QFETCH(QString, step);
    QFETCH(int, count);
    QFETCH(bool, stored);
    QFETCH(bool, leftovers);
    server.reset();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QString::fromLatin1(StoreUntil), step, QString::number(count) });
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Before the next start: only whole sets are listed.
    const QStringList sets = MobilePhotos::listSets(MobileDataDir());
    QCOMPARE(sets.size(), stored ? 1 : 0);
    for (const QString& set : sets)
        QCOMPARE(QDir(MobileDataDir() + set).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList { "ECARTEUR.jpg", "ECARTEUR2.jpg", "GROSPLAN.jpg", "VISAGE.jpg" }));
    // Nor counted: room for exactly one more set, in number and in bytes.
    storeWithRoomForOneMore(int(sets.size()), QStringLiteral("Next"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(MobilePhotos::listSets(MobileDataDir()).size(), sets.size() + 1);

    // The next start: what the killed store left goes, told on one line.
    LogCapture log;
    server.reset(new MobileAppServer);
    server->start();
    QVERIFY(server->waitForStored(60000));
    QCOMPARE(log.count(QStringLiteral("Mobile library: removed what an interrupted store left")), leftovers ? 1 : 0);
    QStringList whole;
    for (const QString& set : MobilePhotos::listSets(MobileDataDir()))
        for (const QString& photo : QDir(MobileDataDir() + set).entryList(QDir::Files | QDir::Hidden))
            whole << set + QLatin1Char('/') + photo;
    whole.sort();
    QCOMPARE(filesInLibrary(), whole);
    QCOMPARE(whole.size(), 4 * (sets.size() + 1));
}

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], StoreUntil) == 0)
        return storeUntil(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], StoreFailing) == 0)
        return storeFailing(argc, argv);
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_PhoneStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_phonestore.moc"

// A store worker whose thread cannot be started: the set sent over the
// network is refused with one line, its connection reset and its place
// freed; the next set is stored once the store works again, and the server
// goes at once, never waiting on work that cannot end.
void tst_PhoneStore::storeThatCannotWorkRefusesTheSet_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("line");
    QTest::newRow("no thread for the worker") << "thread"
                                              << "Mobile set refused, no thread to store it: Tablet ";
}

// An allocation that fails in the store's run, which calls Qt's code (the
// photos decoded, the folder listed): the program ends with one line and
// exit status 70, never going on; what the store had begun is a leftover
// the next start removes (killedStoreLeavesTheWholeSetOrNothing).
void tst_PhoneStore::noMemoryInTheStoreEndsTheProgram_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("no memory as its folder is made") << "folder";
    QTest::newRow("no memory as it is taken") << "taken";
}

void tst_PhoneStore::noMemoryInTheStoreEndsTheProgram()
{
    QFETCH(QString, step);
    server.reset();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(StoreFailing), step });
    // Far beyond what the child takes: only a hang passes it.
    QVERIFY(child.waitForFinished(120000));
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 70, err.constData());
    QCOMPARE(err.count("the program ends now"), 1);
    QVERIFY(err.contains("No memory in the phone store's run: the program ends now"));
    QVERIFY(MobilePhotos::listSets(MobileDataDir()).isEmpty());
}

void tst_PhoneStore::storeThatCannotWorkRefusesTheSet()
{
    QFETCH(QString, failure);
    QFETCH(QString, line);
    QVERIFY(server->waitForStored(60000));
    bool failing = true;
    if (failure == QLatin1String("thread")) {
        MobileLink::setWorkerStartCheck([&failing] { return !failing; });
    } else {
        const MobileLink::StoreStep step
            = failure == QLatin1String("folder") ? MobileLink::StoreStep::FolderMade : MobileLink::StoreStep::Taken;
        MobileLink::setStoreProbe([&failing, step](MobileLink::StoreStep at) {
            if (failing && at == step)
                throw std::bad_alloc();
        });
    }
    LogCapture log;
    FakeMobileApp phone;
    phone.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.2")));
    phone.send(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "VISAGE", testPhoto() } }));
    // Generous: a loaded machine under the sanitizer.
    QTRY_VERIFY_WITH_TIMEOUT(phone.wasClosedByPeer(), 30000);
    QVERIFY(server->waitForStored(30000));
    QTRY_COMPARE(server->transfersInProgress(), 0);
    QVERIFY2(log.count(line) == 1, qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(filesInLibrary().isEmpty());
    // The store works again: the next set is stored.
    failing = false;
    FakeMobileApp next;
    next.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.3")));
    next.send(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Other"), { { "VISAGE", testPhoto() } }));
    QTRY_VERIFY_WITH_TIMEOUT(next.wasClosedByPeer(), 30000);
    QVERIFY(server->waitForStored(30000));
    QCOMPARE(filesInLibrary().filter(QStringLiteral("/VISAGE.jpg")).size(), 1);
    // A set that cannot be stored again, and the server goes at once.
    failing = true;
    FakeMobileApp last;
    last.setLocalAddress(QHostAddress(QStringLiteral("127.0.0.4")));
    last.send(quint16(mPort + 1), FakeMobileApp::transfer(QStringLiteral("Tablet"), { { "VISAGE", testPhoto() } }));
    QTRY_VERIFY_WITH_TIMEOUT(last.isFinished(), 30000);
    QElapsedTimer clock;
    clock.start();
    server.reset();
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
}

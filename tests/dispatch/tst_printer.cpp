// The order documents read back from the PDF files the printer writes: page
// counts, the texts each page carries, the drawn areas, and the archive,
// export and mail copies.
#include "pdfreader.h"
#include "tests/dispatch/printsample.h"
#include "tests/support/testhome.h"
#include "tests/support/timebounds.h"

#include "core/config.h"
#include "dispatch/archivepath.h"
#include "dispatch/ui/printer.h"
#include "order/commanderecord.h"
#include "resources/resources.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <unistd.h>

namespace
{

using PrintSample::filled;

QByteArray jpeg(QColor colour)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled(800, 600, colour).save(&buffer, "JPG");
    return bytes;
}

// A complete case without photos or a userCloudId of its own: the tests add these or empty some
// fields for what they check. The order number BC-77 and the case number 314 differ, so that a
// page shows which of the two was printed.
OrderPrintData sampleCase()
{
    OrderPrintData data;
    OrderAddressLines& a = data.address;
    a.shadeGuideName = QStringLiteral("Vita classical");
    a.sexLabel = QStringLiteral("Feminin");
    a.ageText = QStringLiteral("42");
    a.senderName = QStringLiteral("Cabinet Durand");
    a.senderComplement = QStringLiteral("Dentisterie");
    a.senderAddress = QStringLiteral("3 rue des Lilas");
    a.senderZip = QStringLiteral("69001");
    a.senderTown = QStringLiteral("Lyon");
    a.senderPhone = QStringLiteral("0401020304");
    a.recipientName = QStringLiteral("Labo Martin");
    a.recipientTown = QStringLiteral("Grenoble");
    a.orderNumber = QStringLiteral("BC-77");
    data.idFiche = 314;
    data.prenom = QStringLiteral("Jeanne");
    data.nom = QStringLiteral("Durand");
    data.sexe = 1;
    data.dateDeliver = QDateTime(QDate(2026, 3, 25), QTime(12, 0), Qt::UTC);
    data.productionTooth = 21;
    data.productionTeeth = { 21, 22 };
    data.commandeKindLabel = QStringLiteral("Conjointe");
    data.typeCommande = CommandeRecord(QStringList { QStringLiteral("11") }).toBytes();
    data.note = QStringLiteral("Teinte plus claire au collet");
    PrintSample::fillPictures(data);
    data.shadeComment = QStringLiteral("A2 au tiers moyen");
    return data;
}

// Records whether the sweep's removals were told on the window's thread.
struct SweepThreads {
    // A Qt message handler is a plain function pointer, so the lambda below cannot capture the
    // object and reaches it through this static. One object may exist at a time.
    static inline SweepThreads* current = nullptr;
    QtMessageHandler previous = nullptr;
    bool onWindowThread = false;
    // Counted because onWindowThread alone would also stay false if nothing had been removed.
    int removals = 0;
    SweepThreads()
    {
        current = this;
        // The handler runs on the thread that logs, which is what tells the sweep's thread. It
        // matches the wording of the log message: a changed text would leave removals at 0 and
        // fail the test that reads it.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (current && text.contains(QLatin1String("half-painted archive removed"))) {
                ++current->removals;
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    current->onWindowThread = true;
            }
            if (current && current->previous)
                current->previous(type, context, text);
        });
    }
    ~SweepThreads()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
};

// The id of a process that has ended: a run of this installation that has.
qint64 endedRun()
{
    // The program "true" exits at once. Waiting for its end also reaps it, so the id no longer
    // belongs to a process; 0 means that it could not be started, and the callers check for that.
    QProcess child;
    child.start(QStringLiteral("true"), QStringList());
    if (!child.waitForStarted())
        return 0;
    // Read while QProcess still counts the child as running; after waitForFinished() processId()
    // answers 0.
    const qint64 pid = child.processId();
    child.waitForFinished();
    return pid;
}

} // namespace

// Drives the printer and ArchiveCopy with sample cases and reads back the files they write.
// initTestCase() prepares the home, the fonts and the archive setting, then makes the printer that
// the tests share; the sweep and link tests make others, because a sweep starts when a printer is
// made. Tests that move the ArchivePath setting put it back to m_out, which later ones rely on.
// Tests that list archive files work in a folder of their own, by userCloudId or under a temporary
// root.
class TestPrinter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_out;
    // Made in initTestCase() and not with the object, since the home, the resources and the
    // archive setting are prepared before it.
    std::unique_ptr<printer> m_printer;

    // Prints to a PDF through the printer's own device and gives the path, or an empty string when
    // printing answers false. The device goes back to native output either way, so the next test
    // finds it as it was. The rows of a test reuse one file name, each overwriting the file of the
    // row before.
    QString print(const OrderPrintData& data, bool sendName, bool withPhotos, const QString& name)
    {
        const QString path = m_out.filePath(name);
        QPrinter* device = m_printer->ownPrinter();
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(path);
        const bool written = m_printer->printCommandeAvecPhotos(device, data, sendName, withPhotos);
        m_printer->setOutputNativeFormat();
        return written ? path : QString();
    }

    // What native output reads as on this machine (PDF where there is no print system).
    static QPrinter::OutputFormat nativeFormat()
    {
        QPrinter probe;
        probe.setOutputFormat(QPrinter::NativeFormat);
        return probe.outputFormat();
    }

    // The share of non-white pixels of a page area, the page rendered at 50 dpi
    // (page pixels / 6).
    double inked(const QString& pdf, int page, const QRect& area)
    {
        const QString prefix = m_out.filePath(QStringLiteral("ink"));
        if (!PdfReader::render(pdf, prefix))
            return -1;
        QDir dir(m_out.path());
        // Sorted by name, so that for these few pages the picture at page - 1 is the wanted one.
        const QStringList pictures = dir.entryList({ QStringLiteral("ink-*.png") }, QDir::Files, QDir::Name);
        if (page > pictures.size())
            return -1;
        const QImage picture(dir.filePath(pictures.at(page - 1)));
        // The picture is already loaded. Removing the files keeps the next call from finding pages
        // of this one among its own.
        for (const QString& name : pictures)
            dir.remove(name);
        // Integer division rounds down: the area at 1450, 1350 of 400 by 400 becomes 241, 225 of
        // 66 by 66. QRect's bottom() and right() are the last pixel inside, hence the <= in the
        // loops.
        const QRect scaled(area.x() / 6, area.y() / 6, area.width() / 6, area.height() / 6);
        // A pixel counts as ink below grey 240, so near-white edges from smoothing stay out. An
        // area under 6 units wide or high scales to nothing and gives 0 instead of a division by
        // zero.
        int ink = 0;
        int all = 0;
        for (int y = scaled.top(); y <= scaled.bottom(); ++y)
            for (int x = scaled.left(); x <= scaled.right(); ++x, ++all)
                ink += qGray(picture.pixel(x, y)) < 240;
        return all ? double(ink) / all : 0;
    }

private slots:
    void initTestCase()
    {
        // The archive folder setting goes to a home of the test's own.
        QVERIFY(!TestHome::setUp().isEmpty());
        kvInitResources();
        const QDir fonts(QStringLiteral(":/font/font"));
        for (const QString& name : fonts.entryList(QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(name));
        QApplication::setFont(QFont(QStringLiteral("Gotham")));
        // Set before the printer is made, because making one starts a sweep of the archive folder.
        KvConfig::set(KvConfig::Key::ArchivePath, m_out.path());
        m_printer = std::make_unique<printer>();
    }

    void cleanupTestCase() { m_printer.reset(); }

    void pages_data()
    {
        QTest::addColumn<bool>("orderNotRequired");
        // Indexes into data.photos: 0 face, 1 smile, 2 and 3 the retractors. 4 is no slot; it asks
        // for undecodable bytes in slot 0.
        QTest::addColumn<QList<int>>("photos");
        QTest::addColumn<int>("pages");
        QTest::newRow("order and analysis") << false << QList<int>() << 2;
        QTest::newRow("order not required") << true << QList<int>() << 1;
        QTest::newRow("face and smile") << false << QList<int> { 0, 1 } << 3;
        // Two photos share a page: order and analysis make 2, face and smile add 1, the retractors
        // add 1, so 4 in all. The smile without the face still takes a page, as the next row
        // shows.
        QTest::newRow("all photos") << false << QList<int> { 0, 1, 2, 3 } << 4;
        QTest::newRow("only the smile") << false << QList<int> { 1 } << 3;
        QTest::newRow("only retractors") << false << QList<int> { 2, 3 } << 3;
        // The page depends on bytes being there, not on their being a picture.
        QTest::newRow("undecodable photo") << false << QList<int> { 4 } << 3;
    }

    void pages()
    {
        QFETCH(bool, orderNotRequired);
        QFETCH(QList<int>, photos);
        QFETCH(int, pages);
        OrderPrintData data = sampleCase();
        data.orderNotRequired = orderNotRequired;
        for (int i : photos) {
            if (i == 4)
                data.photos[0] = QByteArrayLiteral("not a picture");
            else
                data.photos[i] = jpeg(QColor::fromHsv(i * 60, 200, 200));
        }
        const QString pdf = print(data, true, true, QStringLiteral("pages.pdf"));
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(PdfReader::pages(pdf), pages);
        QVERIFY(PdfReader::info(pdf, QStringLiteral("Page size")).contains(QStringLiteral("A4")));
        for (int page = 1; page <= pages; ++page)
            QVERIFY(PdfReader::text(pdf, page).contains(QStringLiteral("Cabinet Durand")));
    }

    void headerTexts_data()
    {
        QTest::addColumn<bool>("sendName");
        QTest::addColumn<QString>("orderNumber");
        QTest::addColumn<QString>("age");
        QTest::addColumn<int>("sexe");
        QTest::addColumn<int>("productionTooth");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("everything") << true << "BC-77"
                                    << "42" << 1 << 21
                                    << QStringList { "Patient :", "Jeanne Durand", "N° BC-77",
                                           "Âge :", "Genre :", "Type de commande", "Conjointe",
                                           "Observations :", "Date de livraison :", "Commentaire :" }
                                    << QStringList();
        QTest::newRow("no name") << false << "BC-77"
                                 << "42" << 1 << 21 << QStringList { "N° BC-77" }
                                 << QStringList { "Patient :", "Jeanne" };
        // With no order number the case number idFiche, 314, is printed in its place.
        QTest::newRow("case number") << true << ""
                                     << "42" << 1 << 21 << QStringList { "N° 314" } << QStringList();
        // 0 counts as not given for the age and for the sex, so their labels are left out too.
        QTest::newRow("age 0, no sex") << true << "BC-77"
                                       << "0" << 0 << 21 << QStringList() << QStringList { "Âge :", "Genre :" };
        QTest::newRow("age empty") << true << "BC-77"
                                   << "" << 1 << 21 << QStringList() << QStringList { "Âge :" };
        QTest::newRow("no production tooth") << true << "BC-77"
                                             << "42" << 1 << 0 << QStringList { "Observations :" }
                                             << QStringList { "Type de commande", "Dent(s) de production" };
    }

    void headerTexts()
    {
        QFETCH(bool, sendName);
        QFETCH(QString, orderNumber);
        QFETCH(QString, age);
        QFETCH(int, sexe);
        QFETCH(int, productionTooth);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        OrderPrintData data = sampleCase();
        data.address.orderNumber = orderNumber;
        data.address.ageText = age;
        data.sexe = sexe;
        data.productionTooth = productionTooth;
        const QString pdf = print(data, sendName, false, QStringLiteral("texts.pdf"));
        QVERIFY(!pdf.isEmpty());
        // The text of a PDF comes with line breaks and runs of spaces that depend on the layout;
        // simplified() makes each run one space, so that "Jeanne Durand" is found.
        const QString text = PdfReader::text(pdf).simplified();
        for (const QString& expected : present)
            QVERIFY2(text.contains(expected), qPrintable(expected));
        for (const QString& unexpected : absent)
            QVERIFY2(!text.contains(unexpected), qPrintable(unexpected));
        QVERIFY(text.contains(QStringLiteral("Cette commande a été réalisée")));
        QVERIFY(text.contains(QStringLiteral("www.norva.example")));
    }

    void orderAreas_data()
    {
        QTest::addColumn<int>("productionTooth");
        QTest::addColumn<QByteArray>("typeCommande");
        QTest::addColumn<bool>("formDrawn");
        QTest::newRow("with a production tooth") << 21 << CommandeRecord(QStringList { "1" }).toBytes() << true;
        // The form depends on the production tooth and not on the order's bytes: no order still
        // draws it, and the last row has an order but no tooth and draws none.
        QTest::newRow("empty order, fixed form") << 21 << QByteArray() << true;
        QTest::newRow("without") << 0 << CommandeRecord(QStringList { "1" }).toBytes() << false;
    }

    void orderAreas()
    {
        QFETCH(int, productionTooth);
        QFETCH(QByteArray, typeCommande);
        QFETCH(bool, formDrawn);
        OrderPrintData data = sampleCase();
        data.productionTooth = productionTooth;
        data.typeCommande = typeCommande;
        const QString pdf = print(data, true, false, QStringLiteral("areas.pdf"));
        QVERIFY(!pdf.isEmpty());
        // The preview is drawn either way; the chart (1350..1680) and the form (below 1800)
        // only with a production tooth.
        QVERIFY(inked(pdf, 1, QRect(1450, 1350, 400, 400)) > 0.5);
        // Line drawings cover little of their area, so the limits are low. The form's area is 250
        // by 166 pixels at 50 dpi, 41500 in all, and a share over 0.005 asks for at least 208 of
        // them.
        const double chart = inked(pdf, 1, QRect(300, 1360, 800, 300));
        const double form = inked(pdf, 1, QRect(300, 1820, 1500, 1000));
        QCOMPARE(chart > 0.02, formDrawn);
        QCOMPARE(form > 0.005, formDrawn);
        // Makes pictures of the row for a look by eye, which last as long as m_out. The prefix
        // look- keeps them apart from the ink-*.png files that inked() lists and removes.
        QVERIFY(PdfReader::render(
            pdf, m_out.filePath(QStringLiteral("look-%1").arg(QTest::currentDataTag())).replace(' ', '_')));
    }

    void detailedOrderLooked()
    {
        OrderPrintData data = sampleCase();
        data.typeCommande = CommandeRecord(QStringList { QStringLiteral("2") }).toBytes();
        data.commandeKindLabel = QStringLiteral("Adjointe");
        for (int i = 0; i < 4; ++i)
            data.photos[i] = jpeg(QColor::fromHsv(i * 60, 200, 200));
        const QString pdf = print(data, true, true, QStringLiteral("detailed.pdf"));
        QCOMPARE(PdfReader::pages(pdf), 4);
        // A fixed folder outside m_out, so that the pictures are still there to look at once the
        // test has ended and its temporary folder is gone.
        const QString dir = QDir::temp().filePath(QStringLiteral("kv_printer_pages"));
        QDir().mkpath(dir);
        QVERIFY(PdfReader::render(pdf, QDir(dir).filePath(QStringLiteral("detailed"))));
    }

    void archiveCopies()
    {
        OrderPrintData data = sampleCase();
        data.userCloudId = 57;
        // Read before the first archive and compared after the second: the same second at both
        // ends proves that both names were made in it. If the clock moved on, the " (2)" is not
        // checked.
        const QDateTime before = QDateTime::currentDateTime();
        const QString first = m_printer->Archive(data);
        const QString second = m_printer->Archive(data);
        QVERIFY(!first.isEmpty());
        QVERIFY(!second.isEmpty());
        // Both archives fell in the same clock second: the second gets " (2)".
        if (before.toSecsSinceEpoch() == QDateTime::currentDateTime().toSecsSinceEpoch())
            QVERIFY(second.endsWith(QStringLiteral(" (2).pdf")));
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(second));
        QVERIFY(first.startsWith(m_out.path() + QStringLiteral("/57/Jeanne Durand/")));
        QCOMPARE(PdfReader::pages(first), 2);
        // Archiving must not leave the shared printer set to PDF output.
        QCOMPARE(m_printer->ownPrinter()->outputFormat(), nativeFormat());
    }

    // Archive copies painted on the pool: two made at once hold names of
    // their own, each document whole as the window's thread paints it; a copy
    // cancelled leaves neither its document nor its painting's file.
    void archiveCopiesOnThePool_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("painted") << false;
        QTest::newRow("cancelled") << true;
    }
    void archiveCopiesOnThePool()
    {
        QFETCH(bool, cancelled);
        OrderPrintData data = sampleCase();
        // 58 or 59, so that the listing below finds this row's files and none of another row or
        // test.
        data.userCloudId = 58 + (cancelled ? 1 : 0);
        for (int i = 0; i < 4; ++i)
            data.photos[i] = jpeg(QColor::fromHsv(i * 60, 200, 200));
        const QString folder = m_out.filePath(QString::number(data.userCloudId));
        // Both copies are made before either is painted, from the same case and within moments of
        // each other, so the names could be the same if the first did not already hold its own.
        const auto first = std::make_shared<ArchiveCopy>(*m_printer, data);
        const auto second = std::make_shared<ArchiveCopy>(*m_printer, data);
        // Cancelled before the start, which makes the outcome certain instead of a race with the
        // painting.
        if (cancelled) {
            first->cancel();
            second->cancel();
        }
        QFuture<QString> firstPainted = ArchiveCopy::start(first);
        QFuture<QString> secondPainted = ArchiveCopy::start(second);
        firstPainted.waitForFinished();
        secondPainted.waitForFinished();
        QStringList left;
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            left << files.next();
        if (cancelled) {
            QCOMPARE(firstPainted.result(), QString());
            QCOMPARE(secondPainted.result(), QString());
            QCOMPARE(left, QStringList());
            return;
        }
        QVERIFY(!firstPainted.result().isEmpty());
        QVERIFY(firstPainted.result() != secondPainted.result());
        left.sort();
        QStringList painted { firstPainted.result(), secondPainted.result() };
        painted.sort();
        QCOMPARE(left, painted);
        // The reference painted on this thread comes after the listing, so it is not counted in
        // it. Pages and text are compared and not bytes, since a PDF carries its creation time.
        const QString onThisThread = m_printer->Archive(data);
        for (const QString& path : qAsConst(painted)) {
            QCOMPARE(PdfReader::pages(path), PdfReader::pages(onThisThread));
            QCOMPARE(PdfReader::text(path), PdfReader::text(onThisThread));
        }
    }

    // A copy held for its step: under its painting name until the step is
    // known, then in the tree when the step was done and nowhere when it was
    // not, was given up before it began, or the program ended first.
    void heldCopies_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("kept");
        QTest::newRow("step done") << "done" << true;
        QTest::newRow("step refused") << "refused" << false;
        QTest::newRow("given up before the step") << "given up" << false;
        // Once the step has begun, giving up decides nothing; what endStep() is told does.
        QTest::newRow("given up during the step, then done") << "given up, done" << true;
        QTest::newRow("given up during the step, then refused") << "given up, refused" << false;
        QTest::newRow("program ended during the step") << "program ends" << false;
    }
    void heldCopies()
    {
        QFETCH(QString, road);
        QFETCH(bool, kept);
        OrderPrintData data = sampleCase();
        // Static, since Qt Test calls this function anew for each row: the folders run from 600 to
        // 605.
        static uint row = 0;
        data.userCloudId = 600 + row++; // a folder of the row's own
        const QString folder = m_out.filePath(QString::number(data.userCloudId));
        const auto files = [&folder] {
            QStringList found;
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
            return found;
        };
        const auto copy = std::make_shared<ArchiveCopy>(*m_printer, data);
        // Comes before the start: a copy that is not held takes its archive name as soon as it is
        // painted.
        copy->holdForStep();
        QFuture<QString> painted = ArchiveCopy::start(copy);
        painted.waitForFinished();
        // Painted whole, no archive yet.
        const QString part = painted.result();
        QVERIFY(part.endsWith(QLatin1String(ArchiveCopy::PaintingEnding)));
        QCOMPARE(files(), QStringList { part });
        QVERIFY(!copy->isKept());

        QString archive;
        if (road == QLatin1String("done") || road == QLatin1String("refused")) {
            QVERIFY(copy->beginStep());
            // endStep(true) gives the document its archive name and returns the path;
            // endStep(false) removes it and returns an empty string. The giveUp() after it must
            // change neither.
            archive = copy->endStep(road == QLatin1String("done"));
            copy->giveUp();
        } else if (road == QLatin1String("given up")) {
            // beginStep() answers false once the copy was given up, which tells the caller not to
            // run the step.
            copy->giveUp();
            QVERIFY(!copy->beginStep());
        } else if (road.startsWith(QLatin1String("given up, "))) {
            QVERIFY(copy->beginStep());
            copy->giveUp(); // the window stops waiting: the step says
            // Still there under its painting name: the step may yet be done, so the file waits for
            // endStep().
            QCOMPARE(files(), QStringList { part });
            archive = copy->endStep(road.endsWith(QLatin1String("done")));
        } else {
            QVERIFY(copy->beginStep());
            // The program's end settles the copy as not kept, so the endStep(true) after it comes
            // too late and gives an empty string.
            ArchiveCopy::cancelAllAndWait();
            archive = copy->endStep(true);
        }
        QCOMPARE(copy->isKept(), kept);
        QCOMPARE(!archive.isEmpty(), kept);
        if (kept) {
            // The painting name is worked out from the archive's name and a process id, so the
            // final path leads back to the file that was held.
            QCOMPARE(ArchiveCopy::paintingPath(archive), part);
            QCOMPARE(files(), QStringList { archive });
            QCOMPARE(PdfReader::pages(archive), 2);
        } else {
            QCOMPARE(files(), QStringList());
        }
        // Settled once: a second end changes nothing.
        QCOMPARE(copy->endStep(true), QString());
        QCOMPARE(files().size(), kept ? 1 : 0);
    }

    // A document left under its painting name by a program killed while
    // painting it is removed at the first look at the archive folder, and
    // the next archive of that person and second takes the plain name.
    void leftoversRemovedAtStart()
    {
        QTemporaryDir root;
        OrderPrintData data = sampleCase();
        data.userCloudId = 70;
        const QString month = root.filePath(
            QStringLiteral("70/Jeanne Durand/") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM")));
        QVERIFY(QDir().mkpath(month));
        // One leftover for each of the next seconds: the archive below falls on one.
        QStringList leftovers;
        const QDateTime now = QDateTime::currentDateTime();
        // The painting name carries the process id of the run that made it; one that has ended
        // marks the file as left over.
        const qint64 ended = endedRun();
        QVERIFY(ended > 0);
        for (int s = 0; s < 20; ++s)
            leftovers << ArchiveCopy::paintingPath(month + QLatin1Char('/')
                    + now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")) + QStringLiteral(" Durand_Jeanne.pdf"),
                ended);
        // A .part file that is not named as a painting, which the sweep must leave.
        const QString other = month + QStringLiteral("/notes.part");
        for (const QString& path : leftovers + QStringList { other }) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        // The setting goes first, because the sweep starts with the making of a printer and runs
        // on the global pool; waiting for the pool is waiting for the sweep.
        KvConfig::set(KvConfig::Key::ArchivePath, root.path());
        printer started;
        QVERIFY(QThreadPool::globalInstance()->waitForDone(TimeBounds::CloseMs));
        // Put back before the checks below, because a failing one returns at once and later tests
        // would go on with this folder.
        KvConfig::set(KvConfig::Key::ArchivePath, m_out.path());
        for (const QString& path : qAsConst(leftovers))
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        QVERIFY(QFile::exists(other));
        const QString archive = started.Archive(data);
        QVERIFY(!archive.isEmpty());
        // A leftover still there would hold the plain name for its second, and the archive would
        // have got a number as in " (2)".
        QVERIFY2(!archive.contains(QStringLiteral(" (")), qPrintable(archive));
        QCOMPARE(QDir(month).entryList({ QStringLiteral("*.pdf*.part") }, QDir::Files), QStringList());
    }

    // The archive folder may be shared with other accounts and workstations,
    // or be a folder of the person's (Documents, Downloads): the start's
    // sweep removes the paintings that this installation's ended runs left,
    // and leaves every other file, follows no link, and walks the folder off
    // the window's thread.
    void sweepLeavesWhatIsNotItsOwn_data()
    {
        QTest::addColumn<QString>("kind");
        // 0 leaves the file with the account that runs the test; another value is given to
        // chown().
        QTest::addColumn<uint>("owner");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("removed");
        QTest::newRow("this installation's, its run ended") << "ours, ended" << 0u << false << true;
        QTest::newRow("this installation's, a run still going") << "ours, going" << 0u << false << false;
        QTest::newRow("this installation's name, another account's file") << "ours, ended" << 4242u << false << false;
        QTest::newRow("this installation's name, a link to a file elsewhere") << "ours, ended" << 0u << true << false;
        QTest::newRow("another installation's painting") << "another installation" << 0u << false << false;
        QTest::newRow("another account's painting") << "plain part" << 4242u << false << false;
        QTest::newRow("a browser's partial download") << "download" << 0u << false << false;
        QTest::newRow("a link to a file elsewhere") << "plain part" << 0u << true << false;
    }
    void sweepLeavesWhatIsNotItsOwn()
    {
        QFETCH(QString, kind);
        QFETCH(uint, owner);
        QFETCH(bool, link);
        QFETCH(bool, removed);
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        const QString month = shared.filePath(QStringLiteral("70/Jeanne Durand/2026-01"));
        QVERIFY(QDir().mkpath(month));
        const QString archive = month + QStringLiteral("/2026-01-02 10-00-00 Durand_Jeanne.pdf");
        // A run of this installation that has ended: a child that has.
        const qint64 ended = endedRun();
        QVERIFY(ended > 0);
        QString path;
        // Process 1 runs for as long as the system does and so stands for a run still going. The
        // other installation's name has the same build and an ended process, but another mark
        // before the process id, so the mark alone must spare it.
        if (kind == QLatin1String("ours, ended"))
            path = ArchiveCopy::paintingPath(archive, ended);
        else if (kind == QLatin1String("ours, going"))
            path = ArchiveCopy::paintingPath(archive, 1);
        else if (kind == QLatin1String("another installation"))
            path = archive + QStringLiteral(".0123456789abcdef-%1.part").arg(ended);
        else if (kind == QLatin1String("plain part"))
            path = archive + QStringLiteral(".part");
        else
            path = month + QStringLiteral("/facture.pdf.part");
        // This installation's own leftover beside it, in another folder.
        const QString own = ArchiveCopy::paintingPath(
            shared.filePath(QStringLiteral("70/Jean Roux/2026-01/2026-01-02 10-00-00 Roux_Jean.pdf")), ended);
        // This leftover is there on each row and must go: without it a sweep that did nothing
        // would pass the rows that expect the file to stay.
        QVERIFY(QDir().mkpath(QFileInfo(own).absolutePath()));
        const QString target = elsewhere.filePath(QStringLiteral("kept.pdf"));
        for (const QString& made : { link ? target : path, own }) {
            QFile file(made);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        if (link)
            QVERIFY(QFile::link(target, path));
        // Giving a file to another account needs root's rights, so the rows with an owner rely on
        // them. chown() follows links, but no row has both an owner and a link.
        if (owner != 0)
            QCOMPARE(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
        SweepThreads threads;
        KvConfig::set(KvConfig::Key::ArchivePath, shared.path());
        {
            printer started;
            QVERIFY(QThreadPool::globalInstance()->waitForDone(TimeBounds::CloseMs));
        }
        KvConfig::set(KvConfig::Key::ArchivePath, m_out.path());
        QVERIFY2(!QFileInfo::exists(own), qPrintable(own));
        // exists() follows a link and answers false for one whose target is gone, so isSymLink()
        // is asked as well: the link itself counts as still there.
        QCOMPARE(QFileInfo(path).isSymLink() || QFileInfo::exists(path), !removed);
        QVERIFY(!link || QFileInfo::exists(target));
        // The file at own is removed on each row, so 0 removals would mean that the messages were
        // not seen and that the thread check below proves nothing.
        QVERIFY(threads.removals > 0);
        QVERIFY(!threads.onWindowThread);
    }

    // In an archive folder shared with another account, a link at the name
    // a copy paints under (a name anybody can foresee): nothing is written
    // through it, whether it stands there before the copy is made, points
    // at nothing yet, or replaces the painting's file before the painting.
    // The archive tree's copy then takes another name; a copy to a path
    // asked for is not written.
    void noPaintingThroughALink_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("link");
        // Whether the copy ends up written. An archive may move on to another name; an export has
        // to use the path asked for, and a copy whose painting file was swapped has no second try.
        QTest::addColumn<bool>("written");
        QTest::newRow("archive, a link to a file elsewhere") << "archive"
                                                             << "to a file" << true;
        QTest::newRow("archive, a link to nothing yet") << "archive"
                                                        << "to nothing" << true;
        QTest::newRow("export, a link to a file elsewhere") << "export"
                                                            << "to a file" << false;
        QTest::newRow("export, a link to nothing yet") << "export"
                                                       << "to nothing" << false;
        QTest::newRow("export, the painting's file replaced by a link") << "export"
                                                                        << "replacing" << false;
        QTest::newRow("held archive, the painting's file replaced by a link") << "held archive"
                                                                              << "replacing" << false;
    }
    void noPaintingThroughALink()
    {
        QFETCH(QString, copy);
        QFETCH(QString, link);
        QFETCH(bool, written);
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        OrderPrintData data = sampleCase();
        data.userCloudId = 71;
        const QByteArray kept("the other account's own file\n");
        // The names a copy made now paints under: the export's, or the
        // archive's for each of the next seconds.
        QStringList names;
        if (copy == QLatin1String("export")) {
            names << shared.filePath(QStringLiteral("order.pdf"));
        } else {
            const QString person = ArchivePath::personFolder(data.laboratory, data.nomSociete1, data.prenom, data.nom);
            const QDateTime now = QDateTime::currentDateTime();
            // The copy picks its second when it is made, so links are laid for this second and the
            // 19 after it; the copy then meets one of them unless the preparation takes longer.
            for (int s = 0; s < 20; ++s)
                names << ArchivePath::filePath(
                    shared.path(), data.userCloudId, person, now.addSecs(s), data.nom, data.prenom);
        }
        QStringList targets;
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(QDir().mkpath(QFileInfo(names.at(i)).absolutePath()));
            targets << elsewhere.filePath(QStringLiteral("target-%1").arg(i));
            if (link == QLatin1String("to a file")) {
                QFile target(targets.last());
                QVERIFY(target.open(QIODevice::WriteOnly));
                target.write(kept);
            }
            // In the "to nothing" rows the target has not been made, which leaves a link that
            // dangles until something writes through it.
            if (link != QLatin1String("replacing"))
                QVERIFY(QFile::link(targets.last(), ArchiveCopy::paintingPath(names.at(i))));
        }
        KvConfig::set(KvConfig::Key::ArchivePath, shared.path());
        // Declared outside the block, because the copy has to outlive the printer it was made
        // from.
        std::shared_ptr<ArchiveCopy> made;
        {
            printer documents;
            made = copy == QLatin1String("export") ? std::make_shared<ArchiveCopy>(data, names.first(), true, false)
                                                   : std::make_shared<ArchiveCopy>(documents, data);
            QVERIFY(QThreadPool::globalInstance()->waitForDone(TimeBounds::CloseMs));
        }
        KvConfig::set(KvConfig::Key::ArchivePath, m_out.path());
        if (copy == QLatin1String("held archive"))
            made->holdForStep();
        if (link == QLatin1String("replacing")) {
            // Another account swaps the painting's file for a link, between
            // the copy's making and its painting.
            QString part;
            // The copy makes its painting file when it is constructed. The search finds which of
            // the seconds it took; with an export there is one name to try.
            for (const QString& name : qAsConst(names))
                if (QFileInfo::exists(ArchiveCopy::paintingPath(name)))
                    part = ArchiveCopy::paintingPath(name);
            QVERIFY(!part.isEmpty());
            QVERIFY(QFile::remove(part));
            QFile target(targets.first());
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(kept);
            target.close();
            QVERIFY(QFile::link(targets.first(), part));
        }
        QString result = made->paint();
        if (copy == QLatin1String("held archive")) {
            QVERIFY(made->beginStep());
            // A held copy is settled by endStep(); told that the step was done, it must still give
            // an empty path here because its file was replaced.
            result = made->endStep(true);
        }
        // Every target as it was: the files unchanged, nothing made where a
        // link pointed at nothing.
        for (const QString& target : qAsConst(targets)) {
            if (link == QLatin1String("to nothing")) {
                QVERIFY2(!QFileInfo::exists(target), qPrintable(target));
            } else if (link == QLatin1String("to a file") || target == targets.first()) {
                QFile read(target);
                QVERIFY(read.open(QIODevice::ReadOnly));
                QCOMPARE(read.readAll(), kept);
            }
        }
        // The links stand as they were put.
        for (const QString& name : qAsConst(names)) {
            const QFileInfo part(ArchiveCopy::paintingPath(name));
            if (link != QLatin1String("replacing"))
                QVERIFY2(part.isSymLink(), qPrintable(part.filePath()));
        }
        QCOMPARE(!result.isEmpty(), written);
        if (written) {
            QVERIFY(!QFileInfo(result).isSymLink());
            QCOMPARE(PdfReader::pages(result), 2);
            QVERIFY(!names.contains(result));
        }
        // Lets the copy go before the listing, so that what it removes at its end is already gone.
        made.reset();
        // Nothing of the copy's own is left under a painting's name.
        QDirIterator files(shared.path(), QDir::Files | QDir::System, QDirIterator::Subdirectories);
        // The iterator was given QDir::System as well, since QDir::Files alone leaves out links
        // that point at nothing.
        while (files.hasNext()) {
            const QFileInfo left(files.next());
            QVERIFY2(!left.fileName().endsWith(QLatin1String(ArchiveCopy::PaintingEnding)) || left.isSymLink(),
                qPrintable(left.filePath()));
        }
    }

    // A link at the name a copy is renamed to is replaced (a path asked for)
    // or left standing (the tree's copy then takes the next name), never
    // written through: what it points at stays as it was.
    void renameOntoALink_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<bool>("pointsAtAFile");
        QTest::newRow("export, a link to nothing at the path") << "export" << false;
        QTest::newRow("export, a link to a file at the path") << "export" << true;
        QTest::newRow("archive, a link to nothing put at its name meanwhile") << "archive" << false;
        QTest::newRow("archive, a link to a file put at its name meanwhile") << "archive" << true;
    }
    void renameOntoALink()
    {
        QFETCH(QString, copy);
        QFETCH(bool, pointsAtAFile);
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        const QByteArray kept("the other account's own file\n");
        if (pointsAtAFile) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kept);
        }
        OrderPrintData data = sampleCase();
        data.userCloudId = 72;
        // The name the link stands at: known beforehand for an export, filled in by the hook below
        // for an archive.
        QString linked;
        std::shared_ptr<ArchiveCopy> made;
        if (copy == QLatin1String("export")) {
            linked = shared.filePath(QStringLiteral("order.pdf"));
            QVERIFY(QFile::link(target, linked));
            made = std::make_shared<ArchiveCopy>(data, linked, true, false);
        } else {
            KvConfig::set(KvConfig::Key::ArchivePath, shared.path());
            {
                printer documents;
                made = std::make_shared<ArchiveCopy>(documents, data);
                QVERIFY(QThreadPool::globalInstance()->waitForDone(TimeBounds::CloseMs));
            }
            KvConfig::set(KvConfig::Key::ArchivePath, m_out.path());
            // Put there between the look at the name and the rename.
            ArchiveCopy::beforeRenameStandIn = [&linked, &target](const QString& name) {
                // Links the first name tried and leaves the next one free; without the isEmpty()
                // check the copy would find a link at each name it turned to.
                if (linked.isEmpty() && QFile::link(target, name))
                    linked = name;
            };
        }
        // The hook is static and refers to local variables, so it is cleared on each way out, a
        // failed check included.
        const auto noStandIn = qScopeGuard([] { ArchiveCopy::beforeRenameStandIn = nullptr; });
        const QString result = made->paint();
        made.reset();
        // Checks that a link was really put in the way; otherwise the checks below would say
        // nothing about one.
        QVERIFY(!linked.isEmpty());
        // What the link points at is as it was.
        if (pointsAtAFile) {
            QFile read(target);
            QVERIFY(read.open(QIODevice::ReadOnly));
            QCOMPARE(read.readAll(), kept);
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        QVERIFY(!result.isEmpty());
        QVERIFY(!QFileInfo(result).isSymLink());
        QVERIFY(PdfReader::pages(result) >= 1);
        if (copy == QLatin1String("export")) {
            QCOMPARE(result, linked);
        } else {
            QVERIFY(result != linked);
            QVERIFY(QFileInfo(linked).isSymLink());
        }
    }

    void exportCopy()
    {
        const QString path = m_out.filePath(QStringLiteral("order.pdf"));
        QVERIFY(m_printer->printArchiveForExport(m_printer->ownPrinter(), sampleCase(), path, false));
        QVERIFY(!PdfReader::text(path).contains(QStringLiteral("Patient :")));
        QCOMPARE(m_printer->ownPrinter()->outputFormat(), nativeFormat());
        // A target that cannot be written answers false.
        QVERIFY(!m_printer->printArchiveForExport(
            m_printer->ownPrinter(), sampleCase(), QStringLiteral("/proc/kv-no-such/order.pdf"), true));
        // The failed export must put the native format back too.
        QCOMPARE(m_printer->ownPrinter()->outputFormat(), nativeFormat());
    }

    void mailBytes()
    {
        // A temporary folder of its own shows what the copy leaves behind.
        QTemporaryDir temp;
        const QByteArray previousTemp = qgetenv("TMPDIR");
        // Qt takes its temporary folder from TMPDIR on Unix, so for this one call the temporary
        // files land in temp.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // Filled beforehand to show that the PDF replaces what the array held and is not added to
        // it.
        QByteArray pdf("previous");
        const bool written = m_printer->printArchiveForMail(m_printer->ownPrinter(), sampleCase(), &pdf, true, false);
        const QStringList left = QDir(temp.path()).entryList(QDir::Files);
        // Put back before the first check, since a failing one returns from the test.
        qputenv("TMPDIR", previousTemp);
        QVERIFY(written);
        QVERIFY(pdf.startsWith("%PDF-"));
        QCOMPARE(left, QStringList());
        QCOMPARE(m_printer->ownPrinter()->outputFormat(), nativeFormat());
    }

    void archiveRoot_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("kept");
        // OUT and FILE are replaced in the test by the path of m_out and by that of a plain file:
        // "OUT/none" becomes a folder in m_out that does not exist.
        QTest::newRow("writable folder") << "OUT" << true;
        QTest::newRow("with a trailing slash") << "OUT/" << true;
        QTest::newRow("missing folder") << "OUT/none" << false;
        QTest::newRow("a file") << "FILE" << false;
        QTest::newRow("empty") << "" << false;
    }

    void archiveRoot()
    {
        QFETCH(QString, setting);
        QFETCH(bool, kept);
        QFile file(m_out.filePath(QStringLiteral("plain")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        setting.replace(QStringLiteral("OUT"), m_out.path()).replace(QStringLiteral("FILE"), file.fileName());
        // A setting that is not a usable folder is answered with the default folder below
        // Documents, not with an empty path.
        const QString root = ArchivePath::root(setting);
        if (kept)
            QCOMPARE(root, setting);
        else
            QCOMPARE(root,
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                    + QStringLiteral("/KELVORANTE/Archives"));
    }

    void personFolder_data()
    {
        QTest::addColumn<bool>("laboratory");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("prenom");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("person");
        QTest::newRow("patient") << false << "C"
                                 << "Jeanne"
                                 << "Durand"
                                 << "Jeanne Durand";
        QTest::newRow("no patient") << false << "C"
                                    << ""
                                    << ""
                                    << "Patient inconnu";
        // The company's stored name alone: the same folder whatever the
        // cloud said of the sending user.
        QTest::newRow("laboratory") << true << "Cabinet Rivoli"
                                    << "J"
                                    << "D"
                                    << "Cabinet Rivoli";
        QTest::newRow("no sender") << true << ""
                                   << "J"
                                   << "D"
                                   << "Utilisateur inconnu";
        // A slash would open a further folder and a colon is not allowed in Windows file names;
        // both become underscores.
        QTest::newRow("slash and colon") << false << ""
                                         << "A/B"
                                         << "C:D"
                                         << "A_B C_D";
        QTest::newRow("company with a slash") << true << "Rivoli/Nord"
                                              << "J"
                                              << "D"
                                              << "Rivoli_Nord";
        // ".." would lead out of the archive folder, so it counts as no name and gives the
        // fallback; the row "dot" does the same for ".".
        QTest::newRow("climbing name") << true << ".."
                                       << "J"
                                       << "D"
                                       << "Utilisateur inconnu";
        QTest::newRow("dot") << false << ""
                             << "."
                             << ""
                             << "Patient inconnu";
        // The folder name comes back decomposed, an é as e and a combining accent, so it does not
        // equal the composed text although both look the same.
        QTest::newRow("accents decomposed")
            << false << ""
            << "Hélène"
            << "Noël" << QStringLiteral("Hélène Noël").normalized(QString::NormalizationForm_D);
    }

    void personFolder()
    {
        QFETCH(bool, laboratory);
        QFETCH(QString, company);
        QFETCH(QString, prenom);
        QFETCH(QString, nom);
        QFETCH(QString, person);
        QCOMPARE(ArchivePath::personFolder(laboratory, company, prenom, nom), person);
    }

    void archiveFileName()
    {
        // Minute 5 and second 9 show the padding to two digits. The file name puts nom before
        // prenom, with an underscore between them.
        const QDateTime at(QDate(2026, 12, 14), QTime(21, 5, 9));
        QCOMPARE(ArchivePath::filePath(
                     QStringLiteral("/r"), 5, QStringLiteral("P"), at, QStringLiteral("C:D"), QStringLiteral("Hélène")),
            QStringLiteral("/r/5/P/2026-12/2026-12-14 21-05-09 C_D_Hélène.pdf"));
        // Without names the underscore between them is left, so the file name still has its form.
        QCOMPARE(ArchivePath::filePath(QStringLiteral("/r"), 5, QStringLiteral("P"), at, QString(), QString()),
            QStringLiteral("/r/5/P/2026-12/2026-12-14 21-05-09 _.pdf"));
    }
};

// Printing needs fonts and painting, so this test runs with a full QApplication.
QTEST_MAIN(TestPrinter)
#include "tst_printer.moc"

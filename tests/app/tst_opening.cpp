// Opening stored cases from the real main window's list: the registry of at
// most four editors, a second click that closes, clicks ignored while the bar
// shows or a transfer runs, the marker of an opening that never ended, the
// version gate, the capture check reported to the cloud log, and the editor's
// own requests to close, disable, relabel or rebuild.
#include "analysis/contour.h"
#include "analysis/resultsnake.h"
#include "app/caselist.h"
#include "app/defaultcontour.h"
#include "core/progress.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"
#include "tests/support/logcapture.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QtEndian>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

// Drives the real main window as a user would: rows are put in the test database, login builds the
// case list, and mouse clicks on its buttons open or close editors. Each test calls start(), then
// addCase(), then logInNow(), because a click needs a button already in the list. Results are read
// from the window's registry openedFiches, from the marker file under dbPath/tmp, from the
// recorded message boxes and from the database. Editors are held in QPointer, which turns null on
// deletion, so the tests can tell an editor that is merely forgotten from one that is destroyed.
class TestOpening : public QObject
{
    Q_OBJECT
private:
    // Replaced at each login and closed in cleanup(), so registry and last opened case never carry
    // over between tests.
    std::unique_ptr<Orvel_Tane> window;
    QTemporaryDir guides;

    // Must run before any addCase(), since it sets up the company. With cloud true the cloud side
    // is set up too, which only the damaged capture test asks for.
    void start(bool cloud = false)
    {
        QVERIFY(setUpCompany(cloud));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
    }

    void logInNow()
    {
        window = logIn();
        QVERIFY(window);
    }

    // Acts as a toggle: it opens a case that is not registered and closes one that is. The button
    // is looked up on every call, so no pointer is kept across a rebuild of the list.
    void click(uint id)
    {
        FicheButton* b = buttonOf(*window, id);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QList<uint> openIds() const
    {
        // Sorted so that comparisons do not depend on the key order of the container.
        QList<uint> ids = window->openedFiches.keys();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // One file per case, named by its id alone: case 12 gives dbPath/tmp/12. It must match the
    // path the window itself uses, or the checks that the marker is gone would pass without
    // proving anything.
    QString markerPath(uint id) const { return window->dbPath + QStringLiteral("/tmp/") + QString::number(id); }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
    }

    void cleanup() { closeWindow(window); }

    void openThenSecondClickCloses()
    {
        start();
        const uint id = addCase({}, true);
        logInNow();
        // Created before the click, so that a box shown during the opening is recorded instead of
        // waiting for a user.
        DialogAnswers answers;
        click(id);
        QCOMPARE(openIds(), QList<uint> { id });
        QPointer<fiche> editor = window->openedFiches.value(id);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->ficheLoaded);
        QCOMPARE(editor->document().idFiche, id);
        QVERIFY(window->isEnabled());
        // A marker left after a successful opening would make the next one apply the default
        // contour, as markerGivesTheDefaultContour() shows.
        QVERIFY(!QFile::exists(markerPath(id)));
        QVERIFY(answers.boxes.isEmpty());

        // A registered editor gets its order document for a mail.
        QByteArray pdf;
        // The array is passed by pointer and read on the next line, so the receiver has to fill it
        // before the emission returns; a queued connection would leave it empty.
        emit editor->askPrintForMail(&pdf, editor.data(), true, false);
        QVERIFY2(pdf.startsWith("%PDF"), pdf.left(16).constData());

        click(id);
        QVERIFY(window->openedFiches.isEmpty());
        // Runs the pending deleteLater() calls by hand, as the test does not return to the event
        // loop here. Without it the editor would still exist at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        // The third click proves that closing left nothing behind that blocks a new opening.
        click(id);
        QCOMPARE(openIds(), QList<uint> { id });
    }

    void atMostFourEditors()
    {
        start();
        QList<uint> ids;
        for (int i = 0; i < 5; ++i)
            ids << addCase({ { "nom", QStringLiteral("P%1").arg(i) } }, true);
        logInNow();
        DialogAnswers answers;
        for (int i = 0; i < 4; ++i)
            click(ids[i]);
        // openIds() is sorted, so this also relies on the ids rising in the order the cases were
        // added.
        QCOMPARE(openIds(), ids.mid(0, 4));
        QCOMPARE(window->lastOpenedFiche, ids[3]);
        // The fifth closes the one opened last, not the oldest.
        click(ids[4]);
        // With cases 1 to 5, the registry goes from 1, 2, 3, 4 to 1, 2, 3, 5: case 4 was in
        // lastOpenedFiche and gives up its place.
        QCOMPARE(openIds(), (QList<uint> { ids[0], ids[1], ids[2], ids[4] }));
        QCOMPARE(window->lastOpenedFiche, ids[4]);
        QVERIFY(answers.boxes.isEmpty());
    }

    void ignoredWhileBusy()
    {
        start();
        const uint id = addCase({}, true);
        logInNow();
        DialogAnswers answers;
        emit window->progress()->loadingStart();
        QVERIFY(window->findChild<QProgressBar*>()->isVisible());
        // Calls the slot by name, without the mouse, so the refusal is tested in the slot itself
        // and not in a disabled button. invokeMethod() returns true when the slot was found and
        // called, even if it then ignores the request; the registry check that follows is what
        // proves the refusal.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "get_id_from_fichebutton", Q_ARG(uint, id)));
        QVERIFY(window->openedFiches.isEmpty());
        emit window->progress()->loadingStop();

        // Has to exist before the attempt, since it can only hold messages logged during its
        // lifetime.
        LogCapture log;
        QVERIFY(QMetaObject::invokeMethod(window.get(), "ficheLoadingStart", Q_ARG(uint, id)));
        QVERIFY(QMetaObject::invokeMethod(window.get(), "get_id_from_fichebutton", Q_ARG(uint, id)));
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(log.contains(QStringLiteral("Tentative d'ouverture d'une fiche en cours de transfert...")));
        // Ends the transfer for this id. The click below then opens the case, which shows that the
        // earlier refusal came from the transfer and not from the case.
        QVERIFY(QMetaObject::invokeMethod(
            window.get(), "ficheLoadingFinished", Q_ARG(uint, id), Q_ARG(uint, 0u), Q_ARG(int, 0)));
        click(id);
        QCOMPARE(openIds(), QList<uint> { id });
    }

    void markerGivesTheDefaultContour()
    {
        start();
        const uint id = addCase({}, true);
        logInNow();
        QVERIFY(QDir().mkpath(window->dbPath + QStringLiteral("/tmp")));
        {
            // Imitates an opening that was interrupted. The inner block closes the file before the
            // click, so its content is written and no handle is still open when the window removes
            // it.
            QFile marker(markerPath(id));
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.write("0");
        }
        DialogAnswers answers;
        click(id);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        QCOMPARE(answers.boxes.first().text,
            QStringLiteral("Un contour par defaut a été appliqué. Veuillez utiliser l'outil Retouche contours."));
        // The contour is read back from the database, so it must have been stored and not just
        // shown in the editor.
        QCOMPARE(value(QStringLiteral("SELECT typeContour FROM fiche WHERE idFiche = %1").arg(id)).toByteArray(),
            defaultContour());
        QVERIFY(!QFile::exists(markerPath(id)));
        QCOMPARE(openIds(), QList<uint> { id });
        // Once is enough.
        click(id);
        // The first click closes the editor and this one reopens it. The box count stays at 1
        // because the marker was removed by the first opening.
        click(id);
        QCOMPARE(answers.boxes.size(), 1);
    }

    void defaultContourForm()
    {
        const QByteArray form = defaultContour();
        // Four 16-bit header words make 8 bytes, and 765 points of two 16-bit coordinates make
        // 3060, hence 3068. The size is fixed, whatever number of points is in use.
        QCOMPARE(form.size(), 3068);
        const auto word = [&form](int offset) {
            // The words are big-endian; the offset is in bytes, so successive words are 2 apart.
            return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(form.constData()) + offset);
        };
        QCOMPARE(word(0), quint16(11));
        QCOMPARE(word(2), quint16(49));
        QCOMPARE(word(4), quint16(138));
        QCOMPARE(word(6), quint16(641));
        resultSnake snake;
        QVERIFY(contour::unserializeResultSnake(&snake, form));
        // The same number as the header word at offset 6. Points 0 to 640 are in use, and the last
        // repeats the first, which closes the outline.
        QCOMPARE(int(snake.count), 641);
        QCOMPARE(int(snake.points[0].x), 203);
        QCOMPARE(int(snake.points[0].y), 93);
        QCOMPARE(int(snake.points[640].x), 203);
        QCOMPARE(int(snake.points[640].y), 93);
        // Starting values lie outside the expected bounds on the opposite side, so the first point
        // replaces them all.
        int minX = 400, maxX = 0, minY = 400, maxY = 0;
        // Goes through all 765 slots, beyond the 641 in use. The unused tail must therefore lie
        // within the bounds below as well: a slot left at zero would bring minX to 0 and fail. The
        // neighbour check stops at 640, as the tail need not continue the chain.
        for (int k = 0; k < 765; ++k) {
            minX = qMin(minX, int(snake.points[k].x));
            maxX = qMax(maxX, int(snake.points[k].x));
            minY = qMin(minY, int(snake.points[k].y));
            maxY = qMax(maxY, int(snake.points[k].y));
            if (k > 0 && k < 641) {
                // A chain of neighbouring pixels, closed.
                QVERIFY(qAbs(int(snake.points[k].x) - int(snake.points[k - 1].x)) <= 1);
                QVERIFY(qAbs(int(snake.points[k].y) - int(snake.points[k - 1].y)) <= 1);
            }
        }
        QVERIFY(minX >= 117 && maxX <= 282 && minY >= 93 && maxY <= 317);
    }

    void versionGate_data()
    {
        QTest::addColumn<double>("version");
        QTest::addColumn<bool>("opens");
        QTest::newRow("2.0 refused") << 2.0 << false;
        // Just below the limit: 1.999 is greater than the software's 1 shown in the refusal text,
        // yet it opens. Only reaching 2 is refused.
        QTest::newRow("1.999 opens") << 1.999 << true;
        QTest::newRow("1.0 opens") << 1.0 << true;
    }

    void versionGate()
    {
        QFETCH(double, version);
        QFETCH(bool, opens);
        start();
        const uint id = addCase({ { "version", version } }, true);
        logInNow();
        DialogAnswers answers;
        click(id);
        QCOMPARE(window->openedFiches.contains(id), opens);
        QCOMPARE(answers.boxes.size(), opens ? 0 : 1);
        if (!opens) {
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Versions incompatibles"));
            QVERIFY(
                answers.boxes.first().text.contains(QStringLiteral("supérieure (2) à celle de votre logiciel (1)")));
        }
        // Holds for both outcomes. A refusal that left its marker would be taken for an unfinished
        // opening next time.
        QVERIFY(!QFile::exists(markerPath(id)));
        QVERIFY(window->isEnabled());
    }

    void damagedSpectralBlockIsReported()
    {
        start(true);
        QByteArray damaged = capture().carte_dent;
        // Cut before compression, so the stored block still decompresses without error and only
        // its length is wrong. Truncating the compressed bytes would test a different failure.
        damaged.truncate(damaged.size() / 2);
        const uint id = addCase({ { "carte_dent", qCompress(damaged) }, { "idCloudFiche", 4242u } }, true);
        logInNow();
        DialogAnswers answers;
        click(id);
        // The damage is reported but does not prevent the opening.
        QVERIFY(window->openedFiches.contains(id));
        // Reported from the network pool.
        QTRY_COMPARE_WITH_TIMEOUT(
            value(QStringLiteral("SELECT COUNT(*) FROM log WHERE type = 'dataCorruption'"), true).toInt(), 1, 10000);
        const QByteArray data = value(QStringLiteral("SELECT data FROM log"), true).toByteArray();
        QCOMPARE(data, QByteArray("loginSociete:") + Login.toUtf8() + QByteArray("\nidCloudfiche:4242"));
        QCOMPARE(value(QStringLiteral("SELECT description FROM log"), true).toString(),
            QStringLiteral("Lambda data truncated. Checked on fiche open."));
    }

    void receivedOrder_data()
    {
        QTest::addColumn<int>("send");
        QTest::addColumn<uint>("own");
        QTest::addColumn<uint>("societe2");
        QTest::addColumn<uint>("user2");
        QTest::addColumn<uint>("cloudFiche");
        QTest::addColumn<bool>("received");
        // The reference row, which meets every condition; the rows expected to be false each break
        // one of them.
        QTest::newRow("received, untaken") << 1 << 500u << 500u << 0u << 7u << true;
        QTest::newRow("not yet fetched") << 0 << 500u << 500u << 0u << 7u << true;
        QTest::newRow("locked copy") << 2 << 500u << 500u << 0u << 7u << false;
        // Both company ids are 0 and so equal, yet the result is false: a match counts only for a
        // company that has a cloud id.
        QTest::newRow("company without cloud") << 1 << 0u << 0u << 0u << 7u << false;
        QTest::newRow("addressed elsewhere") << 1 << 500u << 600u << 0u << 7u << false;
        QTest::newRow("taken by a user") << 1 << 500u << 500u << 900u << 7u << false;
        QTest::newRow("never on the cloud") << 1 << 500u << 500u << 0u << 0u << false;
    }

    void receivedOrder()
    {
        QFETCH(int, send);
        QFETCH(uint, own);
        QFETCH(uint, societe2);
        QFETCH(uint, user2);
        QFETCH(uint, cloudFiche);
        QFETCH(bool, received);
        QCOMPARE(CaseList::isReceivedOrder(send, own, societe2, user2, cloudFiche), received);
    }

    // A received order goes to the order box; closed without a choice, it opens nothing.
    void receivedOrderIsNotOpened()
    {
        start();
        const uint id = addCase({ { "avancement", 1 }, { "send", 1 }, { "idCloudSociete", 600u },
                                    { "idCloudSociete2", 500u }, { "idCloudFiche", 77u } },
            true);
        logInNow();
        DialogAnswers answers;
        click(id);
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(!QFile::exists(markerPath(id)));
        QVERIFY(window->isEnabled());
    }

    void editorRequests()
    {
        start();
        const uint a = addCase({ { "nom", "Alpha" } }, true);
        const uint b = addCase({ { "nom", "Beta" } }, true);
        logInNow();
        DialogAnswers answers;
        click(a);
        click(b);
        QPointer<fiche> editorA = window->openedFiches.value(a);
        QPointer<fiche> editorB = window->openedFiches.value(b);

        // An editor not completely loaded is left alone.
        editorA->ficheLoaded = false;
        emit editorA->ficheClose(a);
        emit editorA->disableFiche(a);
        emit editorA->ficheCloseUpdate(a);
        QVERIFY(window->openedFiches.contains(a));
        QVERIFY(editorA->findChild<QWidget*>(QStringLiteral("mainwidget"))->isEnabled());
        editorA->ficheLoaded = true;

        emit editorA->disableFiche(a);
        QVERIFY(!editorA->findChild<QWidget*>(QStringLiteral("mainwidget"))->isEnabled());
        QVERIFY(window->openedFiches.contains(a));

        // The body text of the button follows the editor.
        editorB->document().nom = QStringLiteral("Gamma");
        editorB->document().nom_societe2 = QStringLiteral("Labo Sud");
        emit editorB->ficheStringChanged(QString::number(b));
        QStringList texts;
        for (QLabel* label : buttonOf(*window, b)->findChildren<QLabel*>())
            texts << label->text();
        // The labels are joined with a bar, which the expected text does not contain, so both
        // lines must come from a single label.
        QVERIFY2(texts.join('|').contains(QStringLiteral("Patient : Gamma Léa\nAvec : Labo Sud")),
            qPrintable(texts.join('|')));

        // Both close the same way: forgotten at once, deleted once control is
        // back in the event loop.
        emit editorA->ficheCloseUpdate(a);
        QVERIFY(!window->openedFiches.contains(a));
        // A non-null pointer to a hidden widget shows that the deletion was deferred. The signal's
        // sender must outlive its own emission.
        QVERIFY(editorA && editorA->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editorA);
        emit editorB->ficheClose(b);
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(editorB); // deleted once control is back in the event loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editorB);
    }

    // The editor that asks for the rebuild is deleted only after its emission.
    void rebuildFromAnEditorsOwnSignal()
    {
        start();
        const uint id = addCase({}, true);
        logInNow();
        DialogAnswers answers;
        click(id);
        QPointer<fiche> editor = window->openedFiches.value(id);
        emit editor->build_fiche_list(QString());
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(editor);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        // The rebuild replaced the list rather than adding to it: one case still gives one button.
        QCOMPARE(ficheButtons(*window).size(), 1);

        // A reload asked by the editor itself (queued) opens the case anew,
        // once the editor has gone.
        click(id);
        editor = window->openedFiches.value(id);
        emit editor->reloadCurrentFiche(id);
        // Still alive straight after the emission. The QTRY checks below run the event loop, which
        // lets the deletion and then the queued reopening take place.
        QVERIFY(editor);
        QTRY_VERIFY(!editor);
        QTRY_VERIFY(window->openedFiches.contains(id));
    }

    void logoutClosesTheEditors()
    {
        start();
        const uint id = addCase({}, true);
        logInNow();
        DialogAnswers answers;
        click(id);
        QPointer<fiche> editor = window->openedFiches.value(id);
        // Calls the quit button's slot directly. Logging out must empty the registry at once,
        // while the editor itself goes with the deferred deletions.
        window->on_but_principal_quit_released();
        QVERIFY(window->openedFiches.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
    }
};

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"

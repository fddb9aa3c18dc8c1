// The per-case slots of the real main window's case list: transfers that blur
// and disable a button until they end, the state colour frozen meanwhile, the
// icon a finished transfer leaves, the body text, removal; and the transfer
// signals of the database object arriving from pool threads.
#include "app/caselist.h"
#include "core/constants.h"
#include "store/sql_tools.h"
#include "tests/app/casesfixture.h"

#include <QCheckBox>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// Gives the text of the first child label that starts with "Patient", or a null string when the
// button has no such label. changeText() uses it to read a button's body without knowing the
// label's object name.
QString bodyText(FicheButton* button)
{
    for (QLabel* label : button->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Patient")))
            return label->text();
    return QString();
}

// Calls a slot by its name with a direct connection, so the slot has already run when this returns
// and the caller can check its effect on the next line. It returns false when no slot has that
// name with exactly those argument types, which is why the callers wrap it in QVERIFY and write
// 0u, not 0, for a uint.
bool invoke(Orvel_Tane& w, const char* slot, QGenericArgument a = QGenericArgument(),
    QGenericArgument b = QGenericArgument(), QGenericArgument c = QGenericArgument())
{
    return QMetaObject::invokeMethod(&w, slot, Qt::DirectConnection, a, b, c);
}
} // namespace

// Drives the transfer slots on a logged-in window holding two cases. Most tests act on the first
// case and use the second to show that a slot touches only the button it was given.
class TestTransfers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Orvel_Tane> window;
    uint idA = 0;
    uint idB = 0;

    // Puts both cases in the database before logging in: the two buttons expected at the end come
    // from the list built at login, with no rebuild asked for.
    void start(uint& a, uint& b)
    {
        a = addCase({ { "nom", "Alpha" } });
        b = addCase({ { "nom", "Beta" } });
        QVERIFY(a && b);
        window = logIn();
        QVERIFY(window);
        QCOMPARE(ficheButtons(*window).size(), 2);
    }

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }
    void init() { QVERIFY(setUpCompany(false)); }
    // The window goes after each test and each data row, before init() sets the company up again
    // for the next one.
    void cleanup() { window.reset(); }

    void twoStartsThenOneFinish()
    {
        start(idA, idB);
        FicheButton* a = buttonOf(*window, idA);
        QVERIFY(invoke(*window, "ficheLoadingStart", Q_ARG(uint, idA)));
        // The same case is started twice on purpose. The running list keeps one entry per start,
        // so it holds idA two times here.
        QVERIFY(invoke(*window, "ficheLoadingStart", Q_ARG(uint, idA)));
        QCOMPARE(window->transfersRunning(), (QList<uint> { idA, idA }));
        QVERIFY(!a->isEnabled());
        QVERIFY(qobject_cast<QGraphicsBlurEffect*>(a->graphicsEffect()));
        QCOMPARE(statusImage(a), iconImage(CaseList::IconUpload));
        // The other case is left alone.
        QVERIFY(buttonOf(*window, idB)->isEnabled());
        QVERIFY(!buttonOf(*window, idB)->graphicsEffect());

        // One finish drops both entries of the case, not just one. If it removed a single entry,
        // the list would still hold idA and the case would count as in transfer.
        QVERIFY(invoke(*window, "ficheLoadingFinished", Q_ARG(uint, idA), Q_ARG(uint, 0u), Q_ARG(int, 1)));
        QVERIFY(window->transfersRunning().isEmpty());
        QVERIFY(a->isEnabled());
        // A widget carries one graphics effect at a time, so finding an opacity effect here also
        // proves that the blur is gone. At 1.0 the button is drawn fully opaque.
        auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(a->graphicsEffect());
        QVERIFY(opacity);
        QCOMPARE(opacity->opacity(), 1.0);
        QCOMPARE(statusImage(a), iconImage(CaseList::IconCloud1));
        QVERIFY(a->styleSheet().contains(QStringLiteral("color: rgb(1,130,180);")));

        // A transfer of a case without a button is kept, and its end is harmless.
        QVERIFY(invoke(*window, "ficheLoadingStart", Q_ARG(uint, 999u)));
        // The id is recorded even though no button carries it, so the running list depends on the
        // transfers and not on what the case list shows.
        QCOMPARE(window->transfersRunning(), QList<uint> { 999u });
        QVERIFY(invoke(*window, "ficheLoadingFinished", Q_ARG(uint, 999u), Q_ARG(uint, 0u), Q_ARG(int, 2)));
        QVERIFY(window->transfersRunning().isEmpty());
    }

    void setAvancement_data()
    {
        QTest::addColumn<bool>("inTransfer");
        QTest::addColumn<bool>("shunt");
        QTest::addColumn<int>("avancement");
        QTest::addColumn<QString>("colour");
        // Black is the colour a button has before any state is applied, so the rows that expect
        // black are those where the call must change nothing.
        QTest::newRow("1 applies") << false << false << 1 << "rgb(1,130,180)";
        QTest::newRow("2 applies") << false << false << 2 << "rgb(17,150,12)";
        QTest::newRow("3 ignored") << false << false << 3 << "black";
        QTest::newRow("4 ignored") << false << false << 4 << "black";
        QTest::newRow("during a transfer ignored") << true << false << 2 << "black";
        QTest::newRow("shunt 3 applies") << false << true << 3 << "";
        // An empty colour makes the check look for "color: ;" in the style sheet: state 3 does
        // replace the black, but with no colour value.
        QTest::newRow("shunt 4 applies") << false << true << 4 << "rgb(17,150,12)";
        QTest::newRow("shunt during a transfer applies") << true << true << 2 << "rgb(17,150,12)";
    }

    void setAvancement()
    {
        QFETCH(bool, inTransfer);
        QFETCH(bool, shunt);
        QFETCH(int, avancement);
        QFETCH(QString, colour);
        start(idA, idB);
        // The transfer is left running while the state is set. The plain slot must then leave the
        // colour alone, while the shunt one applies it all the same.
        if (inTransfer)
            QVERIFY(invoke(*window, "ficheLoadingStart", Q_ARG(uint, idA)));
        QVERIFY(invoke(*window, shunt ? "FicheUIsetAvancementShunt" : "FicheUIsetAvancement", Q_ARG(uint, idA),
            Q_ARG(int, avancement)));
        const QString sheet = buttonOf(*window, idA)->styleSheet();
        QVERIFY2(sheet.contains(QStringLiteral("color: %1;").arg(colour)), qPrintable(sheet));
        QVERIFY(buttonOf(*window, idB)->styleSheet().contains(QStringLiteral("color: black;")));
    }

    void finishedTransferIcon_data()
    {
        QTest::addColumn<int>("avancement");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << 0 << CaseList::IconNull;
        QTest::newRow("1") << 1 << CaseList::IconCloud1;
        QTest::newRow("2") << 2 << CaseList::IconCloud3;
        QTest::newRow("3 finished: no upload icon left") << 3 << CaseList::IconNull;
        QTest::newRow("4") << 4 << CaseList::IconNull;
        // A state without an icon of its own leaves the icon set by the start of the transfer,
        // hence the upload icon is expected here.
        QTest::newRow("unknown state keeps the icon") << 9 << CaseList::IconUpload;
    }

    void finishedTransferIcon()
    {
        QFETCH(int, avancement);
        QFETCH(QString, icon);
        start(idA, idB);
        QVERIFY(invoke(*window, "ficheLoadingStart", Q_ARG(uint, idA)));
        QVERIFY(invoke(*window, "ficheLoadingFinished", Q_ARG(uint, idA), Q_ARG(uint, 7u), Q_ARG(int, avancement)));
        FicheButton* a = buttonOf(*window, idA);
        QCOMPARE(statusImage(a), iconImage(icon));
        QVERIFY(a->isEnabled());
        // Only the absence of a blur is asked for, whatever the state: the button may carry
        // another effect or none.
        QVERIFY(!qobject_cast<QGraphicsBlurEffect*>(a->graphicsEffect()));
    }

    void changeText_data()
    {
        QTest::addColumn<QString>("collaborateur");
        QTest::addColumn<QString>("expected");
        const QDateTime date(QDate(2021, 3, 31), QTime(14, 5));
        // The expected date is built with the program's own DateFormat, so a change of that
        // constant does not break the rows, while a change of the " - hh:mm" part does.
        const QString dateText = date.toString(DateFormat + QStringLiteral(" - hh:mm"));
        // Without a collaborator the first name goes on a second, indented line. With one, both
        // names share the first line and "Avec" takes the second, so the text has three lines
        // either way.
        QTest::newRow("without collaborator")
            << QString() << QStringLiteral("Patient : Martin\n         Zoé\nCréée le : ") + dateText;
        QTest::newRow("with collaborator") << QStringLiteral(
            "Labo Sud") << QStringLiteral("Patient : Martin Zoé\nAvec : Labo Sud\nCréée le : ") + dateText;
    }

    void changeText()
    {
        QFETCH(QString, collaborateur);
        QFETCH(QString, expected);
        start(idA, idB);
        const QString before = bodyText(buttonOf(*window, idB));
        // Five arguments are needed and invoke() passes three at most, hence the direct call. The
        // date must stay the one used in changeText_data(), as the expected text is made from it.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "FicheChangeText", Qt::DirectConnection, Q_ARG(uint, idA),
            Q_ARG(QString, QStringLiteral("Martin")), Q_ARG(QString, QStringLiteral("Zoé")),
            Q_ARG(QString, collaborateur), Q_ARG(QDateTime, QDateTime(QDate(2021, 3, 31), QTime(14, 5)))));
        QCOMPARE(bodyText(buttonOf(*window, idA)), expected);
        QCOMPARE(bodyText(buttonOf(*window, idB)), before);
    }

    void deleteAndIcon()
    {
        start(idA, idB);
        // The guarded pointer turns null when the button is really destroyed, which the end of the
        // test relies on.
        QPointer<FicheButton> a = buttonOf(*window, idA);
        a->setCompareChecked(true);
        // Taken before the removal, as the place the other button has to move to.
        const QPoint firstSlot = a->pos();
        QVERIFY(invoke(*window, "FicheUIsetIcon", Q_ARG(uint, idB), Q_ARG(QIcon, QIcon(CaseList::IconCloud2))));
        QCOMPARE(statusImage(buttonOf(*window, idB)), iconImage(CaseList::IconCloud2));
        QVERIFY(invoke(*window, "FicheUIdelete", Q_ARG(uint, idA)));
        QCOMPARE(ficheButtons(*window).size(), 1);
        QCOMPARE(ficheButtons(*window).first()->id(), idB);
        // The one left takes the first place: no hole in the list.
        QTRY_COMPARE(buttonOf(*window, idB)->pos(), firstSlot);
        // The removed button leaves the comparison selection with it.
        QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("qpbCompareFiles"))->isEnabled());
        // A deletion asked for with deleteLater() waits for an event. Sending the pending ones now
        // makes the check on the next line independent of whether the event loop has run since the
        // removal.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!a);
        QVERIFY(invoke(*window, "FicheUIdelete", Q_ARG(uint, 12345u)));
        QCOMPARE(ficheButtons(*window).size(), 1);
    }

    // The store emits both signals on pool threads; they arrive queued.
    void signalsFromThePool()
    {
        start(idA, idB);
        SQL_tools* sql = window->sqlTools();
        // A local copy of the id lets the lambdas run on a pool thread without capturing the test
        // object.
        const uint id = idA;
        // Waiting for the pool task guarantees that the signal was emitted, yet no event loop has
        // run on this thread. The button is therefore still enabled on the next line, and changes
        // only once QTRY_VERIFY processes events.
        QtConcurrent::run([sql, id] { emit sql->ficheloadingStart(id); }).waitForFinished();
        QVERIFY(buttonOf(*window, idA)->isEnabled()); // not yet: queued
        QTRY_VERIFY(!buttonOf(*window, idA)->isEnabled());
        QCOMPARE(window->transfersRunning(), QList<uint> { idA });
        QtConcurrent::run([sql, id] { emit sql->ficheloadingStop(id, 0, 2); }).waitForFinished();
        QTRY_VERIFY(buttonOf(*window, idA)->isEnabled());
        QVERIFY(window->transfersRunning().isEmpty());
        QCOMPARE(statusImage(buttonOf(*window, idA)), iconImage(CaseList::IconCloud3));
        QVERIFY(buttonOf(*window, idA)->styleSheet().contains(QStringLiteral("color: rgb(17,150,12);")));
    }

    // A rebuild gives a case still in transfer its transfer look; its end then applies.
    void rebuildDuringATransfer()
    {
        start(idA, idB);
        QVERIFY(invoke(*window, "ficheLoadingStart", Q_ARG(uint, idA)));
        window->build_fiche_list(QString());
        // The button is looked up after the rebuild, so the checks bear on the one now in the list
        // and not on a pointer taken before.
        FicheButton* a = buttonOf(*window, idA);
        QVERIFY(qobject_cast<QGraphicsBlurEffect*>(a->graphicsEffect()));
        QVERIFY(invoke(*window, "ficheLoadingFinished", Q_ARG(uint, idA), Q_ARG(uint, 0u), Q_ARG(int, 0)));
        QVERIFY(a->isEnabled());
        QVERIFY(!qobject_cast<QGraphicsBlurEffect*>(a->graphicsEffect()));
    }
};

QTEST_MAIN(TestTransfers)
#include "tst_transfers.moc"

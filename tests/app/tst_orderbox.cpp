// The box "Nouvelle commande" of a laboratory's first opening of a received
// order, in the real main window against the test cloud: its text from the
// case and the company's preferences; accepting (the case becomes the user's,
// or is exported at once by the automatic case manager); viewing, leaving or
// closing, which change nothing; rejecting with a reason cut to 150
// characters, which a refusing cloud turns into a notice that keeps the case.

#include "app/caselist.h"
#include "app/orderrejectdialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "order/commanderecord.h"
#include "store/ficherecord.h"
#include "tests/app/labfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/shownastyped.h"
#include "tests/support/testhttpserver.h"
#include "widgets/textedit.h"

#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;
using namespace LabFixture;

namespace
{
// Another user of the company took the order first: told as such, whether
// it was accepted or rejected here.
const QString TakenByAnother = QStringLiteral(
    "Nouvelle commande: Cette commande a déjà été acceptée par un autre utilisateur de votre société.");
} // namespace

// Counts the mouse presses that reach the object it watches.
class PressCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};

class tst_OrderBox : public QObject
{
    Q_OBJECT
private:
    LabServers servers;
    std::unique_ptr<Orvel_Tane> window;
    uint lab = 0;

    // A received order that nobody took, 1 day old: eight production teeth,
    // order number "BC-9", a removable prosthesis of requirement 2.
    uint addOrder()
    {
        Exchanged c;
        c.idCloud = 5;
        c.days = 1;
        c.local = {
            { "listeDents", FicheRecord::encodeListeDents({ 11, 12, 13, 14, 15, 16, 17, 18 }) },
            { "VARCHAR1", QStringLiteral("numBonCommande:BC-9") },
            { "exigence", 2 },
            { "typeCommande",
                CommandeRecord::compose(CommandeRecord::RemovableComplete, { QStringLiteral("x") }).toBytes() },
            { "dateDeliver", QStringLiteral("2031-04-02 12:00:00") },
        };
        return addExchanged(lab, c);
    }

    // The order, the user logged in, then (when takenBy is not 0) the order
    // taken on the cloud by another user of the laboratory meanwhile.
    uint logInWithOrder(uint takenBy = 0)
    {
        const uint id = addOrder();
        window = logIn();
        if (!id || !window
            || (takenBy && !TestDbServer::execCloud(QStringLiteral("UPDATE fiche SET idCloudUser2 = %1").arg(takenBy))))
            return 0;
        return id;
    }

    void open(uint id)
    {
        FicheButton* b = buttonOf(*window, id);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QString markerPath(uint id) const { return window->dbPath + QStringLiteral("/tmp/") + QString::number(id); }

    static int visibleEditors()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<fiche*>(w) && w->isVisible() ? 1 : 0;
        return n;
    }

    // Nothing changed: the order is still the company's, untaken, listed,
    // not open, its marker gone, the window enabled.
    void verifyUnchanged(uint id, uint cloudUser2 = 0)
    {
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), 1);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), 5).toUInt(), cloudUser2);
        QVERIFY(localExists(id));
        QCOMPARE(localValue(QStringLiteral("idCloudUser2"), id).toUInt(), 0u);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(buttonOf(*window, id));
        QVERIFY(window->openedFiches.isEmpty());
        QCOMPARE(visibleEditors(), 0);
        QVERIFY(!QFile::exists(markerPath(id)));
        QVERIFY(window->isEnabled());
    }

private slots:
    void initTestCase() { QVERIFY(servers.start()); }
    void init()
    {
        QVERIFY(servers.reset(&lab));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("INSERT INTO utilisateur (idUtilisateurCloud, nom, prenom, idSocieteCloud) VALUES (%1, "
                           "'Martin', 'Paul', %2)")
                .arg(SenderUser)
                .arg(Sender)));
    }
    void cleanup() { closeWindow(window); }

    // What the box says, with and without "prefCommandKV".
    void boxText_data()
    {
        QTest::addColumn<QString>("preferences");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Une commande vous a été adressée:\n\n\tSociété : Cabinet Lenoir\n\t"
                                            "Praticien : Martin Paul");
        const QString number = QStringLiteral("\n\tBon de commande N° BC-9");
        const QString details = QStringLiteral("\n\tDate de livraison : ") + QDate(2031, 4, 2).toString(Qt::TextDate)
            + QStringLiteral("\n\tType de prothèse : Prothèse adjointe\n\tNuméro(s) dent(s) : 11; 12; 13; 14; 15; "
                             "16; +2...\n\tStratification demandée : forte");
        QTest::newRow("details asked") << "prefCommandKV:needed" << head + details + number;
        QTest::newRow("details not asked") << "prefCommandKV:useless" << head + number;
        QTest::newRow("no preferences") << "" << head + number;
        QTest::newRow("US chart") << "prefCommandKV:needed;prefTeethNumberChart:US"
                                  << head + QString(details).replace("11; 12; 13; 14; 15; 16", "8; 7; 6; 5; 4; 3")
                + number;
    }
    void boxText()
    {
        QFETCH(QString, preferences);
        QFETCH(QString, text);
        QVERIFY(setPreferences(lab, preferences));
        const uint id = logInWithOrder();
        QVERIFY(id);
        DialogAnswers answers;
        open(id);
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Nouvelle commande"));
        QCOMPARE(answers.boxes.first().text, text);
        QStringList buttons = answers.boxes.first().buttons;
        buttons.sort();
        QCOMPARE(buttons,
            (QStringList { "Accepter la commande", "Ne rien faire", "Rejeter la commande", "Visualiser la commande" }));
    }

    // The sending company's and the practitioner's names come from another
    // company: with markup, the box shows them as typed.
    void peerNamesShownAsTyped_data() { markupNameRows(); }
    void peerNamesShownAsTyped()
    {
        QFETCH(QString, name);
        const uint id = logInWithOrder();
        QVERIFY(id);
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE fiche SET nom_societe1 = %1 WHERE idFiche = %2").arg(quoted(name)).arg(id)));
        QVERIFY(TestDbServer::execCloud(
            QStringLiteral("UPDATE utilisateur SET nom = %1, prenom = %1 WHERE idUtilisateurCloud = %2")
                .arg(quoted(name))
                .arg(SenderUser)));
        DialogAnswers answers;
        open(id);
        QCOMPARE(answers.boxes.size(), 1);
        const DialogAnswers::Box& box = answers.boxes.first();
        QVERIFY2(box.text.contains(QStringLiteral("Société : ") + name + QLatin1Char('\n')), qPrintable(box.text));
        QVERIFY2(
            box.text.contains(QStringLiteral("Praticien : ") + name + QLatin1Char(' ') + name), qPrintable(box.text));
        QVERIFY(shownAsTyped(box.textFormat, box.text));
    }

    // "Accepter la commande": the order becomes the user's (state 1 still),
    // its editor registered, shown and editable.
    void acceptOpensTheCase()
    {
        const uint id = logInWithOrder();
        QVERIFY(id);
        DialogAnswers answers;
        answers.queueBox(QStringLiteral("Accepter la commande"));
        open(id);

        QCOMPARE(window->openedFiches.keys(), QList<uint> { id });
        fiche* editor = window->openedFiches.value(id);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->ficheLoaded);
        QVERIFY(!editor->readOnly);
        QCOMPARE(editor->windowModality(), Qt::NonModal);
        QCOMPARE(editor->document().idCloudUser2, UserCloud);
        QCOMPARE(window->lastOpenedFiche, id);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), 5).toUInt(), UserCloud);
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), 1);
        QCOMPARE(localValue(QStringLiteral("idCloudUser2"), id).toUInt(), UserCloud);
        QCOMPARE(localValue(QStringLiteral("avancement"), id).toInt(), 1);
        FicheButton* button = buttonOf(*window, id);
        QVERIFY(button);
        QCOMPARE(statusImage(button), iconImage(CaseList::IconCloud3));
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("refreshFiches"))->isEnabled());
        QVERIFY(window->isEnabled());
        QVERIFY(!QFile::exists(markerPath(id)));
        QCOMPARE(boxLines(answers).size(), 1);
    }

    // The answers that leave the order as it was: the box shows again at the
    // next opening.
    void answersThatChangeNothing_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<uint>("takenBy"); // another user took it on the cloud meanwhile
        QTest::addColumn<QStringList>("boxes"); // after the order box
        QTest::newRow("closed") << QStringList() << 0u << QStringList();
        QTest::newRow("Ne rien faire") << QStringList { "Ne rien faire" } << 0u << QStringList();
        QTest::newRow("viewed twice, then Ne rien faire")
            << QStringList { "Visualiser la commande", "Visualiser la commande", "Ne rien faire" } << 0u
            << QStringList();
        QTest::newRow("acceptance refused")
            << QStringList { "Accepter la commande" } << 555u << QStringList { TakenByAnother };
    }
    void answersThatChangeNothing()
    {
        QFETCH(QStringList, answers);
        QFETCH(uint, takenBy);
        QFETCH(QStringList, boxes);
        const uint id = logInWithOrder(takenBy);
        QVERIFY(id);
        DialogAnswers dialogs;
        for (const QString& a : answers)
            dialogs.queueBox(a);
        open(id);
        const QStringList shown = boxLines(dialogs);
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.first().startsWith(QStringLiteral("Nouvelle commande: Une commande vous a été adressée")));
        // One order box per answer (a view hands the box its next answer).
        QCOMPARE(shown.mid(qMax(1, answers.size())), boxes);
        verifyUnchanged(id, takenBy);

        // Asked again at the next opening.
        open(id);
        QVERIFY(boxLines(dialogs).last().startsWith(QStringLiteral("Nouvelle commande: ")));
        verifyUnchanged(id, takenBy);
    }

    // The real box: "Visualiser la commande" shows the case read-only above
    // it and leaves it open, as often as asked; "Ne rien faire" then
    // discards the editor.
    void viewKeepsTheBoxOpen()
    {
        const uint id = logInWithOrder();
        QVERIFY(id);
        DialogPoller<QMessageBox> boxes;
        QList<bool> stillOpen;
        QList<bool> readOnlyModal;
        // Run once the poller's turn is over: the view creates and deletes widgets.
        boxes.queue([&](QMessageBox& shown) {
            QTimer::singleShot(0, &shown, [&, box = &shown] {
                QAbstractButton* view = nullptr;
                QAbstractButton* nothing = nullptr;
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == QLatin1String("Visualiser la commande"))
                        view = b;
                    if (b->text() == QLatin1String("Ne rien faire"))
                        nothing = b;
                }
                for (int i = 0; i < 2; ++i) {
                    view->click();
                    QCoreApplication::processEvents();
                    stillOpen << (box->isVisible() && !window->isEnabled());
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (auto* editor = qobject_cast<fiche*>(w); editor && editor->isVisible())
                            readOnlyModal << (editor->readOnly && editor->isModal() && editor->ficheLoaded);
                    }
                }
                nothing->click();
            });
        });
        open(id);
        QCOMPARE(boxes.shown, 1);
        QCOMPARE(stillOpen, (QList<bool> { true, true }));
        QCOMPARE(readOnlyModal, (QList<bool> { true, true }));
        verifyUnchanged(id);
    }

    // Whatever the answer after a view, the main window takes the mouse
    // again, as it does when the case was not viewed.
    void mainWindowTakesClicksAfterTheBox_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("accept") << QStringList { "Accepter la commande" };
        QTest::newRow("view, accept") << QStringList { "Visualiser la commande", "Accepter la commande" };
        QTest::newRow("view, reject") << QStringList { "Visualiser la commande", "Rejeter la commande" };
        QTest::newRow("view, nothing") << QStringList { "Visualiser la commande", "Ne rien faire" };
    }
    void mainWindowTakesClicksAfterTheBox()
    {
        QFETCH(QStringList, answers);
        const uint id = logInWithOrder();
        QVERIFY(id);
        DialogPoller<OrderRejectDialog> reasons;
        reasons.queue([](OrderRejectDialog& dialog) {
            dialog.findChild<QPushButton*>(QStringLiteral("validateButton"))->click();
        });
        DialogAnswers dialogs;
        for (const QString& a : answers)
            dialogs.queueBox(a);
        open(id);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->isEnabled());

        // Through the window system, as a user's click comes.
        QWindow* handle = window->windowHandle();
        QVERIFY(handle);
        PressCounter presses;
        handle->installEventFilter(&presses);
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(20, 20));
        QCoreApplication::processEvents();
        QCOMPARE(presses.count, 1);
        handle->removeEventFilter(&presses);
    }

    // "Rejeter la commande": the reason dialog, then the order goes back to
    // the sender with at most 150 characters of reason, or stays when the
    // cloud refuses.
    void reject_data()
    {
        QTest::addColumn<bool>("validate");
        QTest::addColumn<uint>("takenBy");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QStringList>("boxes"); // after the order box
        QTest::newRow("200 characters") << true << 0u << true << QStringList();
        QTest::newRow("refused by the cloud") << true << 555u << false << QStringList { TakenByAnother };
        QTest::newRow("reason dialog cancelled") << false << 0u << false << QStringList();
    }
    void reject()
    {
        QFETCH(bool, validate);
        QFETCH(uint, takenBy);
        QFETCH(bool, rejected);
        QFETCH(QStringList, boxes);
        const uint id = logInWithOrder(takenBy);
        QVERIFY(id);
        const QString reason = QString(150, QLatin1Char('a')) + QString(50, QLatin1Char('b'));
        DialogPoller<OrderRejectDialog> reasons;
        reasons.queue([&](OrderRejectDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Rejet de commande"));
            dialog.findChild<textEdit*>(QStringLiteral("reasonEdit"))->setPlainText(reason);
            dialog.findChild<QPushButton*>(QString::fromLatin1(validate ? "validateButton" : "cancelButton"))->click();
        });
        DialogAnswers dialogs;
        dialogs.queueBox(QStringLiteral("Rejeter la commande"));
        open(id);

        QCOMPARE(reasons.shown, 1);
        QCOMPARE(boxLines(dialogs).mid(1), boxes);
        if (!rejected) {
            verifyUnchanged(id, takenBy);
            QCOMPARE(cloudValue(QStringLiteral("note_realisation"), 5).toString(), QString());
            return;
        }
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), 0);
        QCOMPARE(cloudValue(QStringLiteral("note_realisation"), 5).toString(), QString(150, QLatin1Char('a')));
        QCOMPARE(cloudValue(QStringLiteral("etat"), 5, QStringLiteral("commandes")).toInt(), -1);
        QVERIFY(!localExists(id));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!buttonOf(*window, id));
        QVERIFY(window->openedFiches.isEmpty());
        QVERIFY(!QFile::exists(markerPath(id)));
        QVERIFY(window->isEnabled());
    }

    // With the automatic case manager, accepting exports the case at once:
    // the zip in the export folder, shipped on the cloud, no local copy left.
    void acceptWithAutomaticExport()
    {
        QTemporaryDir exports;
        const QString folder = exports.filePath(QStringLiteral("out"));
        QVERIFY(setPreferences(
            lab, QStringLiteral("prefFicheAuto:needed;prefFicheAutoName:needed;prefAutoAcceptFolder:") + folder));
        const uint id = logInWithOrder();
        QVERIFY(id);
        DialogAnswers answers;
        answers.queueBox(QStringLiteral("Accepter la commande"));
        open(id);
        QTRY_VERIFY(window->transfersRunning().isEmpty());

        QCOMPARE(boxLines(answers).mid(1),
            QStringList {
                QStringLiteral("Information: La fiche a bien été exportée dans le dossier %1.").arg(folder) });
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("Cabinet Lenoir - Léa Alpha - BC-9.zip"))));
        QCOMPARE(cloudValue(QStringLiteral("avancement"), 5).toInt(), 2);
        QCOMPARE(cloudValue(QStringLiteral("idCloudUser2"), 5).toUInt(), UserCloud);
        QVERIFY(!localExists(id));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!buttonOf(*window, id));
        QVERIFY(window->openedFiches.isEmpty());
        QCOMPARE(visibleEditors(), 0);
        QVERIFY(!QFile::exists(markerPath(id)));
        QVERIFY(window->isEnabled());
    }
};

QTEST_MAIN(tst_OrderBox)
#include "tst_orderbox.moc"

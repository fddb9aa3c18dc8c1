#include "tests/app/mainwindowfixture.h"
#include "widgets/dialogseams.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QMenu>
#include <QToolButton>

using namespace MainWindowFixture;

// The start-up's look for newer published versions: notice, download entry,
// dot on the help button, and the offer of a critical version.
class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(setUpServer()); }
    void offer_data();
    void offer();
    void nothingNewer();

private:
    static QStringList helpEntries(Orvel_Tane& window)
    {
        QStringList out;
        for (QAction* a : window.findChild<QToolButton*>(QStringLiteral("qtbHelp"))->menu()->actions())
            out << a->text();
        return out;
    }
};

void tst_UpdateCheck::offer_data()
{
    QTest::addColumn<QString>("criticalFlags"); // of 1.5 and 1.6
    QTest::addColumn<bool>("offered");
    QTest::newRow("none critical") << "0,0" << false;
    QTest::newRow("only the older critical") << "1,0" << true;
    QTest::newRow("the newest marked 2") << "0,2" << true;
    QTest::newRow("the older marked 2") << "2,0" << false;
}

void tst_UpdateCheck::offer()
{
    QFETCH(QString, criticalFlags);
    QFETCH(bool, offered);
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    const QStringList flags = criticalFlags.split(',');
    QVERIFY(TestDbServer::execCloud(
        QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical, url_site_aide, nom_fichier) VALUES "
                       "(1.1, 1, 'https://aide.test/old', 'old.exe'), (1.5, %1, 'https://aide.test/5', 'a.exe'), "
                       "(1.6, %2, 'https://aide.test/6', 'setup-1.6.exe')")
            .arg(flags.at(0), flags.at(1))));
    DialogAnswers answers;
    answers.queueBox(QMessageBox::Ok);
    answers.queueFile(QString()); // the folder choice is cancelled: nothing is downloaded or opened
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QVERIFY(helpEntries(*window).contains(QStringLiteral("Télécharger la nouvelle version")));
    const QImage icon = window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->icon().pixmap(79, 79).toImage();
    QCOMPARE(QColor(icon.pixel(62, 12)), QColor(Qt::red));
    QStringList offers;
    for (const DialogAnswers::Box& b : answers.boxes)
        if (b.title == QStringLiteral("Une nouvelle version du KELVORANTE™ est disponible."))
            offers << b.text;
    QCOMPARE(offers.size(), offered ? 1 : 0);
    if (offered) {
        QVERIFY(
            offers.first().contains(QStringLiteral("(1.60000)")) || offers.first().contains(QStringLiteral("(1.6")));
        QCOMPARE(answers.fileRequests.size(), 1);
        QCOMPARE(answers.fileRequests.first().caption,
            QStringLiteral("Sélectionner un dossier pour télécharger la mise à jour."));
    }
    QVERIFY(answers.openedUrls.isEmpty());
    const QString grab = qEnvironmentVariable("KV_GRAB_DIR");
    if (!grab.isEmpty() && offered)
        window->findChild<QToolButton*>(QStringLiteral("qtbHelp"))->grab().save(grab + QStringLiteral("/help-dot.png"));
}

void tst_UpdateCheck::nothingNewer()
{
    QVERIFY(resetServer());
    QVERIFY(addCompany(true));
    QVERIFY(addUser(QStringLiteral("Lenoir"), QStringLiteral("Paul"), QStringLiteral("Dr.")) != 0);
    QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO Logiciel_version (numero_version, critical) VALUES "
                                                   "(1.0, 1), (1.201, 1)")));
    DialogAnswers answers;
    std::unique_ptr<Orvel_Tane> window = startWindow();
    QVERIFY(window);
    QVERIFY(!helpEntries(*window).contains(QStringLiteral("Télécharger la nouvelle version")));
    QVERIFY(answers.boxes.isEmpty());
}

QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"

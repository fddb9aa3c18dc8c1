// The settings dialog of the real main window against a cloud that answers
// its check and then holds: its user, company and company-data tables under
// a write lock, or every connection held after its handshake. The dialog
// opens and saves while the window answers, says what did not reach the
// cloud, writes nothing twice and loses nothing: the preferences kept here
// reach the cloud at the next check that answers, and the person is told.

#include "settings/preferencesrecord.h"
#include "settings/ui/parametresdialog.h"
#include "store/cloudroad.h"
#include "store/sql_tools.h"
#include "tests/app/casesfixture.h"
#include "tests/app/mainwindowfixture.h"
#include "tests/cloud/cloudrig.h"
#include "tests/settings/windowsettings.h"
#include "tests/support/cloudtablelock.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/heldrelay.h"
#include "tests/support/testhttpserver.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>

using namespace MainWindowFixture;
using namespace CasesFixture;

namespace
{
// What the window may take beyond a road's deadline to be usable again.
constexpr qint64 SlackMs = 4000;

enum class Hold { Tables, Connection };

const QString SentTitle = QStringLiteral("Préférences envoyées");
} // namespace

Q_DECLARE_METATYPE(Hold)

class tst_HeldSettings : public QObject
{
    Q_OBJECT
private:
    CloudRig rig;
    TestHttpServer site;
    std::unique_ptr<HeldRelay> relay;
    std::unique_ptr<CloudTableLock> lock;
    std::unique_ptr<Orvel_Tane> window;

    // The cloud holds from now on, as the row says.
    void hold(Hold kind)
    {
        if (kind == Hold::Tables) {
            // One session locks the three tables of the settings' saves.
            const QString db = TestDbServer::cloudDatabaseName();
            lock = std::make_unique<CloudTableLock>(
                QStringLiteral("utilisateur WRITE, %1.societe WRITE, %1.societeData").arg(db));
            QVERIFY(lock->isLocked());
        } else {
            relay->setHolding(true);
        }
    }
    void release()
    {
        lock.reset();
        relay->setHolding(false);
    }
    static QVariant cloudValue(const QString& sql) { return value(sql, true); }
    static QString localPreferences() { return value(QStringLiteral("SELECT preferences FROM societeData")).toString(); }
    static QString cloudPreferences()
    {
        return cloudValue(QStringLiteral("SELECT preferences FROM societeData WHERE idSociete = %1")
                              .arg(companyCloudId()))
            .toString();
    }
    static int cloudPreferenceRows() { return cloudValue(QStringLiteral("SELECT COUNT(*) FROM societeData")).toInt(); }

    void openSettings(const std::function<void(ParametresDialog*)>& act, qint64* opened = nullptr)
    {
        openSettingsOf(window.get(), act, opened);
    }
    static QAbstractButton* validerOf(ParametresDialog* d)
    {
        return d->findChild<QAbstractButton*>(QStringLiteral("butValider"));
    }
    static void setFirstName(ParametresDialog* d, const QString& prenom)
    {
        d->findChild<QLineEdit*>(QStringLiteral("usereditprenom"))->setText(prenom);
    }
    // Turns the measure unit to inches: a preference that differs from the
    // stored text.
    static void chooseInches(ParametresDialog* d)
    {
        d->findChild<QRadioButton*>(QStringLiteral("qrbUnitInch"))->setChecked(true);
    }
    static bool editableUnit(ParametresDialog* d)
    {
        return d->findChild<QRadioButton*>(QStringLiteral("qrbUnitInch"))->isEnabled();
    }
    // The preferences tab's line that says they could not be read, "" when hidden.
    static QString unreadText(ParametresDialog* d)
    {
        auto* line = d->findChild<QLabel*>(QStringLiteral("preferencesUnreadText"));
        return line && !line->isHidden() ? line->text() : QString();
    }
    // A check that answers: the refresh button's road.
    void refresh()
    {
        QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("refreshFiches")), Qt::LeftButton);
    }

    // The inches chosen are kept here and wait marked; the cloud back, the
    // next check that answers sends them and a box says so.
    void sentAtTheNextCheck(const DialogAnswers& answers)
    {
        const QString kept = localPreferences();
        QVERIFY2(kept.contains(QStringLiteral("prefMeasureUnit:inch")), qPrintable(kept));
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), companyCloudId());
        const int told = answers.boxes.size();
        release();
        refresh();
        QTRY_COMPARE_WITH_TIMEOUT(cloudPreferences(), kept, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(answers.boxes.size(), told + 1, 10000);
        QCOMPARE(answers.boxes.last().title, SentTitle);
        QCOMPARE(SQL_tools::pendingPreferencesCompany(), 0u);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(rig.start());
        QVERIFY(site.listen());
        site.addRoute(QStringLiteral("/"), 200, "ok", "text/plain");
    }
    void init()
    {
        QVERIFY(setUpCompany(true));
        QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).remove(SQL_tools::PendingPreferencesSetting);
        rig.applyStorageSettings();
        relay = std::make_unique<HeldRelay>(quint16(TestDbServer::port()));
        KvConfig::set(KvConfig::Key::CloudPort, relay->port());
        KvConfig::set(KvConfig::Key::ConnectivityTestUrl, site.url());
    }
    void cleanup()
    {
        release();
        closeWindow(window);
        relay.reset();
    }

    void validerWithHeldCloud_data()
    {
        QTest::addColumn<Hold>("kind");
        QTest::newRow("tables locked") << Hold::Tables;
        QTest::newRow("connections held") << Hold::Connection;
    }

    // Valider while the cloud holds: the window answers, the dialog closes
    // within the road's deadline having kept every change here, one box says
    // what did not reach the cloud; a second click while it waits does
    // nothing. The cloud back, the next check sends the preferences once and
    // says so.
    void validerWithHeldCloud()
    {
        QFETCH(Hold, kind);
        window = logIn();
        QVERIFY(window);
        const QString stored = PreferencesRecord().toText();
        QVERIFY(TestDbServer::execLocal(QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES (%1, %2)")
                                            .arg(companyCloudId())
                                            .arg(quoted(stored))));
        QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES (%1, %2)")
                                            .arg(companyCloudId())
                                            .arg(quoted(stored))));
        const int cloudUsers = cloudValue(QStringLiteral("SELECT COUNT(*) FROM utilisateur")).toInt();
        const quint64 windowOpens = SQL_tools::windowThreadCloudOpens();

        DialogAnswers answers;
        std::unique_ptr<GuiStallWatch> stalls;
        qint64 clicked = -1;
        qint64 closed = -1;
        QElapsedTimer clock;
        openSettings([&](ParametresDialog* d) {
            setFirstName(d, QStringLiteral("Pierre"));
            chooseInches(d);
            hold(kind);
            // A second click while the first waits, with another name typed.
            QTimer::singleShot(500, d, [d] {
                setFirstName(d, QStringLiteral("Paul"));
                QTest::mouseClick(validerOf(d), Qt::LeftButton);
            });
            stalls = std::make_unique<GuiStallWatch>();
            clock.start();
            QTest::mouseClick(validerOf(d), Qt::LeftButton);
            clicked = clock.elapsed();
            closed = d->isVisible() ? -1 : clicked;
        });
        QVERIFY2(stalls->longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls->longest())));
        QVERIFY2(closed >= 0 && closed < ParametresDialog::SaveDeadlineMs + SlackMs, qPrintable(QString::number(closed)));
        QVERIFY(window->isEnabled());
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), windowOpens);

        // Kept here, the first click's name; one box, naming what waits.
        QCOMPARE(value(QStringLiteral("SELECT prenom FROM utilisateur WHERE idUtilisateur = 1")).toString(),
            QStringLiteral("Pierre"));
        QCOMPARE(answers.boxes.size(), 1);
        const QString told = answers.boxes.first().text;
        for (const char* change : { "les données utilisateur", "les données société", "les préférences" })
            QVERIFY2(told.contains(QString::fromUtf8(change)), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("enregistrées sur cet ordinateur")), qPrintable(told));
        sentAtTheNextCheck(answers);
        QCOMPARE(cloudPreferenceRows(), 1);
        QCOMPARE(cloudValue(QStringLiteral("SELECT COUNT(*) FROM utilisateur")).toInt(), cloudUsers);
        // Nothing waits any more: a further check tells nothing again.
        refresh();
        QTest::qWait(1500);
        QCOMPARE(answers.boxes.size(), 2);
    }

    // The program's close while Valider waits on a held cloud: the wait ends
    // at once, nothing is told, the dialog goes; what was kept here stays
    // marked and reaches the cloud at the next check that answers.
    void validerGivenUpByTheClose()
    {
        window = logIn();
        QVERIFY(window);
        DialogAnswers answers;
        // From the first close asked while the road waits to the click's end.
        qint64 closedAfter = -1;
        openSettings([&](ParametresDialog* d) {
            chooseInches(d);
            hold(Hold::Tables);
            QElapsedTimer clock;
            qint64 asked = -1;
            // As the window's close does: asked again until the wait is given up.
            auto* closing = new QTimer(d);
            connect(closing, &QTimer::timeout, closing, [closing, &clock, &asked] {
                if (!CloudRoad::isRunning(ParametresDialog::SaveRoad)) {
                    closing->deleteLater();
                    return;
                }
                if (asked < 0)
                    asked = clock.elapsed();
                CloudRoad::abandonAll();
            });
            QTimer::singleShot(500, closing, [closing] { closing->start(100); });
            clock.start();
            QTest::mouseClick(validerOf(d), Qt::LeftButton);
            closedAfter = asked < 0 ? -1 : clock.elapsed() - asked;
            QVERIFY(!d->isVisible());
        });
        QVERIFY2(closedAfter >= 0 && closedAfter < 1000, qPrintable(QString::number(closedAfter)));
        QCOMPARE(answers.boxes.size(), 0);
        sentAtTheNextCheck(answers);
    }

    // The same with the cloud answering: saved here and there, nothing told.
    void validerWithCloudAnswering()
    {
        window = logIn();
        QVERIFY(window);
        const quint64 windowOpens = SQL_tools::windowThreadCloudOpens();
        DialogAnswers answers;
        openSettings([](ParametresDialog* d) {
            chooseInches(d);
            QTest::mouseClick(validerOf(d), Qt::LeftButton);
        });
        const QString kept = localPreferences();
        QVERIFY2(kept.contains(QStringLiteral("prefMeasureUnit:inch")), qPrintable(kept));
        QCOMPARE(cloudPreferences(), kept);
        QCOMPARE(cloudPreferenceRows(), 1);
        QCOMPARE(answers.boxes.size(), 0);
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), windowOpens);
    }

    void openingWithHeldCloud_data() { validerWithHeldCloud_data(); }

    // Opening without preferences here while the cloud holds: the window
    // answers, the dialog shows within the road's deadline and its
    // preferences tab says that they could not be read; Valider then keeps
    // the other changes and leaves the cloud's preferences as they are. The
    // cloud back, the next opening shows them.
    void openingWithHeldCloud()
    {
        QFETCH(Hold, kind);
        window = logIn();
        QVERIFY(window);
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DELETE FROM societeData")));
        PreferencesRecord inches;
        inches.unitInch = true;
        const QString onCloud = inches.toText();
        QVERIFY(TestDbServer::execCloud(QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES (%1, %2)")
                                            .arg(companyCloudId())
                                            .arg(quoted(onCloud))));
        const quint64 windowOpens = SQL_tools::windowThreadCloudOpens();
        hold(kind);

        DialogAnswers answers;
        GuiStallWatch stalls;
        qint64 opened = -1;
        bool showedInches = true;
        bool editable = true;
        QString told;
        openSettings(
            [&](ParametresDialog* d) {
                showedInches = d->findChild<QRadioButton*>(QStringLiteral("qrbUnitInch"))->isChecked();
                editable = editableUnit(d);
                told = unreadText(d);
                release();
                setFirstName(d, QStringLiteral("Pierre"));
                QTest::mouseClick(validerOf(d), Qt::LeftButton);
            },
            &opened);
        QVERIFY2(stalls.longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls.longest())));
        QVERIFY2(opened < ParametresDialog::OpenDeadlineMs + SlackMs, qPrintable(QString::number(opened)));
        QCOMPARE(SQL_tools::windowThreadCloudOpens(), windowOpens);
        // The defaults shown cannot be edited, and say why.
        QVERIFY(!showedInches);
        QVERIFY(!editable);
        QVERIFY2(told.contains(QStringLiteral("les préférences")) && told.contains(QStringLiteral("pas pu être lues")),
            qPrintable(told));
        QVERIFY(answers.boxes.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT prenom FROM utilisateur WHERE idUtilisateur = 1")).toString(),
            QStringLiteral("Pierre"));
        // The preferences that could not be read are not replaced, here or there.
        QCOMPARE(localPreferences(), QString());
        QTest::qWait(1000);
        QCOMPARE(cloudPreferences(), onCloud);

        // The cloud answering, the next opening shows the cloud's preferences.
        bool nowInches = false;
        openSettings([&](ParametresDialog* d) {
            nowInches = d->findChild<QRadioButton*>(QStringLiteral("qrbUnitInch"))->isChecked();
            editable = editableUnit(d);
            told = unreadText(d);
        });
        QVERIFY(nowInches);
        QVERIFY(editable);
        QCOMPARE(told, QString());
    }
};

QTEST_MAIN(tst_HeldSettings)
#include "tst_heldsettings.moc"

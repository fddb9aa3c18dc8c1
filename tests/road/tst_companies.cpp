// One case, several computers of a company: a practice and a laboratory with
// two computers each, the same user on both, each computer its own home,
// data folder, database server and archive folder; the second computer of
// each side joined through the first-run form's company recovery. One cloud
// (MariaDB and the object store) serves them all, on 127.0.0.1. Every
// computer is this program run again with "--company-computer", driven line
// by line (tests/road/companycomputer.h); this process holds the cloud and
// reads every database and archive folder.
//
// Each computer starts once and takes many cases, one patient per case. The
// steps run in the order a road of several computers needs (a second
// computer acting on a copy it has not refreshed since the first one's
// step), and what each step must leave is recorded per concern; the slots
// named after a concern at the end tell what it found. A failure of the road
// itself (a computer that does not start, a step that cannot be driven)
// fails the step's own slot.

#include "tests/road/companycomputer.h"
#include "tests/road/roaddriver.h"
#include "tests/road/roadtools.h"

#include "cloudstorage/cloud_object_name.h"
#include "core/config.h"
#include "resources/resources.h"
#include "tests/cloud/cloudrig.h"
#include "tests/directory/mapsfixtures.h"
#include "tests/support/fakemobileapp.h"
#include "tests/support/fakewificamera.h"
#include "tests/support/standinmaps.h"
#include "tests/support/programend.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testsmtpserver.h"
#include "tools/synthetic/synthetic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace
{

const Road::Company Practice { QStringLiteral("Cabinet Vosges"), QStringLiteral("0CAB-VG-20260011"),
    QStringLiteral("PRACTICE0PASSWORD011"), QStringLiteral("0140000011"), QStringLiteral("Lenoir"),
    QStringLiteral("Jean") };
const Road::Company Laboratory { QStringLiteral("Labo Émail"), QStringLiteral("1LAB-EM-20260012"),
    QStringLiteral("LABORATORY0PASSWORD3"), QStringLiteral("0140000012"), QStringLiteral("Artisan"),
    QStringLiteral("Paul") };
const char* const ComputerSwitch = "--company-computer";

const QString CloudDown = QStringLiteral("Service Cloud indisponible. Impossible de supprimer la fiche.");
const QString NoReason = QStringLiteral("Le laboratoire n'a pas indiqué de motif de refus.");
const QString ReasonD = QStringLiteral("Empreinte illisible");
const QString ReasonG = QStringLiteral("Moignon trop court pour une couronne");

// The concerns, as their slots report them.
enum Concern {
    LabShipSecondComputer = 1, // the laboratory's second computer after a ship made on the first
    StaleSteps, // steps from a copy not refreshed since the other computer's step
    RefusalHandledFirst, // a refusal the practice handled before the second laboratory computer's refresh
    RefusalReason, // a refusal's reason seen by both practice computers
    PracticeArchive, // the practice's list "Archiver" of a shipped case
    RemovedWithoutFinish, // a practice's copy whose cloud case went without its finish
    EveryCaseListed, // a case a computer holds after its refresh is in its list
    Concerns
};

QVariant cloudValue(const QString& sql)
{
    return CloudFixture::cloudRead(sql);
}

// Writes a row into a data folder's database as its administrator, values bound.
bool insertFolderRow(const QString& dbPath, const QString& table, const QVariantMap& values, QString* error)
{
    const QString name = QStringLiteral("companies_insert");
    bool ran = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QStringLiteral("root"));
        db.setDatabaseName(QStringLiteral("orvel_tane"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + dbPath + QStringLiteral("/run/mysql.sock"));
        if (db.open()) {
            QStringList names;
            QStringList marks;
            for (auto it = values.begin(); it != values.end(); ++it) {
                names << it.key();
                marks << QLatin1Char(':') + it.key();
            }
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
            for (auto it = values.begin(); it != values.end(); ++it)
                query.bindValue(QLatin1Char(':') + it.key(), it.value());
            ran = query.exec();
            if (!ran)
                *error = query.lastError().text();
        } else {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ran;
}

// What a computer answered to one command.
struct Reply {
    bool answered = false;
    bool ok = false;
    QString note;
    QList<uint> cases;
    QStringList boxes;
    QStringList dialogs;
};

// A computer of a company, seen from the test: its process, home and folders.
class Computer
{
public:
    Computer(const QString& name, const Road::Company& company, const QString& work)
        : name(name)
        , company(company)
        , home(work + QLatin1Char('/') + QString(name).replace(QLatin1Char(' '), QLatin1Char('-')))
    {
    }

    const QString name;
    const Road::Company company;
    const QString home;
    QProcess process;
    QStringList boxes; // every box and notice it showed, in order
    bool lab() const { return company.login.startsWith(QLatin1Char('1')); }
    QString archives() const { return home + QStringLiteral("-archives"); }
    QString log() const { return home + QStringLiteral(".log"); }
    QString dbPath() const { return home + QStringLiteral("/Documents/KELVORANTE/BDD"); }
    QVariant value(const QString& sql) const { return Road::folderValue(dbPath(), sql); }
    // Its local case of a cloud case, 0 when it has none.
    uint localOf(uint idCloud) const
    {
        return value(QStringLiteral("SELECT idFiche FROM fiche WHERE idCloudFiche = %1").arg(idCloud)).toUInt();
    }
    QVariant caseValue(const QString& column, uint idCloud) const
    {
        return value(QStringLiteral("SELECT %1 FROM fiche WHERE idCloudFiche = %2").arg(column).arg(idCloud));
    }

    bool start()
    {
        return Road::prepareHome(home, archives()) && QDir().mkpath(archives())
            && Road::startInHome(process, home, log(), { QString::fromLatin1(ComputerSwitch), company.login });
    }

    void post(const QString& command)
    {
        m_command = command;
        process.write((command + QLatin1Char('\n')).toUtf8());
    }

    Reply await(int timeoutMs = 240000)
    {
        Reply reply;
        (void)QTest::qWaitFor(
            [&] {
                while (process.canReadLine()) {
                    const QByteArray line = process.readLine().trimmed();
                    if (!line.startsWith("ROAD|"))
                        continue;
                    const QJsonObject o = QJsonDocument::fromJson(line.mid(5)).object();
                    reply.answered = true;
                    reply.ok = o.value(QStringLiteral("ok")).toBool();
                    reply.note = o.value(QStringLiteral("note")).toString();
                    for (const QJsonValue& id : o.value(QStringLiteral("cases")).toArray())
                        reply.cases << uint(id.toInt());
                    for (const QJsonValue& box : o.value(QStringLiteral("boxes")).toArray())
                        reply.boxes << box.toString();
                    for (const QJsonValue& dialog : o.value(QStringLiteral("dialogs")).toArray())
                        reply.dialogs << dialog.toString();
                    return true;
                }
                return process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        boxes << reply.boxes << reply.dialogs;
        if (reply.answered)
            qInfo().noquote() << "companies:" << name << m_command << "->" << reply.note << "," << reply.cases.size()
                              << "case(s) listed";
        for (const QString& box : reply.boxes + reply.dialogs)
            qInfo().noquote() << "companies:" << name << "showed:" << box;
        if (!reply.ok)
            qWarning().noquote() << "companies:" << name << m_command << "->"
                                 << (reply.answered ? reply.note : QStringLiteral("no answer")) << "\n"
                                 << logTail();
        return reply;
    }

    Reply ask(const QString& command, int timeoutMs = 240000)
    {
        post(command);
        return await(timeoutMs);
    }

    QString logTail() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
    }

private:
    QString m_command;
};

// A case of the road: its patient, and its ids on the cloud and at the
// first practice computer.
struct Case {
    QString nom;
    uint local = 0; // at practice 1
    uint cloud = 0;
    int objects = 0; // objects in the store once sent
};

} // namespace

class tst_Companies : public QObject
{
    Q_OBJECT

private:
    CloudRig m_rig;
    TestHttpServer m_web { TestHttpServer::Answer };
    TestSmtpServer m_smtp;
    QTemporaryDir m_work;
    std::unique_ptr<Computer> m_p1, m_p2, m_l1, m_l2;
    std::map<QString, Case> m_cases; // by patient
    QElapsedTimer m_clock;
    uint m_labUser = 0;
    uint m_labCompany = 0;
    QDateTime m_firstDelivery; // Bernard's, as laboratory 1 shipped it
    int m_practiceArchives = 0; // in the practice's folders together, at the last check
    int m_labArchives = 0; // in the laboratory's folders together, at the last check
    QStringList m_faults[Concerns];
    bool m_reached[Concerns] = {};
    bool m_broken = false;
    QSet<QString> m_hiddenTold; // the cases held and not listed, told once each
    bool m_judging = false; // the concerns' slots run: their failures stop no road

    QList<Computer*> computers() const { return { m_p1.get(), m_p2.get(), m_l1.get(), m_l2.get() }; }
    QList<Computer*> practice() const { return { m_p1.get(), m_p2.get() }; }
    QList<Computer*> laboratory() const { return { m_l1.get(), m_l2.get() }; }
    Case& at(const QString& nom) { return m_cases[nom]; }

    void mark(const char* step) { qInfo("companies: %s at %.1f s", step, m_clock.elapsed() / 1000.0); }

    // A check of concern c: a miss is recorded, told at once, and failed in c's slot.
    bool expect(Concern c, bool holds, const QString& what)
    {
        if (!holds) {
            m_faults[c] << what;
            qWarning().noquote() << "companies: concern" << int(c) << "missed:" << what;
        }
        return holds;
    }

    // The archive documents of a side's computers together.
    static QStringList archivesOf(const QList<Computer*>& side)
    {
        QStringList found;
        for (Computer* c : side)
            for (const QString& pdf : Road::pdfsUnder(c->archives()))
                found << c->name + QStringLiteral(": ") + QFileInfo(pdf).fileName();
        return found;
    }

    // Each company's archives after a step: the documents it wrote, one per
    // step that archives, none for any other. A document on its way is waited for.
    void checkArchives(Concern c, const QString& step, int practiceWritten = 0, int labWritten = 0)
    {
        (void)QTest::qWaitFor(
            [&] {
                return archivesOf(practice()).size() >= m_practiceArchives + practiceWritten
                    && archivesOf(laboratory()).size() >= m_labArchives + labWritten;
            },
            practiceWritten + labWritten > 0 ? 30000 : 0);
        const QStringList p = archivesOf(practice());
        const QStringList l = archivesOf(laboratory());
        expect(c, p.size() - m_practiceArchives == practiceWritten,
            QStringLiteral("%1: %2 archive(s) written in the practice, %3 expected (%4)")
                .arg(step)
                .arg(p.size() - m_practiceArchives)
                .arg(practiceWritten)
                .arg(p.join(QStringLiteral(", "))));
        expect(c, l.size() - m_labArchives == labWritten,
            QStringLiteral("%1: %2 archive(s) written in the laboratory, %3 expected (%4)")
                .arg(step)
                .arg(l.size() - m_labArchives)
                .arg(labWritten)
                .arg(l.join(QStringLiteral(", "))));
        m_practiceArchives = p.size();
        m_labArchives = l.size();
    }

    // The concern whose case a text names, fallback when it names none.
    static Concern concernOf(const QString& text, Concern fallback)
    {
        static const QList<QPair<QString, Concern>> patients = { { QStringLiteral("Arnaud"), LabShipSecondComputer },
            { QStringLiteral("Bernard"), StaleSteps }, { QStringLiteral("Dubois"), StaleSteps },
            { QStringLiteral("Etienne"), StaleSteps }, { QStringLiteral("Fabre"), RefusalHandledFirst },
            { QStringLiteral("Garnier"), RefusalReason }, { QStringLiteral("Henry"), PracticeArchive },
            { QStringLiteral("Imbert"), RemovedWithoutFinish }, { QStringLiteral("Jacob"), RemovedWithoutFinish },
            { QStringLiteral("Klein"), RemovedWithoutFinish } };
        for (const auto& [nom, concern] : patients)
            if (text.contains(nom))
                return concern;
        return fallback;
    }

    // What every answer must hold: no box or notice naming the computer's own
    // company as the one that refused, no case twice in its list or its table.
    void checkAnswer(Concern c, Computer& computer, const Reply& reply, const QString& step)
    {
        for (const QString& box : reply.boxes + reply.dialogs)
            expect(concernOf(box, c),
                !(box.contains(QStringLiteral("rejetée par la société"), Qt::CaseInsensitive)
                    && box.contains(computer.company.name)),
                QStringLiteral("%1: %2 was told its own company refused: %3").arg(step, computer.name, box));
        QSet<uint> listed;
        for (uint id : reply.cases) {
            expect(
                c, !listed.contains(id), QStringLiteral("%1: %2 lists case %3 twice").arg(step, computer.name).arg(id));
            listed.insert(id);
        }
        // After a refresh the list is built whole: a case held and not shown
        // is lost to the computer's user as surely as a deleted one.
        if (step.endsWith(QLatin1String(" refresh"))) {
            const QStringList held = computer
                                         .value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(idFiche, ' ', avancement, "
                                                               "' ', nom) SEPARATOR ',') FROM fiche"))
                                         .toString()
                                         .split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString& row : held) {
                const QStringList parts = row.split(QLatin1Char(' '));
                const QString key = computer.name + QLatin1Char(' ') + parts.value(0);
                if (listed.contains(parts.value(0).toUInt()) || m_hiddenTold.contains(key))
                    continue;
                m_hiddenTold.insert(key);
                expect(EveryCaseListed, false,
                    QStringLiteral("%1: %2 holds case %3 of %4 at state %5 and does not list it")
                        .arg(step, computer.name, parts.value(0), parts.value(2), parts.value(1)));
            }
        }
    }

    // Runs command on computer; the road stops when it did not answer.
    Reply step(Concern c, Computer& computer, const QString& command, bool mustRun = true)
    {
        const Reply reply = computer.ask(command);
        if (!reply.answered || (mustRun && !reply.ok)) {
            m_broken = true;
            return reply;
        }
        checkAnswer(c, computer, reply, computer.name + QLatin1Char(' ') + command);
        return reply;
    }

    // Commands run on several computers at once, each its own.
    QList<Reply> together(Concern c, const QList<QPair<Computer*, QString>>& commands)
    {
        for (const auto& [computer, command] : commands)
            computer->post(command);
        QList<Reply> replies;
        for (const auto& [computer, command] : commands) {
            replies << computer->await();
            if (!replies.last().answered || !replies.last().ok)
                m_broken = true;
            else
                checkAnswer(c, *computer, replies.last(), computer->name + QLatin1Char(' ') + command);
        }
        return replies;
    }

    int objectsOf(const Case& k) const { return m_rig.objectsOf(k.cloud, CloudObjectName::allSuffixes()).size(); }
    QVariant cloudRow(const QString& column, const Case& k) const
    {
        return cloudValue(QStringLiteral("SELECT %1 FROM fiche WHERE idFicheCloud = %2").arg(column).arg(k.cloud));
    }
    QVariant orderRow(const QString& column, const Case& k) const
    {
        return cloudValue(QStringLiteral("SELECT %1 FROM commandes WHERE idCloudFiche = %2").arg(column).arg(k.cloud));
    }
    // Whether a case the practice still works on is whole on the cloud: its
    // row in state, its order row at etat, its objects all there.
    void checkLiveOnCloud(Concern c, const Case& k, int state, int etat, const QString& step)
    {
        expect(c, cloudRow(QStringLiteral("COUNT(*)"), k).toInt() == 1,
            QStringLiteral("%1: the cloud row of %2 is gone").arg(step, k.nom));
        expect(c, cloudRow(QStringLiteral("avancement"), k).toInt() == state,
            QStringLiteral("%1: the cloud row of %2 is at %3, %4 expected")
                .arg(step, k.nom, cloudRow(QStringLiteral("avancement"), k).toString())
                .arg(state));
        expect(c, orderRow(QStringLiteral("etat"), k).toInt() == etat,
            QStringLiteral("%1: the order row of %2 is at %3, %4 expected")
                .arg(step, k.nom, orderRow(QStringLiteral("etat"), k).toString())
                .arg(etat));
        expect(c, objectsOf(k) == k.objects,
            QStringLiteral("%1: %2 of the %3 objects of %4 left in the store")
                .arg(step)
                .arg(objectsOf(k))
                .arg(k.objects)
                .arg(k.nom));
    }

    // The notices of a reply that name the patient.
    static QStringList about(const Reply& reply, const QString& nom)
    {
        return (reply.boxes + reply.dialogs).filter(nom);
    }

    // The checks of concern c, all made and all held.
    void verdict(Concern c)
    {
        m_judging = true;
        QVERIFY2(m_reached[c] && !m_broken, "the road stopped before all these checks were made");
        QVERIFY2(m_faults[c].isEmpty(), qPrintable(m_faults[c].join(QLatin1Char('\n'))));
    }

    void skipWhenBroken()
    {
        if (m_broken)
            QSKIP("an earlier step of the road could not be driven");
    }

private slots:
    void initTestCase()
    {
        m_clock.start();
        kvInitResources();
        QVERIFY(m_work.isValid());
        // KV_ROAD_KEEP=1 keeps the computers' homes and logs for a look afterwards.
        m_work.setAutoRemove(qEnvironmentVariableIntValue("KV_ROAD_KEEP") == 0);
        qInfo().noquote() << "companies: homes in" << m_work.path();
        QVERIFY(TestDbServer::start());
        QVERIFY(TestDbServer::addCloudAccount(Practice.login, Practice.password));
        QVERIFY(TestDbServer::addCloudAccount(Laboratory.login, Laboratory.password));
        QVERIFY(m_rig.start());
        m_rig.applyStorageSettings();
        QVERIFY(m_web.listen());
        StandInMaps::serveOn(m_web);
        m_web.addRoute(QStringLiteral("/maps/api/place/autocomplete/xml"), 200,
            MapsFixtures::autocompleteReply({ MapsFixtures::prediction("France", { "country", "political" }) }),
            "application/xml");
        m_web.addRoute(QStringLiteral("/maps/api/geocode/xml"), 200,
            MapsFixtures::geocodeReply(
                { MapsFixtures::result(Road::Address, MapsFixtures::rivoli(), "48.8606", "2.33764", "rivoli-id") }),
            "application/xml");
        QVERIFY2(m_smtp.start(), qPrintable(m_smtp.errorString()));

        using KvConfig::Key;
        KvConfig::set(Key::ConnectivityTestUrl, m_web.url().toString());
        KvConfig::set(Key::SmtpCaFile, m_smtp.caFile());
        KvConfig::set(Key::SmtpPort, m_smtp.tlsPort());
        KvConfig::set(Key::NotificationMailServer, QStringLiteral("127.0.0.1"));
        KvConfig::set(Key::NotificationMailAddress, TestSmtpServer::User);
        KvConfig::set(Key::NotificationMailPassword, TestSmtpServer::Password);
        const QString guides = m_work.filePath(QStringLiteral("guides"));
        QVERIFY(synth::writeFirstRunGuides(guides));
        KvConfig::set(Key::ShadeGuideBaseDir, guides);
        // Every computer's cameras and phones on loopback ports of its own.
        FakeWifiCamera::useLoopbackSettings();
        FakeMobileApp::useLoopbackPort();

        m_p1 = std::make_unique<Computer>(QStringLiteral("practice 1"), Practice, m_work.path());
        m_p2 = std::make_unique<Computer>(QStringLiteral("practice 2"), Practice, m_work.path());
        m_l1 = std::make_unique<Computer>(QStringLiteral("laboratory 1"), Laboratory, m_work.path());
        m_l2 = std::make_unique<Computer>(QStringLiteral("laboratory 2"), Laboratory, m_work.path());
        for (Computer* c : computers())
            QVERIFY2(c->start(), qPrintable(c->name + QStringLiteral(": ") + c->process.errorString()));
        mark("servers up");
    }

    void cleanupTestCase()
    {
        for (Computer* c : computers()) {
            if (c && c->process.state() != QProcess::NotRunning) {
                c->post(QStringLiteral("quit"));
                if (!c->process.waitForFinished(60000))
                    ProgramEnd::kill(c->process, c->home);
            }
        }
        // Whatever happened above, no server of any home outlives the test.
        for (Computer* c : computers())
            if (c)
                ProgramEnd::stopServersUnder(c->home);
        m_smtp.stop();
        mark("end");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && !m_judging)
            m_broken = true;
    }

    // Both first computers through the first run (the company, its address,
    // the user); the second of each side through the company recovery.
    void computersJoin()
    {
        together(LabShipSecondComputer,
            { { m_p1.get(), QStringLiteral("create") }, { m_l1.get(), QStringLiteral("create") } });
        QVERIFY2(!m_broken, "a first computer did not end its first run logged in");
        together(LabShipSecondComputer,
            { { m_p2.get(), QStringLiteral("recover") }, { m_l2.get(), QStringLiteral("recover") } });
        QVERIFY2(!m_broken, "a second computer did not join its company through the recovery");
        for (const auto& [one, two] : { std::pair { m_p1.get(), m_p2.get() }, std::pair { m_l1.get(), m_l2.get() } }) {
            QCOMPARE(ProgramEnd::serversUnder(two->home).size(), 1);
            const uint company = one->value(QStringLiteral("SELECT idCloud FROM societe")).toUInt();
            QVERIFY(company != 0);
            QCOMPARE(two->value(QStringLiteral("SELECT idCloud FROM societe")).toUInt(), company);
            const uint user = one->value(QStringLiteral("SELECT idCloud FROM utilisateur")).toUInt();
            QVERIFY(user != 0);
            QCOMPARE(two->value(QStringLiteral("SELECT idCloud FROM utilisateur")).toUInt(), user);
        }
        m_labCompany = m_l1->value(QStringLiteral("SELECT idCloud FROM societe")).toUInt();
        m_labUser = m_l1->value(QStringLiteral("SELECT idCloud FROM utilisateur")).toUInt();
        QCOMPARE(cloudValue(QStringLiteral("SELECT COUNT(*) FROM societe WHERE login IN (%1, %2)")
                                .arg(Road::quoted(Practice.login), Road::quoted(Laboratory.login)))
                     .toInt(),
            2);
        mark("four computers in");
    }

    // Practice 1's drafts, one per patient, sent through the cloud to the
    // laboratory; every computer refreshes and holds them.
    void casesSentAndReceived()
    {
        skipWhenBroken();
        const synth::Capture capture = synth::makeToothCapture();
        const uint user = m_p1->value(QStringLiteral("SELECT idUtilisateur FROM utilisateur")).toUInt();
        const uint company = m_p1->value(QStringLiteral("SELECT idCloud FROM societe")).toUInt();
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        for (const QString& nom :
            { "Arnaud", "Bernard", "Dubois", "Etienne", "Fabre", "Garnier", "Henry", "Imbert", "Jacob", "Klein" }) {
            QString error;
            QVERIFY2(
                insertFolderRow(m_p1->dbPath(), QStringLiteral("fiche"),
                    { { "idUser", user }, { "avancement", 0 }, { "nom", nom }, { "prenom", QStringLiteral("Léa") },
                        { "send", 0 }, { "idCloudSociete", company }, { "nom_societe1", Practice.name },
                        { "idCloudSociete2", m_labCompany }, { "nom_societe2", Laboratory.name },
                        { "date_creation", now }, { "date_modif", now }, { "version", 1.201 }, { "id_dent", 2311u },
                        { "photo_dent", capture.storedPhotoDent() }, { "carte_dent", capture.storedCarteDent() },
                        { "matrice_calibration", capture.matrice_calibration },
                        { "isIntensityLambdas", capture.isIntensityLambdas ? 1 : 0 } },
                    &error),
                qPrintable(error));
            Case& k = at(nom);
            k.nom = nom;
            k.local = m_p1->value(QStringLiteral("SELECT idFiche FROM fiche WHERE nom = %1").arg(Road::quoted(nom)))
                          .toUInt();
            QVERIFY(k.local != 0);
            const Reply sent = step(LabShipSecondComputer, *m_p1, QStringLiteral("send %1").arg(k.local));
            QVERIFY2(sent.ok, qPrintable(sent.note));
            QTRY_VERIFY_WITH_TIMEOUT(
                m_p1->value(QStringLiteral("SELECT idCloudFiche FROM fiche WHERE idFiche = %1").arg(k.local)).toUInt()
                    != 0,
                60000);
            k.cloud = m_p1->value(QStringLiteral("SELECT idCloudFiche FROM fiche WHERE idFiche = %1").arg(k.local))
                          .toUInt();
            QCOMPARE(m_p1->caseValue(QStringLiteral("avancement"), k.cloud).toInt(), 1);
            QCOMPARE(cloudRow(QStringLiteral("idCloudSociete2"), k).toUInt(), m_labCompany);
            QCOMPARE(orderRow(QStringLiteral("etat"), k).toInt(), 1);
            k.objects = objectsOf(k);
            QVERIFY2(k.objects >= 2, qPrintable(nom));
        }
        mark("cases sent");

        const QList<Reply> refreshed = together(LabShipSecondComputer,
            { { m_l1.get(), QStringLiteral("refresh") }, { m_l2.get(), QStringLiteral("refresh") },
                { m_p2.get(), QStringLiteral("refresh") } });
        QVERIFY2(!m_broken, "a refresh could not be driven");
        for (Computer* c : { m_l1.get(), m_l2.get(), m_p2.get() })
            for (const auto& [nom, k] : m_cases)
                QVERIFY2(c->localOf(k.cloud) != 0, qPrintable(c->name + QStringLiteral(" has no copy of ") + nom));
        QCOMPARE(m_p2->value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE avancement = 1")).toInt(), 10);
        for (int i = 0; i < refreshed.size(); ++i)
            QCOMPARE(refreshed.at(i).cases.size(), 10);
        m_reached[EveryCaseListed] = true;
        mark("cases received");
    }

    // Laboratory 1 takes three orders; laboratory 2's refresh sees them taken
    // (its copies then open without the order box). Then it takes a fourth,
    // ships three, refuses three; laboratory 2 does not refresh meanwhile.
    void laboratoryOneSteps()
    {
        skipWhenBroken();
        for (const QString& nom : { "Arnaud", "Bernard", "Henry" }) {
            const Reply r
                = step(LabShipSecondComputer, *m_l1, QStringLiteral("accept %1").arg(m_l1->localOf(at(nom).cloud)));
            QCOMPARE(r.note, QStringLiteral("opened"));
            QCOMPARE(cloudRow(QStringLiteral("idCloudUser2"), at(nom)).toUInt(), m_labUser);
        }
        step(LabShipSecondComputer, *m_l2, QStringLiteral("refresh"));
        QVERIFY(!m_broken);
        const Reply e = step(StaleSteps, *m_l1, QStringLiteral("accept %1").arg(m_l1->localOf(at("Etienne").cloud)));
        QCOMPARE(e.note, QStringLiteral("opened"));
        QCOMPARE(cloudRow(QStringLiteral("idCloudUser2"), at("Etienne")).toUInt(), m_labUser);

        for (const QString& nom : { "Arnaud", "Bernard", "Henry" }) {
            Case& k = at(nom);
            const uint local = m_l1->localOf(k.cloud);
            const Reply r = step(LabShipSecondComputer, *m_l1, QStringLiteral("ship %1 3").arg(local));
            QVERIFY2(r.note.contains(QStringLiteral("button gone 1")), qPrintable(r.note));
            QCOMPARE(cloudRow(QStringLiteral("avancement"), k).toInt(), 2);
            QCOMPARE(orderRow(QStringLiteral("etat"), k).toInt(), 2);
            checkArchives(LabShipSecondComputer, QStringLiteral("laboratory 1 ships ") + nom, 0, 1);
            expect(LabShipSecondComputer, m_l1->localOf(k.cloud) == 0,
                QStringLiteral("laboratory 1 kept its copy of %1 after its ship").arg(nom));
            expect(LabShipSecondComputer, objectsOf(k) == k.objects,
                QStringLiteral("the objects of %1 went with the laboratory's ship").arg(nom));
        }
        for (const auto& [nom, reason] : { std::pair { QStringLiteral("Dubois"), ReasonD },
                 std::pair { QStringLiteral("Fabre"), QString() }, std::pair { QStringLiteral("Garnier"), ReasonG } }) {
            const Case& k = at(nom);
            const Reply r = step(
                RefusalHandledFirst, *m_l1, QStringLiteral("refuse %1 %2").arg(m_l1->localOf(k.cloud)).arg(reason));
            QVERIFY2(r.note.contains(QStringLiteral("button gone 1")), qPrintable(r.note));
            QCOMPARE(cloudRow(QStringLiteral("avancement"), k).toInt(), 0);
            QCOMPARE(cloudRow(QStringLiteral("note_realisation"), k).toString(), reason);
            QCOMPARE(orderRow(QStringLiteral("etat"), k).toInt(), -1);
        }
        checkArchives(RefusalHandledFirst, QStringLiteral("laboratory 1 refuses three orders"));
        mark("laboratory 1's steps");
    }

    // Laboratory 2, not refreshed since laboratory 1's steps, ships again a
    // shipped case with another date, accepts a refused one and refuses an
    // accepted one: the cloud keeps what laboratory 1 made.
    void laboratoryTwoStaleSteps()
    {
        skipWhenBroken();
        m_reached[StaleSteps] = true;
        const Case& b = at("Bernard");
        const QDateTime deliver = cloudRow(QStringLiteral("dateDeliver"), b).toDateTime();
        const QDateTime shipped = orderRow(QStringLiteral("dateRealisation"), b).toDateTime();
        QVERIFY(deliver.isValid() && shipped.isValid());
        m_firstDelivery = deliver;
        const Reply ship = step(StaleSteps, *m_l2, QStringLiteral("ship %1 9").arg(m_l2->localOf(b.cloud)));
        qInfo().noquote() << "companies: laboratory 2's second ship:" << ship.note;
        expect(StaleSteps, cloudRow(QStringLiteral("dateDeliver"), b).toDateTime() == deliver,
            QStringLiteral("laboratory 2's second ship moved the cloud's delivery date of Bernard from %1 to %2")
                .arg(deliver.toString(Qt::ISODate),
                    cloudRow(QStringLiteral("dateDeliver"), b).toDateTime().toString(Qt::ISODate)));
        expect(StaleSteps, orderRow(QStringLiteral("dateRealisation"), b).toDateTime() == shipped,
            QStringLiteral("laboratory 2's second ship moved the order row's date of Bernard from %1 to %2")
                .arg(shipped.toString(Qt::ISODate),
                    orderRow(QStringLiteral("dateRealisation"), b).toDateTime().toString(Qt::ISODate)));
        checkLiveOnCloud(StaleSteps, b, 2, 2, QStringLiteral("laboratory 2 ships Bernard again"));
        checkArchives(StaleSteps, QStringLiteral("laboratory 2 ships Bernard again"));

        const Case& d = at("Dubois");
        const Reply accept = step(StaleSteps, *m_l2, QStringLiteral("accept %1").arg(m_l2->localOf(d.cloud)));
        qInfo().noquote() << "companies: laboratory 2 accepts a refused order:" << accept.note;
        expect(StaleSteps,
            cloudRow(QStringLiteral("avancement"), d).toInt() == 0
                && cloudRow(QStringLiteral("idCloudUser2"), d).toUInt() == 0,
            QStringLiteral("laboratory 2's acceptance of Dubois, refused on laboratory 1, was taken by the cloud "
                           "(avancement %1, receiving user %2)")
                .arg(cloudRow(QStringLiteral("avancement"), d).toInt())
                .arg(cloudRow(QStringLiteral("idCloudUser2"), d).toUInt()));
        expect(StaleSteps, orderRow(QStringLiteral("etat"), d).toInt() == -1,
            QStringLiteral("laboratory 2's acceptance of Dubois moved its order row to %1")
                .arg(orderRow(QStringLiteral("etat"), d).toInt()));

        const Case& e = at("Etienne");
        const Reply refuse
            = step(StaleSteps, *m_l2, QStringLiteral("refuse %1 Trop tard").arg(m_l2->localOf(e.cloud)), false);
        qInfo().noquote() << "companies: laboratory 2 refuses an accepted order:" << refuse.note << refuse.boxes;
        for (const QString& box : refuse.boxes)
            expect(StaleSteps, !box.contains(CloudDown),
                QStringLiteral("laboratory 2's refusal of Etienne, accepted on laboratory 1, was told as the cloud "
                               "being down although it answered: ")
                    + box);
        expect(StaleSteps, cloudRow(QStringLiteral("idCloudUser2"), e).toUInt() == m_labUser,
            QStringLiteral("laboratory 2's refusal of Etienne took it from its receiving user"));
        checkLiveOnCloud(StaleSteps, e, 1, 1, QStringLiteral("laboratory 2 refuses Etienne"));
        checkArchives(StaleSteps, QStringLiteral("laboratory 2's steps from stale copies"));
        mark("laboratory 2's stale steps");
    }

    // Practice 1 refreshes first, then practice 2: the shipped cases shipped,
    // with the first delivery date; the refused ones taken back, told once
    // each with the laboratory's reason.
    void practiceRefreshes()
    {
        skipWhenBroken();
        m_reached[RefusalReason] = true;
        const QDateTime deliver = m_firstDelivery;
        const Reply one = step(RefusalReason, *m_p1, QStringLiteral("refresh"));
        const Reply two = step(RefusalReason, *m_p2, QStringLiteral("refresh"));
        QVERIFY(!m_broken);
        for (const QString& nom : { "Arnaud", "Bernard", "Henry" })
            for (Computer* c : practice())
                QCOMPARE(c->caseValue(QStringLiteral("avancement"), at(nom).cloud).toInt(), 2);
        expect(StaleSteps, m_p1->caseValue(QStringLiteral("dateDeliver"), at("Bernard").cloud).toDateTime() == deliver,
            QStringLiteral("practice 1 reads Bernard delivered on %1, laboratory 1 shipped it for %2")
                .arg(m_p1->caseValue(QStringLiteral("dateDeliver"), at("Bernard").cloud)
                         .toDateTime()
                         .toString(Qt::ISODate),
                    deliver.toString(Qt::ISODate)));
        for (const QString& nom : { "Dubois", "Fabre", "Garnier" }) {
            QCOMPARE(m_p1->value(QStringLiteral("SELECT avancement FROM fiche WHERE idFiche = %1").arg(at(nom).local))
                         .toInt(),
                0);
            expect(RefusalReason, about(one, nom).size() == 1,
                QStringLiteral("practice 1 was told %1 time(s) of the refusal of %2")
                    .arg(about(one, nom).size())
                    .arg(nom));
        }
        // A refusal's reason: on the computer that took the case back, and
        // never denied on the other.
        for (const auto& [nom, reason] :
            { std::pair { QStringLiteral("Dubois"), ReasonD }, std::pair { QStringLiteral("Garnier"), ReasonG } }) {
            const QStringList told = about(one, nom);
            expect(RefusalReason, told.size() == 1 && told.first().contains(reason),
                QStringLiteral("practice 1 was told of the refusal of %1 as: %2")
                    .arg(nom, told.join(QStringLiteral(" | "))));
            for (const QString& other : about(two, nom))
                expect(RefusalReason, !other.contains(NoReason),
                    QStringLiteral("practice 2 says the laboratory gave no reason for %1: %2").arg(nom, other));
        }
        checkArchives(RefusalReason, QStringLiteral("the practice's refreshes"));
        mark("practice refreshes");
    }

    // Laboratory 2 refreshes after laboratory 1's ships and refusals, the
    // practice having taken the refused cases back: no copy of a shipped
    // case, no archive, no box. Its list "Archiver" on a copy it still shows
    // touches nothing the practice holds.
    void laboratoryTwoRefreshes()
    {
        skipWhenBroken();
        m_reached[LabShipSecondComputer] = true;
        m_reached[RefusalHandledFirst] = true;
        const Reply r = step(RefusalHandledFirst, *m_l2, QStringLiteral("refresh"));
        QVERIFY(!m_broken);
        const Case& a = at("Arnaud");
        const uint copyA = m_l2->localOf(a.cloud);
        expect(LabShipSecondComputer, copyA == 0 && !r.cases.contains(copyA),
            QStringLiteral("laboratory 2 still lists Arnaud, shipped on laboratory 1 (its copy at state %1)")
                .arg(m_l2->caseValue(QStringLiteral("avancement"), a.cloud).toInt()));
        // Refusals made on laboratory 1 leave laboratory 2's copies in silence.
        for (const QString& told : r.boxes + r.dialogs)
            expect(
                concernOf(told, RefusalHandledFirst), false, QStringLiteral("laboratory 2's refresh showed: ") + told);
        for (const QString& nom : { "Dubois", "Fabre", "Garnier" })
            expect(concernOf(nom, RefusalHandledFirst), m_l2->localOf(at(nom).cloud) == 0,
                QStringLiteral("laboratory 2 keeps its copy of %1, refused on laboratory 1").arg(nom));
        checkArchives(RefusalHandledFirst, QStringLiteral("laboratory 2's refresh"));

        if (copyA != 0) {
            const Reply archived = step(LabShipSecondComputer, *m_l2, QStringLiteral("archive %1").arg(copyA));
            qInfo().noquote() << "companies: laboratory 2's Archiver of Arnaud:" << archived.note;
            checkLiveOnCloud(LabShipSecondComputer, a, 2, 2, QStringLiteral("laboratory 2's Archiver of Arnaud"));
            checkArchives(LabShipSecondComputer, QStringLiteral("laboratory 2's Archiver of Arnaud"));
        }
        mark("laboratory 2 refreshes");
    }

    // Practice 1 finishes a shipped case and practice 2, not refreshed since,
    // finishes it again; practice 1 archives another shipped case from its
    // list. Then both refresh: the case laboratory 2 could archive is whole.
    void practiceSteps()
    {
        skipWhenBroken();
        m_reached[PracticeArchive] = true;
        const Case& b = at("Bernard");
        const Reply finish = step(StaleSteps, *m_p1, QStringLiteral("finish %1").arg(b.local));
        QVERIFY2(finish.note.contains(QStringLiteral("button gone 1")), qPrintable(finish.note));
        QCOMPARE(cloudRow(QStringLiteral("COUNT(*)"), b).toInt(), 0);
        QCOMPARE(orderRow(QStringLiteral("etat"), b).toInt(), 3);
        expect(StaleSteps, objectsOf(b) == 0, QStringLiteral("the objects of Bernard stayed after its finish"));
        checkArchives(StaleSteps, QStringLiteral("practice 1 finishes Bernard"), 1, 0);
        const Reply again = step(StaleSteps, *m_p2, QStringLiteral("finish %1").arg(m_p2->localOf(b.cloud)), false);
        qInfo().noquote() << "companies: practice 2's second finish:" << again.note << again.boxes;
        QVERIFY(again.answered);
        checkArchives(StaleSteps, QStringLiteral("practice 2 finishes Bernard again"));

        const Case& h = at("Henry");
        const Reply archived = step(PracticeArchive, *m_p1, QStringLiteral("archive %1").arg(h.local), false);
        qInfo().noquote() << "companies: practice 1's Archiver of Henry:" << archived.note << archived.boxes;
        expect(PracticeArchive, archived.note.contains(QStringLiteral("button gone 1")),
            QStringLiteral("practice 1's Archiver of Henry did not end: ") + archived.note);
        expect(PracticeArchive, orderRow(QStringLiteral("etat"), h).toInt() == 3,
            QStringLiteral("practice 1's Archiver of the shipped Henry left its order row at %1, the finish writes 3")
                .arg(orderRow(QStringLiteral("etat"), h).toInt()));
        expect(PracticeArchive, cloudRow(QStringLiteral("COUNT(*)"), h).toInt() == 0,
            QStringLiteral("practice 1's Archiver of Henry left its cloud row"));
        expect(PracticeArchive, objectsOf(h) == 0,
            QStringLiteral("practice 1's Archiver of Henry left %1 object(s) in the store").arg(objectsOf(h)));
        checkArchives(PracticeArchive, QStringLiteral("practice 1's Archiver of Henry"), 1, 0);

        const QList<Reply> refreshed = together(LabShipSecondComputer,
            { { m_p1.get(), QStringLiteral("refresh") }, { m_p2.get(), QStringLiteral("refresh") } });
        QVERIFY(!m_broken);
        const Case& a = at("Arnaud");
        for (Computer* c : practice()) {
            expect(LabShipSecondComputer,
                c->localOf(a.cloud) != 0 && c->caseValue(QStringLiteral("avancement"), a.cloud).toInt() == 2,
                QStringLiteral("%1 lost Arnaud, shipped and not finished (%2 row(s) of its patient)")
                    .arg(c->name)
                    .arg(c->value(QStringLiteral("SELECT COUNT(*) FROM fiche WHERE nom = 'Arnaud'")).toInt()));
            expect(PracticeArchive, c->localOf(h.cloud) == 0, c->name + QStringLiteral(" still holds Henry, archived"));
        }
        checkLiveOnCloud(LabShipSecondComputer, a, 2, 2, QStringLiteral("the practice's refreshes"));
        for (int i = 0; i < refreshed.size(); ++i)
            for (const QString& nom : { "Henry", "Bernard" })
                expect(PracticeArchive, about(refreshed.at(i), nom).isEmpty(),
                    QStringLiteral("%1 was told of %2, finished: %3")
                        .arg(practice().at(i)->name, nom, about(refreshed.at(i), nom).join(QStringLiteral(" | "))));
        checkArchives(PracticeArchive, QStringLiteral("the practice's refreshes after its finishes"));
        mark("practice's finishes");
    }

    // A practice's cases removed from the cloud without their finish, their
    // order rows left at 1 or 2: each practice computer is told and keeps
    // the case.
    void removedWithoutFinish()
    {
        skipWhenBroken();
        m_reached[RemovedWithoutFinish] = true;
        // Jacob shipped, the practice's copies too; then Klein shipped on the
        // cloud only (the practice not refreshed since); Imbert left as sent.
        const Case& j = at("Jacob");
        const Case& k = at("Klein");
        const auto shipOnCloud = [this](const Case& c) {
            return TestDbServer::execCloud(
                       QStringLiteral("UPDATE fiche SET avancement = 2, idCloudUser2 = %1, dateDeliver = "
                                      "UTC_TIMESTAMP(), date_modif = UTC_TIMESTAMP() WHERE idFicheCloud = %2")
                           .arg(m_labUser)
                           .arg(c.cloud))
                && TestDbServer::execCloud(
                    QStringLiteral("UPDATE commandes SET etat = 2, dateRealisation = UTC_TIMESTAMP() WHERE "
                                   "idCloudFiche = %1")
                        .arg(c.cloud));
        };
        QVERIFY(shipOnCloud(j));
        together(RemovedWithoutFinish,
            { { m_p1.get(), QStringLiteral("refresh") }, { m_p2.get(), QStringLiteral("refresh") } });
        QVERIFY(!m_broken);
        for (Computer* c : practice())
            QCOMPARE(c->caseValue(QStringLiteral("avancement"), j.cloud).toInt(), 2);
        QVERIFY(shipOnCloud(k));
        QVERIFY(TestDbServer::execCloud(QStringLiteral("DELETE FROM fiche WHERE idFicheCloud IN (%1, %2, %3)")
                                            .arg(at("Imbert").cloud)
                                            .arg(j.cloud)
                                            .arg(k.cloud)));

        for (Computer* c : practice()) {
            QHash<QString, uint> held;
            for (const QString& nom : { "Imbert", "Jacob", "Klein" })
                held.insert(nom, c == m_p1.get() ? at(nom).local : c->localOf(at(nom).cloud));
            const Reply r = step(RemovedWithoutFinish, *c, QStringLiteral("refresh"));
            QVERIFY(!m_broken);
            for (const QString& nom : { "Imbert", "Jacob", "Klein" }) {
                const int etat = orderRow(QStringLiteral("etat"), at(nom)).toInt();
                const QString row = QStringLiteral(" FROM fiche WHERE idFiche = %1").arg(held.value(nom));
                const bool kept = c->value(QStringLiteral("SELECT COUNT(*)") + row).toInt() == 1;
                expect(RemovedWithoutFinish, kept,
                    QStringLiteral("%1 dropped %2 (order row at %3) without a word").arg(c->name, nom).arg(etat));
                if (c == m_p1.get())
                    expect(RemovedWithoutFinish,
                        !kept || c->value(QStringLiteral("SELECT avancement") + row).toInt() == 0,
                        QStringLiteral("%1 keeps %2 at state %3, not as a draft")
                            .arg(c->name, nom)
                            .arg(c->value(QStringLiteral("SELECT avancement") + row).toInt()));
                expect(RemovedWithoutFinish, !about(r, nom).isEmpty(),
                    QStringLiteral("%1 was not told that %2 left the cloud (order row at %3)")
                        .arg(c->name, nom)
                        .arg(etat));
            }
        }
        checkArchives(RemovedWithoutFinish, QStringLiteral("the practice's refreshes after the removals"));
        mark("cases removed without their finish");
    }

    // Nothing the road did took the live cases' objects; then every
    // computer closes, and with it its database server.
    void nothingLeftRunning()
    {
        if (!m_broken) {
            checkLiveOnCloud(LabShipSecondComputer, at("Arnaud"), 2, 2, QStringLiteral("the end of the road"));
            checkLiveOnCloud(StaleSteps, at("Etienne"), 1, 1, QStringLiteral("the end of the road"));
            // No case lost or held twice: practice 1 holds every patient but the
            // two it finished, practice 2 none twice and the live ones once.
            for (const auto& [nom, k] : m_cases) {
                const QString rows = QStringLiteral("SELECT COUNT(*) FROM fiche WHERE nom = %1").arg(Road::quoted(nom));
                const int held = nom == QLatin1String("Bernard") || nom == QLatin1String("Henry") ? 0 : 1;
                const int one = m_p1->value(rows).toInt();
                const int two = m_p2->value(rows).toInt();
                const bool live = nom == QLatin1String("Arnaud") || nom == QLatin1String("Etienne");
                expect(concernOf(nom, LabShipSecondComputer), one == held,
                    QStringLiteral("the end of the road: practice 1 holds %1 case(s) of %2, %3 expected")
                        .arg(one)
                        .arg(nom)
                        .arg(held));
                expect(concernOf(nom, LabShipSecondComputer), two <= 1 && (!live || two == 1),
                    QStringLiteral("the end of the road: practice 2 holds %1 case(s) of %2").arg(two).arg(nom));
            }
        }
        for (Computer* c : computers()) {
            qInfo().noquote() << "companies:" << c->name << "showed in all:" << c->boxes.size() << "box(es)";
            c->post(QStringLiteral("quit"));
        }
        for (Computer* c : computers()) {
            // A program that ended already is not waited for again.
            QVERIFY2(c->process.state() == QProcess::NotRunning || c->process.waitForFinished(120000),
                qPrintable(c->name + QStringLiteral(" did not end; its log ends with:\n") + c->logTail()));
            QCOMPARE(c->process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(c->process.exitCode(), 0);
        }
        for (Computer* c : computers())
            QTRY_VERIFY2_WITH_TIMEOUT(ProgramEnd::serversUnder(c->home).isEmpty(),
                qPrintable(c->name + QStringLiteral(" left its database server")), 60000);
        mark("all closed");
    }

    void laboratoryShipLeavesNothingForItsSecondComputer() { verdict(LabShipSecondComputer); }
    void stepsFromStaleCopiesChangeNothing() { verdict(StaleSteps); }
    void refusalHandledFirstLeavesNoArchive() { verdict(RefusalHandledFirst); }
    void refusalReasonOnBothPracticeComputers() { verdict(RefusalReason); }
    void practiceArchiveIsItsFinish() { verdict(PracticeArchive); }
    void caseRemovedWithoutFinishIsTold() { verdict(RemovedWithoutFinish); }
    void everyCaseHeldIsListed() { verdict(EveryCaseListed); }
};

int runComputer(int argc, char** argv, const QString& login)
{
    QApplication app(argc, argv);
    // As the program's own start: a dialog closing is no reason to quit.
    app.setQuitOnLastWindowClosed(false);
    kvInitResources();
    Road::ComputerDriver driver(login == Practice.login ? Practice : Laboratory);
    return app.exec();
}

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], ComputerSwitch) == 0)
            return runComputer(argc, argv, QString::fromLatin1(argv[i + 1]));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    tst_Companies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_companies.moc"

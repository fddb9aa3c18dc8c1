// Loading a stored case into the editor: the row's values, the pictures, the
// order items, the sender repair and the refusals with their boxes.
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/support/logcapture.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "analysis/image.h"
#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ficheload.h"
#include "editor/ui/fiche.h"
#include "store/cloudsendparams.h"
#include "store/ficherecord.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestFicheLoad : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;
    QTemporaryDir m_noGuides;

    // A stored case of the synthetic capture; extra is run on its row ("%1" = its id).
    uint storeCase(
        uint avancement, const QByteArray& calibration, bool intensity = true, const QString& extra = QString())
    {
        SQL_tools sql;
        const QVector<int> ints = { 0, int(avancement), 1, 3, 700, 2411, -10, 0, 0, intensity ? 1 : 0 };
        const QStringList strings = { QStringLiteral("Cabinet"), QStringLiteral("Durand"), QString(), QString(),
            QString(), QStringLiteral("Dent") };
        const uint id = sql.addFiche(ints, strings,
            { m_rig.capture.storedPhotoDent(), m_rig.capture.storedCarteDent() }, QDateTime(), calibration);
        if (id && !extra.isEmpty())
            TestDbServer::execLocal(extra.arg(id));
        return id;
    }

    QByteArray wholeCalibration() const { return synth::identityAlphaMatrix() + synth::defaultCalibrationBlock(); }

private slots:
    void initTestCase() { QVERIFY(m_rig.start()); }

    void init() { QVERIFY(m_rig.reset()); }

    void varchar1_data()
    {
        QTest::addColumn<QString>("varchar1");
        QTest::addColumn<QString>("numBonCommande");
        QTest::addColumn<QString>("shadeComment");
        QTest::newRow("both") << "numBonCommande:BC-17;shadeComment:A2 col"
                              << "BC-17"
                              << "A2 col";
        QTest::newRow("number with a colon") << "numBonCommande:12:30;shadeComment:x"
                                             << "12:30"
                                             << "x";
        QTest::newRow("comment with a colon") << "numBonCommande:7;shadeComment:Attention: bord incisal A1"
                                              << "7"
                                              << "Attention: bord incisal A1";
        QTest::newRow("comment with a semicolon") << "numBonCommande:7;shadeComment:A1; A2 au collet"
                                                  << "7"
                                                  << "A1; A2 au collet";
        QTest::newRow("comment holding the marker") << "numBonCommande:7;shadeComment:a;shadeComment:b"
                                                    << "7"
                                                    << "a;shadeComment:b";
        QTest::newRow("comment alone") << "shadeComment:x;y:z"
                                       << "before"
                                       << "x;y:z";
        QTest::newRow("item without a colon") << "numBonCommande;shadeComment:x"
                                              << "before"
                                              << "x";
        QTest::newRow("empty comment") << "shadeComment:"
                                       << "before"
                                       << "";
        QTest::newRow("wrong-case key") << "NumBonCommande:9;shadecomment:y"
                                        << "before"
                                        << "before";
        QTest::newRow("empty items") << ";;numBonCommande:5;"
                                     << "5"
                                     << "before";
        QTest::newRow("nothing") << ""
                                 << "before"
                                 << "before";
    }

    void varchar1()
    {
        QFETCH(QString, varchar1);
        QFETCH(QString, numBonCommande);
        QFETCH(QString, shadeComment);
        QString num = QStringLiteral("before");
        QString comment = QStringLiteral("before");
        FicheLoad::readVarchar1(varchar1, &num, &comment);
        QCOMPARE(num, numBonCommande);
        QCOMPARE(comment, shadeComment);
    }

    // What the send writes into VARCHAR1 reads back the same, whatever the
    // comment and the number hold.
    void varchar1RoundTrip_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("comment");
        QTest::newRow("plain") << "BC-17"
                               << "A2 au collet";
        QTest::newRow("colon") << "BC-17"
                               << "Attention: bord incisal A1";
        QTest::newRow("semicolon") << "BC-17"
                                   << "A1; A2 au collet";
        QTest::newRow("both") << "BC:17"
                              << "Note: A1;A2 : voir photo; numBonCommande:9";
        QTest::newRow("no number") << ""
                                   << "x:y;z";
        QTest::newRow("no comment") << "12:30"
                                    << "";
    }

    void varchar1RoundTrip()
    {
        QFETCH(QString, number);
        QFETCH(QString, comment);
        CloudSendParams params;
        params.strings[CloudSendParams::NumBonCommande] = number;
        params.strings[CloudSendParams::ShadeComment] = comment;
        QString readNumber = QStringLiteral("before");
        QString readComment;
        FicheLoad::readVarchar1(params.varchar1(), &readNumber, &readComment);
        QCOMPARE(readNumber, number);
        QCOMPARE(readComment, comment);

        // The same through a stored row and the editor's load.
        const uint id = storeCase(1, wholeCalibration(), true,
            QStringLiteral("UPDATE fiche SET VARCHAR1 = '%1' WHERE idFiche = %2")
                .arg(QString(params.varchar1()).replace(QLatin1Char('\''), QStringLiteral("''")), QStringLiteral("%1")));
        QVERIFY(id);
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(editor.loadFiche(id));
        QCOMPARE(editor.document().numBonCommande, number);
        QCOMPARE(editor.document().shadeComment, comment);
    }

    void orderNotRequired_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("flag");
        QTest::newRow("laboratory with number") << "BC-1"
                                                << "1labo" << true;
        QTest::newRow("laboratory without number") << ""
                                                   << "1labo" << false;
        QTest::newRow("practice with number") << "BC-1"
                                              << "0cabinet" << false;
        QTest::newRow("no login") << "BC-1"
                                  << "" << false;
    }

    void orderNotRequired()
    {
        QFETCH(QString, number);
        QFETCH(QString, login);
        QFETCH(bool, flag);
        QCOMPARE(FicheLoad::orderNotRequired(number, login), flag);
    }

    void repair_data()
    {
        QTest::addColumn<uint>("avancement");
        QTest::addColumn<uint>("caseUser");
        QTest::addColumn<uint>("userCloud");
        QTest::addColumn<uint>("caseCompany");
        QTest::addColumn<uint>("companyCloud");
        QTest::addColumn<bool>("storeUser");
        QTest::addColumn<bool>("storeCompany");
        QTest::newRow("0 -> 57") << 0u << 0u << 57u << 700u << 700u << true << false;
        QTest::newRow("company too") << 0u << 57u << 57u << 3u << 700u << false << true;
        QTest::newRow("state 1 untouched") << 1u << 0u << 57u << 3u << 700u << false << false;
        QTest::newRow("user without cloud id") << 0u << 57u << 0u << 700u << 0u << false << false;
        QTest::newRow("already in line") << 0u << 57u << 57u << 700u << 700u << false << false;
    }

    void repair()
    {
        QFETCH(uint, avancement);
        QFETCH(uint, caseUser);
        QFETCH(uint, userCloud);
        QFETCH(uint, caseCompany);
        QFETCH(uint, companyCloud);
        QFETCH(bool, storeUser);
        QFETCH(bool, storeCompany);
        const FicheLoad::CloudIdRepair r
            = FicheLoad::cloudIdRepair(avancement, caseUser, userCloud, caseCompany, companyCloud);
        QCOMPARE(r.storeUser, storeUser);
        QCOMPARE(r.storeCompany, storeCompany);
    }

    void roundTrip()
    {
        const QByteArray teeth = FicheRecord::encodeListeDents({ 21, 22 });
        const uint id = storeCase(0, wholeCalibration(), true,
            QStringLiteral("UPDATE fiche SET sexe_age = 2045, listeDents = X'%2', "
                           "VARCHAR1 = 'numBonCommande:BC-9;shadeComment:clair' "
                           "WHERE idFiche = %1")
                .arg(QStringLiteral("%1"), QString::fromLatin1(teeth.toHex())));
        QVERIFY(id);
        SQL_tools sql;
        societe company(&sql);
        company.idCloud = 700;
        company.login = QStringLiteral("1labo");
        utilisateur user(&sql);
        user.idCloud = 57;
        fiche editor(&sql, &user, &company, nullptr, nullptr);
        QSignalSpy active(&editor, &fiche::setUiActive);
        QSignalSpy inactive(&editor, &fiche::setUiInactive);

        QVERIFY(editor.loadFiche(id));
        const FicheDocument& doc = editor.document();
        QCOMPARE(doc.idFiche, id);
        QCOMPARE(int(doc.referenceTooth), 11);
        QCOMPARE(int(doc.productionTooth), 24);
        QCOMPARE(int(doc.sexe), 2);
        QCOMPARE(int(doc.age), 45);
        QCOMPARE(int(doc.exigenceTrans), -10);
        QCOMPARE(doc.productionTeeth, QList<int>({ 21, 22 }));
        QCOMPARE(doc.photo_dent, m_rig.capture.photo_dent);
        QCOMPARE(doc.carte_dent, m_rig.capture.carte_dent);
        QCOMPARE(doc.matrice_alpha.size(), 168);
        QCOMPARE(doc.calibrationBlock.size(), 52);
        QCOMPARE(doc.numBonCommande, QStringLiteral("BC-9"));
        QCOMPARE(doc.shadeComment, QStringLiteral("clair"));
        QVERIFY(doc.orderNotRequiredFlag);
        QVERIFY(doc.isIntensityLambdas);
        QVERIFY(!doc.mImage->shadeGuides.isEmpty());
        QCOMPARE(doc.date_creation.timeSpec(), Qt::UTC);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Fiche numéro %1").arg(id));
        QCOMPARE(inactive.count(), 1);
        QCOMPARE(active.count(), 1);
        // Case in preparation: the sender is brought in line with the user.
        QCOMPARE(doc.idCloudUser1, 57u);
        QCOMPARE(sql.getFicheById(id).idCloudUser1, 57u);
        QCOMPARE(sql.getFicheById(id).idCloudSociete, 700u);
    }

    void olderCaptureIgnoresTheCalibrationTail()
    {
        const uint id = storeCase(1, wholeCalibration(), false);
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(editor.loadFiche(id));
        QVERIFY(editor.document().calibrationBlock.isEmpty());
        QVERIFY(!editor.document().orderNotRequiredFlag);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::newRow("alpha matrix only on an intensity capture") << "calibration"
                                                                   << "Erreur lors du chargement de la fiche";
        QTest::newRow("missing row") << "missing"
                                     << "Erreur lors du chargement de la fiche";
        QTest::newRow("no guide") << "noguide"
                                  << "Ouverture de la fiche impossible.\nAucun fichier de teinte présent sur le "
                                     "programme. Veuillez vous reporter au manuel d'utilisation.";
    }

    void refusals()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        uint id = 0;
        if (what == QLatin1String("calibration"))
            id = storeCase(0, synth::identityAlphaMatrix());
        else if (what == QLatin1String("missing"))
            id = 4242;
        else {
            id = storeCase(0, wholeCalibration());
            KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, m_noGuides.path());
        }
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QSignalSpy active(&editor, &fiche::setUiActive);
        DialogAnswers answers;
        QVERIFY(!editor.loadFiche(id));
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Erreur"));
        QCOMPARE(answers.boxes.first().text, text);
        QCOMPARE(answers.boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(active.count(), 0);
    }

    void minusOneDoesNothing()
    {
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QSignalSpy inactive(&editor, &fiche::setUiInactive);
        LogCapture log;
        DialogAnswers answers;
        QVERIFY(!editor.loadFiche(uint(-1)));
        QCOMPARE(inactive.count(), 0);
        QVERIFY(!log.contains(QStringLiteral("connecting")));
        QVERIFY(answers.boxes.isEmpty());
    }

    void damagedPicturesLeaveTheirMembersEmpty()
    {
        const uint id = storeCase(1, wholeCalibration(), true,
            QStringLiteral("UPDATE fiche SET photo_dent = X'0004E20078DA0102', "
                           "carte_dent = X'00001000', contexte1 = X'7FFFFFFF789C' "
                           "WHERE idFiche = %1"));
        SQL_tools sql;
        fiche editor(&sql, nullptr, nullptr, nullptr, nullptr);
        QVERIFY(editor.loadFiche(id));
        QVERIFY(editor.document().photo_dent.isEmpty());
        QVERIFY(editor.document().carte_dent.isEmpty());
        QVERIFY(editor.document().contexte1.isEmpty());
        QVERIFY(!editor.isCaptureValid());
    }
};

QTEST_MAIN(TestFicheLoad)
#include "tst_ficheload.moc"

// What the case editor hands to the order documents (the two parties'
// addresses, the zone maps) and the choice of the receiving laboratory, on
// real local and cloud databases.
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "core/config.h"
#include "editor/fichedocument.h"
#include "editor/ficheprintdata.h"
#include "editor/ui/fiche.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"

#include "ui_fiche.h"

#include <QGridLayout>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace PeopleFixture;

// Checks the addresses and zone maps a case editor supplies for printing, and how the receiving
// laboratory is chosen, shown and renamed. Each test starts from fresh local and cloud databases,
// with m_company and m_user as the signed-in side. It stores a case with storeCase, bends the row
// with a SQL fragment, and opens it with openCase. Results are read from the editor, from the
// stored row, or from message boxes answered by a helper. Company changes are made before the
// editor is opened, and the cloud is cut only after that.
class TestFichePrint : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;
    QScopedPointer<SQL_tools> m_sql;
    std::unique_ptr<societe> m_company;
    std::unique_ptr<utilisateur> m_user;

    // Stores a case sent by the practice and returns its id. The set text is pasted as it stands
    // into the SET part of an UPDATE, so a test can give any columns of the row, for example
    // "idCloudSociete2 = 0, idCloudUser2 = 7".
    uint storeCase(const QString& set = QString())
    {
        const QVector<int> ints = { 0, 0, 0, 3, int(OwnSociete), 0, 0, 0, int(CloudAnne), 1 };
        const QStringList strings = { QStringLiteral("Cabinet stocké"), QStringLiteral("Durand"),
            QStringLiteral("Labo stocké"), QString(), QString(), QString() };
        const uint id
            = m_sql->addFiche(ints, strings, { m_rig.capture.storedPhotoDent(), m_rig.capture.storedCarteDent() },
                QDateTime(), synth::identityAlphaMatrix() + synth::defaultCalibrationBlock());
        if (id && !set.isEmpty())
            TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET %1 WHERE idFiche = %2").arg(set).arg(id));
        return id;
    }

    // Reads one column of the case from the database itself, so a check sees what was stored and
    // not what the editor holds in memory.
    static QVariant column(uint id, const QString& name)
    {
        return adminValue(false, name, QStringLiteral("fiche"), QStringLiteral("WHERE idFiche = %1").arg(id));
    }

    // Returns null when the case cannot be opened, so callers verify the pointer before using it.
    // The editor keeps company with raw pointers to m_sql, m_user and m_company and must be gone
    // before cleanup releases them; a local variable in the test ensures that.
    std::unique_ptr<fiche> openCase(uint id, bool show = true)
    {
        auto editor = std::make_unique<fiche>(m_sql.data(), m_user.get(), m_company.get(), nullptr, nullptr);
        if (!EditorFixture::openForTest(*editor, id))
            return nullptr;
        if (show)
            editor->showFiche();
        return editor;
    }

    // Adds a contact without a cloud id. Its local id is fixed at 7, the number the data rows use
    // in idCloudUser2, so the two must be changed together.
    uint addManualContact(const QString& name = QStringLiteral("Labo Manuel"))
    {
        // Apostrophes in the name are doubled so that it stays inside its SQL literal: L'Atelier
        // would be sent as L''Atelier.
        TestDbServer::execLocal(QStringLiteral(
            "INSERT INTO contact (IdContact, IdUser, contactIdCloud, contactName, contactCplName, adresse, contactZip, "
            "contactCity, contactPhone, email, contactDateLastUse) VALUES (7, 3, 0, '%1', 'Céramique', "
            "'5 quai d''Aval', '38000', 'Grenoble', '0476000000', 'manuel@labo.example', '2024-01-01 00:00:00')")
                                    .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''"))));
        return 7;
    }

private slots:
    void initTestCase() { QVERIFY(m_rig.start()); }

    void init()
    {
        QVERIFY(freshLocal(m_sql));
        QVERIFY(setUpCloud(*m_sql));
        // Set again for each test and read back at once, so a missing guide directory stops the
        // test here and not later as a puzzling result in the editor.
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, m_rig.guides.path());
        QCOMPARE(KvConfig::getString(KvConfig::Key::ShadeGuideBaseDir), m_rig.guides.path());
        QVERIFY(QDir(m_rig.guides.path() + QStringLiteral("/shade_data")).exists());
        m_company = std::make_unique<societe>(m_sql.data());
        m_company->idCloud = OwnSociete;
        m_company->login = Login;
        m_company->nom = QStringLiteral("Cabinet Martin");
        m_company->complement_nom = QStringLiteral("Drs Martin");
        m_company->adresse = QStringLiteral("1 rue Haute");
        m_company->code_postal = QStringLiteral("69001");
        m_company->ville = QStringLiteral("Lyon");
        m_company->telephone = QStringLiteral("0401020304");
        m_user = std::make_unique<utilisateur>(m_sql.data());
        m_user->idCloud = CloudAnne;
    }

    // Released in the reverse order of init, because the user and the company were both built with
    // a pointer to m_sql.
    void cleanup()
    {
        m_user.reset();
        m_company.reset();
        m_sql.reset();
    }

    // Each row gives the changes to the case, the cloud id of the signed-in company, whether the
    // cloud is cut, and the name and town expected for both parties. A party whose record cannot
    // be read falls back to the name stored in the case, with an empty town.
    void addresses_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<uint>("ownCompany");
        QTest::addColumn<bool>("cloudDown");
        QTest::addColumn<QStringList>("sender"); // name, town
        QTest::addColumn<QStringList>("recipient");
        QTest::newRow("never sent") << "idCloudFiche = 0, idCloudSociete = 4, idCloudSociete2 = 2" << OwnSociete
                                    << false << QStringList { "Cabinet Martin", "Lyon" }
                                    << QStringList { "Labo Alpha", "Paris" };
        QTest::newRow("laboratory side") << "avancement = 1, idCloudFiche = 99, idCloudSociete = 1, idCloudSociete2 = 2"
                                         << LaboAlpha << false << QStringList { "Cabinet Martin", "Lyon" }
                                         << QStringList { "Alpha ici", "Paris" };
        QTest::newRow("manual contact") << "idCloudSociete2 = 0, idCloudUser2 = 7" << OwnSociete << false
                                        << QStringList { "Cabinet Martin", "Lyon" }
                                        << QStringList { "Labo Manuel", "Grenoble" };
        // Only contact 7 is added by the test, so 70 stands for one that no longer exists and the
        // recipient comes from the case row.
        QTest::newRow("deleted contact") << "idCloudSociete2 = 0, idCloudUser2 = 70" << OwnSociete << false
                                         << QStringList { "Cabinet Martin", "Lyon" }
                                         << QStringList { "Labo stocké", "" };
        // A company without a cloud id sends by mail or as a PDF to a manual
        // contact (cloud id 0 as well): the contact is the recipient.
        QTest::newRow("no cloud id, manual contact")
            << "idCloudSociete = 0, idCloudSociete2 = 0, idCloudUser2 = 7" << 0u << false
            << QStringList { "Cabinet Martin", "Lyon" } << QStringList { "Labo Manuel", "Grenoble" };
        QTest::newRow("no cloud id, deleted contact")
            << "idCloudSociete = 0, idCloudSociete2 = 0, idCloudUser2 = 70" << 0u << false
            << QStringList { "Cabinet Martin", "Lyon" } << QStringList { "Labo stocké", "" };
        // The sender needs the cloud and falls back to the stored name. The recipient is the
        // signed-in laboratory, whose own record is at hand, so its name and town remain complete.
        QTest::newRow("unreachable cloud")
            << "avancement = 1, idCloudFiche = 99, idCloudSociete = 1, idCloudSociete2 = 2" << LaboAlpha << true
            << QStringList { "Cabinet stocké", "" } << QStringList { "Alpha ici", "Paris" };
    }

    // The company is adjusted before the editor is opened, so that the editor sees the side it is
    // meant to print for.
    void addresses()
    {
        QFETCH(QString, set);
        QFETCH(uint, ownCompany);
        QFETCH(bool, cloudDown);
        QFETCH(QStringList, sender);
        QFETCH(QStringList, recipient);
        addManualContact();
        const uint id = storeCase(set);
        QVERIFY(id);
        if (ownCompany == LaboAlpha) {
            // The laboratory prints itself from its own record.
            m_company->idCloud = LaboAlpha;
            m_company->login = QStringLiteral("1labo-alpha");
            m_company->nom = QStringLiteral("Alpha ici");
            m_company->ville = QStringLiteral("Paris");
        } else {
            m_company->idCloud = ownCompany;
        }
        auto editor = openCase(id, false);
        QVERIFY(editor);
        // Cut after the case is open, so that only the reading of the addresses meets the failure.
        if (cloudDown)
            makeCloudUnreachable(*m_sql);
        const OrderAddressLines lines = editor->orderAddressLines();
        QCOMPARE(lines.senderName, sender.at(0));
        QCOMPARE(lines.senderTown, sender.at(1));
        QCOMPARE(lines.recipientName, recipient.at(0));
        QCOMPARE(lines.recipientTown, recipient.at(1));
        QCOMPARE(lines.ageText, QStringLiteral("0"));
    }

    // Modes that divide the tooth into zones carry a drawn outline; the per-pixel mode has none.
    void zoneMapOutline_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("outlined");
        QTest::newRow("one zone") << 0 << true;
        QTest::newRow("three bands") << 2 << true;
        QTest::newRow("nine zones") << 5 << true;
        QTest::newRow("per pixel") << 6 << false;
    }

    void zoneMapOutline()
    {
        QFETCH(int, mode);
        QFETCH(bool, outlined);
        const uint id = storeCase();
        auto editor = openCase(id, false);
        QVERIFY(editor);
        const QImage map = editor->printZoneMap(mode);
        QVERIFY(!map.isNull());
        // Counts pixels of exactly the grey 70, 70, 70. The limit of 100 leaves room for a few map
        // pixels that happen to have this colour without a line being drawn.
        int outline = 0;
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x)
                outline += map.pixel(x, y) == qRgb(70, 70, 70);
        QCOMPARE(outline > 100, outlined);
    }

    // A choice reads "company id;contact id;name". A non-zero company id wins and the contact id
    // is stored as 0, so "12;5;Lab" gives 12 and 0, while "0;5;Lab" gives 0 and 5. The name is
    // everything after the second semicolon, further semicolons included. A refused text leaves
    // the starting values 3, 9 and "Labo stocké".
    void laboratoryChoice_data()
    {
        QTest::addColumn<QString>("colString");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<uint>("idCloudSociete2");
        QTest::addColumn<uint>("idCloudUser2");
        QTest::addColumn<QString>("name");
        QTest::newRow("cloud laboratory") << "12;5;Lab" << true << 12u << 0u << "Lab";
        QTest::newRow("manual contact") << "0;5;Lab" << true << 0u << 5u << "Lab";
        QTest::newRow("name with ;") << "0;5;Lab;Nord" << true << 0u << 5u << "Lab;Nord";
        QTest::newRow("not a choice") << "Lab" << false << 3u << 9u << "Labo stocké";
        QTest::newRow("id not a number") << "x;5;Lab" << false << 3u << 9u << "Labo stocké";
    }

    void laboratoryChoice()
    {
        QFETCH(QString, colString);
        QFETCH(bool, stored);
        QFETCH(uint, idCloudSociete2);
        QFETCH(uint, idCloudUser2);
        QFETCH(QString, name);
        // The ids start at 3 and 9, values no accepted choice here produces, so an unchanged row
        // can be told from one that was rewritten.
        const uint id = storeCase(QStringLiteral("idCloudSociete2 = 3, idCloudUser2 = 9"));
        auto editor = openCase(id);
        QVERIFY(editor);
        // The signal is overloaded, so the version taking a uint has to be named. The spy is
        // attached after the open and counts only what the choice itself emits.
        QSignalSpy changed(editor.get(), qOverload<uint>(&fiche::ficheStringChanged));
        QCOMPARE(editor->setCollaborateur(colString), stored);
        QCOMPARE(column(id, QStringLiteral("idCloudSociete2")).toUInt(), idCloudSociete2);
        QCOMPARE(column(id, QStringLiteral("idCloudUser2")).toUInt(), idCloudUser2);
        QCOMPARE(column(id, QStringLiteral("nom_societe2")).toString(), name);
        // The document in memory must agree with the row, whether the choice was stored or
        // refused.
        QCOMPARE(editor->document().idCloudSociete2, idCloudSociete2);
        QCOMPARE(editor->document().idCloudUser2, idCloudUser2);
        if (stored) {
            QCOMPARE(editor->ui->butCollaborateur->text(), name);
            QCOMPARE(editor->ui->butVal->toolTip(), QStringLiteral("ENVOYER"));
            QCOMPARE(changed.count(), 1);
        }
    }

    // Going from a cloud laboratory to a manual contact must clear the company id as well as set
    // the contact: 12 and 0 become 0 and 7. A leftover 12 would still name the first laboratory.
    void lastChoiceKept()
    {
        const uint id = storeCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        QVERIFY(editor->setCollaborateur(QStringLiteral("12;5;Lab")));
        QVERIFY(editor->setCollaborateur(QStringLiteral("0;7;Labo Manuel")));
        QCOMPARE(column(id, QStringLiteral("idCloudSociete2")).toUInt(), 0u);
        QCOMPARE(column(id, QStringLiteral("idCloudUser2")).toUInt(), 7u);
        QCOMPARE(column(id, QStringLiteral("nom_societe2")).toString(), QStringLiteral("Labo Manuel"));
    }

    // Only the login differs from the practice used elsewhere; the cloud id stays OwnSociete. The
    // refusal must show one warning and leave the stored laboratory name alone.
    void laboratoryAccountRefused()
    {
        const uint id = storeCase();
        m_company->login = QStringLiteral("1labo-alpha");
        auto editor = openCase(id);
        QVERIFY(editor);
        // Has to exist before the call, since it answers the box that opens during it.
        DialogAnswers answers;
        editor->chooseACollaborateur();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(answers.boxes.first().title, QStringLiteral("Attention"));
        QCOMPARE(column(id, QStringLiteral("nom_societe2")).toString(), QStringLiteral("Labo stocké"));
    }

    // The cells of the information box's grid, "label|value" per row, each
    // cell's text format checked on the way; empty when no box opened.
    static QStringList showInformation(fiche& editor, int& shown, bool& plainText)
    {
        DialogPoller<QMessageBox> boxes;
        QStringList grid;
        plainText = true;
        // Queued before the call that opens the box, and run while that call is still in progress.
        // The captured locals are therefore alive when the grid is read.
        boxes.queue([&](QMessageBox& box) {
            auto* layout = qobject_cast<QGridLayout*>(box.layout());
            // If the box has no grid layout the loop does not run, and the caller sees an empty
            // list instead of a crash.
            for (int row = 0; layout && row < layout->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < 2; ++column) {
                    QLayoutItem* item = layout->itemAtPosition(row, column);
                    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
                    if (label) {
                        // One label in another text format is enough to turn the flag false for
                        // the whole box.
                        plainText = plainText && label->textFormat() == Qt::PlainText;
                        cells << label->text();
                    }
                }
                // Rows without two labels, such as one holding buttons, are left out.
                if (cells.size() == 2)
                    grid << cells.join(QLatin1Char('|'));
            }
            // Closes the box so that chooseACollaborateur can return.
            box.done(0);
        });
        editor.chooseACollaborateur();
        shown = boxes.shown;
        return grid;
    }

    // Every row sets avancement = 1, and the box then describes the other party: the laboratory
    // for a practice, the sender for a laboratory. Expected entries must match a whole
    // "label|value" row, spaces included; unexpected ones are only label beginnings. An Email row
    // belongs to manual contacts. An unknown company, such as 55, still gets its labels, with
    // empty values.
    void informationGrid_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<uint>("ownCompany");
        QTest::addColumn<QString>("contactName");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("unexpected");
        QTest::newRow("practice, cloud laboratory")
            << "avancement = 1, idCloudSociete2 = 2, idCloudFiche = 99" << OwnSociete << "Labo Manuel"
            << QStringList { "Société : |Labo Alpha", "Ville : |Paris", "Activité :|Prothésiste" }
            << QStringList { "Email :" };
        QTest::newRow("practice, manual contact")
            << "avancement = 1, idCloudSociete2 = 0, idCloudUser2 = 7" << OwnSociete << "Labo Manuel"
            << QStringList { "Société : |Labo Manuel", "Email :|manuel@labo.example" } << QStringList();
        QTest::newRow("laboratory side")
            << "avancement = 1, idCloudSociete = 1, idCloudUser1 = 11, idCloudSociete2 = 2, idCloudFiche = 99"
            << LaboAlpha << "Labo Manuel"
            << QStringList { "Société : |Cabinet Martin", "Emmeteur : |Anne Martin", "Activité :|Praticien" }
            << QStringList { "Email :" };
        // Tags and entities in a name must appear letter for letter, which is why the test also
        // requires each label to be plain text.
        QTest::newRow("markup in a value")
            << "avancement = 1, idCloudSociete2 = 0, idCloudUser2 = 7" << OwnSociete
            << "<b>Labo</b> <img src=\"x.png\"> &amp;"
            << QStringList { "Société : |<b>Labo</b> <img src=\"x.png\"> &amp;" } << QStringList();
        QTest::newRow("no such company") << "avancement = 1, idCloudSociete2 = 55, idCloudFiche = 99" << OwnSociete
                                         << "Labo Manuel"
                                         << QStringList { "Société : |", "Ville : |", "Activité :|Prothésiste" }
                                         << QStringList();
    }

    // The contact is added for every row, also where the case points to a cloud company, so the
    // box has to pick its source from the case's ids.
    void informationGrid()
    {
        QFETCH(QString, set);
        QFETCH(uint, ownCompany);
        QFETCH(QString, contactName);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, unexpected);
        addManualContact(contactName);
        const uint id = storeCase(set);
        m_company->idCloud = ownCompany;
        auto editor = openCase(id);
        QVERIFY(editor);
        int shown = 0;
        bool plainText = false;
        const QStringList grid = showInformation(*editor, shown, plainText);
        QCOMPARE(shown, 1);
        QVERIFY(plainText);
        for (const QString& row : expected)
            QVERIFY2(grid.contains(row), qPrintable(grid.join(QLatin1Char('\n'))));
        for (const QString& label : unexpected) {
            for (const QString& row : grid)
                QVERIFY2(!row.startsWith(label), qPrintable(row));
        }
    }

    void informationAfterFailedRead_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<uint>("ownCompany");
        QTest::newRow("practice side") << "avancement = 1, idCloudSociete2 = 2, idCloudFiche = 99" << OwnSociete;
        QTest::newRow("laboratory side")
            << "avancement = 1, idCloudSociete = 1, idCloudUser1 = 11, idCloudSociete2 = 2, idCloudFiche = 99"
            << LaboAlpha;
    }

    // A read that fails differs from one that finds nothing: the unknown company in
    // informationGrid still opens a box, while here no box may open on either side.
    void informationAfterFailedRead()
    {
        QFETCH(QString, set);
        QFETCH(uint, ownCompany);
        const uint id = storeCase(set);
        m_company->idCloud = ownCompany;
        auto editor = openCase(id);
        QVERIFY(editor);
        // The case is already open, so the failure falls on the read made for the box.
        makeCloudUnreachable(*m_sql);
        int shown = 0;
        bool plainText = false;
        showInformation(*editor, shown, plainText);
        QCOMPARE(shown, 0);
    }

    // The case still carries the old name "Ancien" while contact 7 is called "Labo Manuel". The
    // update must put the contact's present name on the button and emit contactChanged once.
    void contactRenamed()
    {
        addManualContact();
        const uint id = storeCase(QStringLiteral("idCloudSociete2 = 0, idCloudUser2 = 7, nom_societe2 = 'Ancien'"));
        auto editor = openCase(id);
        QVERIFY(editor);
        QSignalSpy changed(editor.get(), &fiche::contactChanged);
        editor->updateButCollaboOnContactUpdat();
        QCOMPARE(editor->ui->butCollaborateur->text(), QStringLiteral("Labo Manuel"));
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(TestFichePrint)
#include "tst_ficheprint.moc"

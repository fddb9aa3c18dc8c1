// The validation button on real databases: a case for a manual contact
// validated as a PDF, and the archive of a validated case; and the export of
// the case file.
#include "editorfixture.h"
#include "editorrig.h"
#include "tests/store/peoplefixture.h"
#include "tests/support/dialogpoller.h"
#include "tests/support/guistallwatch.h"
#include "tests/support/testdbserver.h"
#include "tests/support/testhome.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/testphoto.h"
#include "tools/synthetic/synthetic.h"

#include "core/config.h"
#include "core/constants.h"
#include "dispatch/ui/printer.h"
#include "dispatch/ui/sendfichedialog.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/dbsettings.h"
#include "store/ficherecord.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <optional>

using namespace PeopleFixture;

// Presses the validation button on cases in several states, with dialogs answered in advance, and
// checks the files, the signals and the row that result. A new case is validated as a PDF, a
// validated one is archived and its row removed, and a received one tries to ship; saveFiche is
// tested beside them by exporting a case and importing it again. Answers have to be queued before
// butValid, which returns only after its dialogs are closed. Each test gets fresh databases and an
// empty export folder from init.
class TestFicheValidate : public QObject
{
    Q_OBJECT

private:
    EditorRig m_rig;
    // Declared before the company and the user, which are built on its pointer; cleanup releases
    // them in the opposite order.
    QScopedPointer<SQL_tools> m_sql;
    std::unique_ptr<societe> m_company;
    std::unique_ptr<utilisateur> m_user;

    // The argument goes into an UPDATE as its SET clause, so it can't be empty and callers quote
    // their own values.
    uint storeCase(const QString& set)
    {
        const QVector<int> ints = { 0, 0, 0, 3, int(OwnSociete), 0, 0, 0, int(CloudAnne), 1 };
        // The patient's last name has a slash on purpose: it can't stand in a file name, and the
        // PDF path must show how it is replaced.
        const QStringList strings = { QStringLiteral("Cabinet"), QStringLiteral("a/b"), QStringLiteral("Labo Manuel"),
            QString(), QString(), QString() };
        const uint id
            = m_sql->addFiche(ints, strings, { m_rig.capture.storedPhotoDent(), m_rig.capture.storedCarteDent() },
                QDateTime(), synth::identityAlphaMatrix() + synth::defaultCalibrationBlock());
        if (id)
            TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET %1 WHERE idFiche = %2").arg(set).arg(id));
        return id;
    }

    static QVariant column(uint id, const QString& name)
    {
        return adminValue(false, name, QStringLiteral("fiche"), QStringLiteral("WHERE idFiche = %1").arg(id));
    }

    // The printer stays the caller's and is only needed for archiving. A test that passes one
    // declares it before the editor, so that it is destroyed after it. The result is null when the
    // case can't be opened.
    std::unique_ptr<fiche> openCase(uint id, printer* documents = nullptr)
    {
        auto editor = std::make_unique<fiche>(m_sql.data(), m_user.get(), m_company.get(), nullptr, documents);
        if (!EditorFixture::openForTest(*editor, id))
            return nullptr;
        editor->showFiche();
        return editor;
    }

    // A case for the manual contact 7 with both teeth and a name.
    uint storeManualContactCase()
    {
        // IGNORE matters because a test can call this twice on the same database, and the second
        // insert would otherwise fail on contact 7.
        TestDbServer::execLocal(QStringLiteral(
            "INSERT IGNORE INTO contact (IdContact, IdUser, contactIdCloud, contactName, contactCplName, adresse, "
            "contactZip, contactCity, contactPhone, email, contactDateLastUse) VALUES (7, 3, 0, 'Labo Manuel', '', "
            "'', '38000', 'Grenoble', '', 'manuel@labo.example', '2024-01-01 00:00:00')"));
        return storeCase(QStringLiteral("idCloudSociete2 = 0, idCloudUser2 = 7, prenom = 'c:d', id_dent = 1111"));
    }

    // Validates the open case as a simple PDF through the send dialog.
    void validateAsPdf(fiche& editor, DialogAnswers& answers)
    {
        DialogPoller<SendFicheDialog> poller;
        poller.queue([](SendFicheDialog& dialog) {
            // A manual contact has no cloud account, so the dialog must not offer to send the
            // order there.
            QVERIFY(!dialog.findChild<QToolButton*>(QStringLiteral("butCloudCommande"))->isEnabled());
            dialog.actionSimple->trigger();
            dialog.findChild<QPushButton*>(QStringLiteral("butValid"))->click();
        });
        // Answers the confirmation that follows the send dialog. It must be queued before
        // butValid, which waits for it.
        answers.queueBox(QMessageBox::Ok);
        // No order form for this kind: the send path alone is under test.
        editor.document().orderKind = 2;
        editor.butValid();
        QCOMPARE(poller.shown, 1);
    }

private slots:
    void initTestCase()
    {
        TestHome::setUp();
        QVERIFY(m_rig.start());
    }

    void init()
    {
        QVERIFY(freshLocal(m_sql));
        QVERIFY(setUpCloud(*m_sql));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, m_rig.guides.path());
        m_company = std::make_unique<societe>(m_sql.data());
        m_company->idCloud = OwnSociete;
        m_company->nom = QStringLiteral("Cabinet Martin");
        m_user = std::make_unique<utilisateur>(m_sql.data());
        m_user->idCloud = CloudAnne;
        // A PDF left over from an earlier test on the same day would turn the next one into a "
        // (2)" file, and the expected paths would no longer match.
        QDir(ImportExportDir()).removeRecursively();
    }

    void cleanup()
    {
        m_user.reset();
        m_company.reset();
        m_sql.reset();
    }

    void manualContactValidatedAsPdf()
    {
        const uint id = storeManualContactCase();
        QVERIFY(id);
        auto editor = openCase(id);
        QVERIFY(editor);
        // Makes sure the case has a computed zoning, so that the order is validated with something
        // to print.
        QVERIFY(editor->document().mResultSnake.count > 0);
        QString path;
        {
            // These answers live only inside the block; the second validation below starts with
            // its own, and its counts begin at zero.
            DialogAnswers answers;
            QSignalSpy closed(editor.get(), &fiche::ficheClose);
            QSignalSpy state(editor.get(), &fiche::FicheUIsetAvancement);
            validateAsPdf(*editor, answers);

            QCOMPARE(answers.boxes.size(), 1);
            QCOMPARE(answers.boxes.first().title, QStringLiteral("Information :"));
            QCOMPARE(answers.boxes.first().text, QStringLiteral("Vous êtes sur le point de valider la commande."));
            // The file name is last name, first name and date joined by underscores, with
            // forbidden characters replaced by the same sign: "a/b" and "c:d" give "a_b_c_d_" and
            // then today's date.
            path = ImportExportDir()
                + QStringLiteral("/a_b_c_d_%1.pdf").arg(QDate::currentDate().toString(DateFormatDashed));
            QCOMPARE(answers.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(path) }));
            QFile pdf(path);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            QCOMPARE(pdf.read(5), QByteArray("%PDF-"));
            // State 4 is the validated one. The state signal and the close signal must each come
            // exactly once.
            QCOMPARE(column(id, QStringLiteral("avancement")).toInt(), 4);
            QCOMPARE(state.count(), 1);
            QCOMPARE(closed.count(), 1);
        }

        // A second validation PDF of that patient on the same day keeps the
        // first. No program opens it here: the case is validated all the
        // same, and a box says where the PDF is.
        const uint second = storeManualContactCase();
        auto other = openCase(second);
        QVERIFY(other);
        DialogAnswers again;
        // Makes opening the PDF fail, as on a computer with no program for it.
        again.setOpenResult(false);
        validateAsPdf(*other, again);
        // Cutting four characters removes ".pdf", so the number goes between the date and the
        // extension.
        const QString secondPath = path.left(path.size() - 4) + QStringLiteral(" (2).pdf");
        QCOMPARE(again.openedUrls, (QList<QUrl> { QUrl::fromLocalFile(secondPath) }));
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::exists(secondPath));
        QCOMPARE(column(second, QStringLiteral("avancement")).toInt(), 4);
        // The first box is the confirmation, the second tells where the file is because it could
        // not be opened.
        QCOMPARE(again.boxes.size(), 2);
        QCOMPARE(again.boxes.last().title, QStringLiteral("Fichier enregistré"));
        // The box shows the path with the platform's own separators, so the expected path is
        // converted before the search.
        QVERIFY2(again.boxes.last().text.contains(QDir::toNativeSeparators(secondPath)),
            qPrintable(again.boxes.last().text));
    }

    // "Valider en PDF" detailed with four camera photos: from the
    // confirmation on, the document is painted while the window answers.
    void detailedPdfWhileTheWindowAnswers()
    {
        const uint id = storeManualContactCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        FicheDocument& doc = editor->document();
        // The same large photo fills all four context places, which makes the detailed document
        // heavy enough to paint for the timing to mean something.
        doc.contexte1 = doc.contexte2 = doc.contexte3 = doc.contexte4 = cameraPhoto();
        doc.orderKind = 2;
        DialogAnswers answers;
        // Left empty at first, because the measuring must not start with the test: the send dialog
        // before it would count as well.
        std::optional<GuiStallWatch> stalls;
        DialogPoller<SendFicheDialog> poller;
        poller.queue([](SendFicheDialog& dialog) {
            dialog.actionDetaille->trigger();
            dialog.findChild<QPushButton*>(QStringLiteral("butValid"))->click();
        });
        // Runs while the confirmation box is open, so the watch covers the painting that follows
        // the answer and not the opening of the send dialog.
        answers.whileNextOpen = [&] { stalls.emplace(); };
        answers.queueBox(QMessageBox::Ok);
        editor->butValid();
        // Fails if the confirmation never opened, and has to come before the value is used.
        QVERIFY(stalls);
        qInfo() << "longest stall (ms):" << stalls->longest();
        QVERIFY2(stalls->longest() < GuiStallWatch::BoundMs, qPrintable(QString::number(stalls->longest())));
        QCOMPARE(answers.openedUrls.size(), 1);
        QFile pdf(answers.openedUrls.first().toLocalFile());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        // The closing marker shows that the document was written to its end and not only begun.
        QVERIFY(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF"));
        // The file painted under a provisional name must not remain beside the finished one.
        QVERIFY(!QFile::exists(ArchiveCopy::paintingPath(pdf.fileName())));
        QCOMPARE(column(id, QStringLiteral("avancement")).toInt(), 4);
    }

    void pdfRefusedLeavesCase()
    {
        const uint id = storeManualContactCase();
        auto editor = openCase(id);
        QVERIFY(editor);
        DialogAnswers answers;
        DialogPoller<SendFicheDialog> poller;
        poller.queue([](SendFicheDialog& dialog) {
            dialog.actionDetaille->trigger();
            dialog.findChild<QPushButton*>(QStringLiteral("butValid"))->click();
        });
        // Cancel at the confirmation is the case under test: no PDF is opened, the state stays 0
        // and the editor isn't closed.
        answers.queueBox(QMessageBox::Cancel);
        editor->document().orderKind = 2;
        QSignalSpy closed(editor.get(), &fiche::ficheClose);
        editor->butValid();
        QVERIFY(answers.openedUrls.isEmpty());
        QCOMPARE(column(id, QStringLiteral("avancement")).toInt(), 0);
        QCOMPARE(closed.count(), 0);
    }

    void archiveBeforeRowGoes()
    {
        const uint id = storeManualContactCase();
        // In state 4 the same button archives instead of opening the send dialog, so the case is
        // put there directly.
        TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET avancement = 4 WHERE idFiche = %1").arg(id));
        QTemporaryDir archives;
        KvConfig::set(KvConfig::Key::ArchivePath, archives.path());
        // The printer must be declared before the editor that holds its pointer.
        printer documents;
        auto editor = openCase(id, &documents);
        QVERIFY(editor);
        DialogAnswers answers;
        answers.queueBox(QMessageBox::Ok);
        QSignalSpy deleted(editor.get(), &fiche::FicheUIdelete);
        editor->butValid();
        QCOMPARE(answers.boxes.size(), 1);
        QCOMPARE(deleted.count(), 1);
        // A query that finds no row gives an invalid value, which is how the removal shows; an
        // existing case would give its id.
        QVERIFY(!column(id, QStringLiteral("idFiche")).isValid());
        QStringList pdfs;
        // Subfolders are searched too, so the test counts the archived PDF without fixing how the
        // archive is laid out.
        QDirIterator it(archives.path(), { QStringLiteral("*.pdf") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            pdfs << it.next();
        QCOMPARE(pdfs.size(), 1);
    }
    // "Exporter la fiche": the case file lands in the chosen folder under the
    // patient's name and the case id, and imports back as the same case.
    void caseFileExported()
    {
        const uint id = storeManualContactCase();
        // Replaces the names with forbidden characters by plain ones, so the file name can be
        // compared with the patient's name as it is.
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("UPDATE fiche SET nom = 'Dupont', prenom = 'Jean' WHERE idFiche = %1").arg(id)));
        auto editor = openCase(id);
        QVERIFY(editor);
        QTemporaryDir folder;
        DialogAnswers answers;
        answers.queueFile(folder.path());
        editor->saveFiche();
        // The conditional avoids reading the first box of an empty list: the message arguments are
        // evaluated even when there is none.
        QVERIFY2(answers.boxes.isEmpty(), answers.boxes.isEmpty() ? "" : qPrintable(answers.boxes.first().text));
        QCOMPARE(answers.fileRequests.size(), 1);
        QCOMPARE(answers.fileRequests.first().kind, DialogAnswers::FileKind::Directory);
        QCOMPARE(answers.fileRequests.first().dir, ImportExportDir());

        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString name = files.first();
        QVERIFY2(name.startsWith(QStringLiteral("Jean Dupont ")), qPrintable(name));
        // The spaces around the number make it match as a whole word, so that id 1 is not found
        // inside 12.
        QVERIFY2(name.contains(QStringLiteral(" %1 ").arg(id)), qPrintable(name));
        QVERIFY2(name.endsWith(QStringLiteral(".file-user-NORVA")), qPrintable(name));

        // Read back: a new case of the same patient and capture, without its
        // receiver (it was never sent).
        QVERIFY(m_sql->importFiche(OwnSociete, 3, CloudAnne, QStringLiteral("Cabinet Martin"), folder.filePath(name),
            false));
        // Ids grow with each insert, so the highest one is the imported copy. Being greater than
        // the exported id shows that a new row was added and the old one not reused.
        const uint copy = adminValue(false, QStringLiteral("MAX(idFiche)"), QStringLiteral("fiche"), QString()).toUInt();
        QVERIFY(copy > id);
        const FicheRecord original = m_sql->getFicheById(id);
        const FicheRecord imported = m_sql->getFicheById(copy);
        QCOMPARE(imported.nom, QStringLiteral("Dupont"));
        QCOMPARE(imported.prenom, QStringLiteral("Jean"));
        QCOMPARE(imported.photo_dent, original.photo_dent);
        QCOMPARE(imported.carte_dent, original.carte_dent);
        QCOMPARE(imported.id_dent, original.id_dent);
        // The copy starts again at state 0 with no receiving company, whatever was stored in the
        // original.
        QCOMPARE(imported.avancement, 0u);
        QCOMPARE(imported.idCloudSociete2, 0u);
    }

    void shipNeedsConnectionAndSuccess_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("title");
        QTest::newRow("no connection") << false << "Erreur de connexion";
        QTest::newRow("ship refused by the cloud") << true << "Erreur";
    }

    // A received case the cloud does not know: the ship fails, and the case
    // and the editor stay.
    void shipNeedsConnectionAndSuccess()
    {
        QFETCH(bool, reachable);
        TestHttpServer server(TestHttpServer::Answer);
        QVERIFY(server.listen());
        {
            // The inner scope matters: the settings object writes its value out when destroyed, so
            // the new address is in place before the editor is opened.
            QSettings settings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE"));
            settings.setValue(
                DbSettings::KeyConnectivityTestUrl, reachable ? server.url() : TestHttpServer::refusedUrl());
        }
        const uint id = storeManualContactCase();
        // State 1 makes the button ship the case. Cloud id 999 has no counterpart in the cloud
        // database, so the ship must fail even when the connection works.
        TestDbServer::execLocal(
            QStringLiteral("UPDATE fiche SET avancement = 1, idCloudFiche = 999 WHERE idFiche = %1").arg(id));
        auto editor = openCase(id);
        QVERIFY(editor);
        DialogAnswers answers;
        DialogPoller<ShipDateDialog> poller;
        poller.queue([](ShipDateDialog& dialog) {
            dialog.boxDate->setChecked(false);
            dialog.accept();
        });
        QSignalSpy closed(editor.get(), &fiche::ficheClose);
        QSignalSpy deleted(editor.get(), &fiche::FicheUIdelete);
        editor->butValid();
        QCOMPARE(poller.shown, 1);
        // Both failures stop at one error box, and only its title tells them apart: a connection
        // error or a refusal by the cloud.
        QCOMPARE(answers.boxes.size(), 1);
        QTEST(answers.boxes.first().title, "title");
        QCOMPARE(closed.count(), 0);
        QCOMPARE(deleted.count(), 0);
        // After the failure the user must be able to try again, so the editor can't be left
        // disabled and the row has to keep state 1.
        QVERIFY(editor->isEnabled());
        QCOMPARE(column(id, QStringLiteral("avancement")).toInt(), 1);
    }
};

QTEST_MAIN(TestFicheValidate)
#include "tst_fichevalidate.moc"

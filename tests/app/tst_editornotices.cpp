// Where an editor opened from the main window tells a change it could not
// store: on its own banner, which the user sees, not on the main window's,
// which the editor covers.
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"
#include "tests/support/bannertexts.h"
#include "tests/support/testdbserver.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QComboBox>
#include <QPointer>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

// One case drives a real editor against the local test database: a trigger makes one store fail,
// then the texts of both banners are compared, and the same choice is made again with the trigger
// gone.
class TestEditorNotices : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Orvel_Tane> window;
    QTemporaryDir guides;

    // Reads the main window's banner through its "maj" texts, so the window must already be logged
    // in.
    QStringList warnings() const
    {
        QStringList texts;
        for (ScrollText* t : window->findChild<messenger*>()->findChildren<ScrollText*>(QStringLiteral("maj")))
            texts << t->property("text").toString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(setUpServer());
        QVERIFY(synth::writeFirstRunGuides(guides.path()));
    }

    // Runs even when a check has failed and left the test early, so no window outlives its test.
    void cleanup() { closeWindow(window); }

    void storeFailureIsToldInTheEditor()
    {
        QVERIFY(setUpCompany(false));
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, guides.path());
        const uint id = addCase({}, true);
        window = logIn();
        QVERIFY(window);
        FicheButton* button = buttonOf(*window, id);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QPointer<fiche> editor = window->openedFiches.value(id);
        QVERIFY(editor);
        auto* banner = editor->findChild<messenger*>();
        QVERIFY(banner);
        auto* sexe = editor->findChild<QComboBox*>(QStringLiteral("comboSexe"));
        QVERIFY(sexe);
        // Compared with later instead of an empty list, since the login may already have put
        // notices there.
        const QStringList before = warnings();

        // Created only once the editor is open, so that the login and the opening can still update
        // fiche.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("CREATE TRIGGER kv_refuse_fiche BEFORE UPDATE ON fiche FOR EACH "
                                                       "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")));
        sexe->setCurrentIndex(2);
        // Dropped before the comparisons: a failed one returns at once and would leave the trigger
        // in the database.
        QVERIFY(TestDbServer::execLocal(QStringLiteral("DROP TRIGGER kv_refuse_fiche")));

        const QString text
            = QStringLiteral("La modification (le sexe et l'âge du patient) n'a pas pu être enregistrée.");
        QCOMPARE(bannerTexts(banner), QStringList { text });
        QVERIFY(banner->isVisible());
        QCOMPARE(warnings(), before);

        // Stored at the next try: the editor's banner is clear again.
        sexe->setCurrentIndex(2);
        // Qt signals no change when the index set is already the current one, so this second
        // choice of 2 counts only if the refusal moved the box off it.
        QCOMPARE(bannerTexts(banner), QStringList());
        QCOMPARE(warnings(), before);
    }
};

QTEST_MAIN(TestEditorNotices)
#include "tst_editornotices.moc"

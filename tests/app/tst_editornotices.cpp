// What an open editor reports to the main window's banner: a change it could
// not store stays there as a warning until it is read.
#include "editor/ui/fiche.h"
#include "tests/app/casesfixture.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QPointer>
#include <QtTest>

using namespace MainWindowFixture;
using namespace CasesFixture;

class TestEditorNotices : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Orvel_Tane> window;
    QTemporaryDir guides;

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

    void cleanup() { closeWindow(window); }

    void storeFailureReachesTheBanner()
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
        const QStringList before = warnings();

        const QString text = QStringLiteral("La modification (le teintier) n'a pas pu être enregistrée.");
        emit editor->storeFailed(text);
        const QStringList after = warnings();
        QCOMPARE(after.size(), before.size() + 1);
        QVERIFY(after.contains(text));
    }
};

QTEST_MAIN(TestEditorNotices)
#include "tst_editornotices.moc"

// The company preferences the case editor reads when it is built.
#include "editorfixture.h"
#include "tests/support/testdbserver.h"

#include "editor/fichedocument.h"
#include "editor/fichepreferences.h"
#include "editor/ui/fiche.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "ui_fiche.h"

#include <QLabel>
#include <QtTest>

// Checks how the measuring unit is taken from a company's preference text, first through the
// parser alone and then through an editor built on a stored row. The text is a list of key:value
// pieces separated by semicolons. The database server is started once and the local database is
// reset before each test, so no preference row carries over.
class TestFichePreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(TestDbServer::start());
        EditorFixture::initResources();
    }
    void init() { QVERIFY(TestDbServer::resetLocal()); }

    // Only the exact piece prefMeasureUnit:inch selects inches. Key and value are case-sensitive,
    // a third item spoils the piece, and empty or unrelated pieces before it are passed over.
    void measureUnit_data()
    {
        QTest::addColumn<QString>("preferences");
        QTest::addColumn<bool>("inches");
        QTest::newRow("inch") << "prefMeasureUnit:inch" << true;
        QTest::newRow("capital I") << "prefMeasureUnit:Inch" << false;
        QTest::newRow("third item") << "prefMeasureUnit:inch:x" << false;
        QTest::newRow("after other pieces")
            << "prefFicheAuto:needed;;prefTeethNumberChart:US;prefMeasureUnit:inch" << true;
        QTest::newRow("millimetres") << "prefMeasureUnit:mm" << false;
        QTest::newRow("key case") << "PrefMeasureUnit:inch" << false;
        QTest::newRow("empty") << "" << false;
    }

    void measureUnit()
    {
        QFETCH(QString, preferences);
        QFETCH(bool, inches);
        QCOMPARE(FichePreferences::measureInInches(preferences), inches);
    }

    void storedPreferenceSelectsInches_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("inches");
        QTest::newRow("inch") << "prefAutoAccept:needed;prefMeasureUnit:inch" << true;
        QTest::newRow("other company's row only") << "" << false;
    }

    void storedPreferenceSelectsInches()
    {
        QFETCH(QString, stored);
        QFETCH(bool, inches);
        SQL_tools sql;
        QVERIFY(sql.isLocalOpen());
        societe company(&sql);
        company.idCloud = 31;
        // Company 99 always has inches stored while the editor belongs to company 31. With no row
        // of its own, 31 must stay in millimetres, which shows that the lookup goes by company id.
        QVERIFY(TestDbServer::execLocal(
            QStringLiteral("INSERT INTO societeData (idSociete, preferences) VALUES (99, 'prefMeasureUnit:inch')")));
        if (!stored.isEmpty())
            QVERIFY(sql.setLocalPreferences(company.idCloud, stored));

        // Built only after the rows are in place, because the unit is read during construction.
        fiche editor(&sql, nullptr, &company, nullptr, nullptr);
        QCOMPARE(editor.document().measureInInches, inches);
        QCOMPARE(editor.ui->qlDistanceLabel->text(),
            inches ? QStringLiteral("Distance (in)") : QStringLiteral("Distance (mm)"));
    }
};

QTEST_MAIN(TestFichePreferences)
#include "tst_fichepreferences.moc"

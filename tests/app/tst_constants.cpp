/*
 * Checks the program's fixed strings and the small functions that derive a value from the system,
 * a country or a name. The date formats are tested twice: as the constants set for the running
 * system, and through functions that take the country, so every row gives the same answer on any
 * machine. The documents folder is read under a temporary home, and the environment is put back
 * before the comparison.
 */
#include "core/constants.h"
#include "core/filename.h"

#include <QtTest>

class TestConstants : public QObject
{
    Q_OBJECT
private slots:
    void values()
    {
        // Written out in full, so a change of the build label or version has to be made here too.
        QCOMPARE(BuildLabel, QStringLiteral("norva-production-01"));
        QCOMPARE(InternalVersion, QStringLiteral("1.201_r01_PROD"));
        // Month first only on a United States system.
        const bool unitedStates = QLocale::system().country() == QLocale::UnitedStates;
        QCOMPARE(DateFormat, unitedStates ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(DateFormatDashed, unitedStates ? QStringLiteral("MM-dd-yyyy") : QStringLiteral("dd-MM-yyyy"));
    }

    // The readable name of the system: on Debian the PRETTY_NAME of os-release.
    void osNameIsTheSystemsPrettyName()
    {
        QFile release(QStringLiteral("/etc/os-release"));
        if (!release.open(QIODevice::ReadOnly))
            QSKIP("no /etc/os-release on this system");
        QString pretty;
        for (const QByteArray& line : release.readAll().split('\n'))
            if (line.startsWith("PRETTY_NAME="))
                pretty = QString::fromUtf8(line.mid(12)).remove(QLatin1Char('"'));
        QVERIFY(!pretty.isEmpty());
        QCOMPARE(OsName, pretty);
    }

    void documentsBaseDirFollowsHome()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        // On Linux the configuration folder may hold a user-dirs.dirs that names another Documents
        // folder; pointing it into the empty temporary home keeps the real user's settings out.
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        const QString dir = DocumentsBaseDir();
        // Restored before the check, because a failing QCOMPARE leaves the function at once and
        // later tests would run with the temporary home.
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        QCOMPARE(dir, home.path() + QStringLiteral("/Documents/KELVORANTE/"));
    }

    void dateFormats_data()
    {
        QTest::addColumn<QLocale::Country>("country");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("dashed");
        QTest::newRow("United States") << QLocale::UnitedStates << "MM/dd/yyyy"
                                       << "MM-dd-yyyy";
        QTest::newRow("France") << QLocale::France << "dd/MM/yyyy"
                                << "dd-MM-yyyy";
        // A neighbour of the United States that still puts the day first.
        QTest::newRow("Canada") << QLocale::Canada << "dd/MM/yyyy"
                                << "dd-MM-yyyy";
        QTest::newRow("United Kingdom") << QLocale::UnitedKingdom << "dd/MM/yyyy"
                                        << "dd-MM-yyyy";
    }

    void dateFormats()
    {
        QFETCH(QLocale::Country, country);
        QFETCH(QString, format);
        QFETCH(QString, dashed);
        QCOMPARE(kvDateFormatFor(country), format);
        QCOMPARE(kvDateFormatDashedFor(country), dashed);
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The colon, slash and question mark each become an underscore and the outer spaces go,
        // while the inner space stays.
        QTest::newRow("replace then trim") << "  Dupont: A/B?  "
                                           << "Dupont_ A_B_";
        QTest::newRow("all nine") << "a\\b/c:d*e?f\"g<h>i|j"
                                  << "a_b_c_d_e_f_g_h_i_j";
        // The tab and line feed at the ends are trimmed away, not turned into underscores.
        QTest::newRow("only trimmed") << "\t Martin Durand \n"
                                      << "Martin Durand";
        QTest::newRow("dots and dashes stay") << "Cabinet-Dr. Lévy (2)"
                                              << "Cabinet-Dr. Lévy (2)";
        QTest::newRow("empty") << ""
                               << "";
    }

    void sanitize()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // Changes its argument in place, so name holds the input before this call and the result
        // after it.
        sanitizeFileName(name);
        QCOMPARE(name, expected);
    }
};

QTEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"

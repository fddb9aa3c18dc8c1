// The settings rules and the preferences text, without windows.
#include "core/constants.h"
#include "settings/preferencesrecord.h"
#include "settings/settingsrules.h"
#include "tests/support/testhome.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Level = PreferencesRecord::Level;

// A slot named with the ending _data fills a table, and Qt Test runs the slot of the same name
// once for each row. Column names and types given to addColumn() have to match the QFETCH lines,
// or the row fails when it runs. The class has no fields: the rules are static calls and each
// preferences test builds its own PreferencesRecord, so the tests do not depend on their order.
class TestSettingsRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the test home is set up before any test
    // asks for DocumentsBaseDir() or defaultFolder().
    void initTestCase() { TestHome::setUp(); }

    // Only a leading "1" gives kind "1". A "0", a letter and an empty login all give "0", so an
    // unknown login counts as a practice.
    void companyKind_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("kind");
        QTest::newRow("laboratory") << "1ABC-DE-12345678"
                                    << "1";
        QTest::newRow("practice") << "0ABC-DE-12345678"
                                  << "0";
        QTest::newRow("any other first character") << "AABC-DE-12345678"
                                                   << "0";
        QTest::newRow("empty") << ""
                               << "0";
    }
    void companyKind()
    {
        QFETCH(QString, login);
        QFETCH(QString, kind);
        QCOMPARE(SettingsRules::companyKind(login), kind);
        QCOMPARE(SettingsRules::isLaboratory(login), kind == QLatin1String("1"));
    }

    // A typed http or https scheme wins over the chooser; without one, the chooser's scheme is put
    // in front. Refused input gives false together with an empty text.
    void marketUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("stored");
        // Empty input is no error: the chosen scheme alone is stored, with ok true.
        QTest::newRow("empty: the scheme alone") << ""
                                                 << "http://" << true << "http://";
        QTest::newRow("empty with https") << ""
                                          << "https://" << true << "https://";
        QTest::newRow("no scheme, https chosen") << "www.x.fr"
                                                 << "https://" << true << "https://www.x.fr";
        QTest::newRow("own http kept whatever the chooser") << "http://www.x.fr/a?b=c"
                                                            << "https://" << true << "http://www.x.fr/a?b=c";
        QTest::newRow("own https kept") << "https://labo.example/page"
                                        << "http://" << true << "https://labo.example/page";
        // The colon of a port must not be read as the end of a scheme: this text is accepted and
        // prefixed, while "javascript:alert(1)" is refused.
        QTest::newRow("with a port") << "www.x.fr:8080/p"
                                     << "http://" << true << "http://www.x.fr:8080/p";
        QTest::newRow("the scheme alone typed") << "https://"
                                                << "http://" << true << "https://";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "http://" << false << "";
        QTest::newRow("javascript with http later") << "javascript:alert(1)//http://x.fr"
                                                    << "https://" << false << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "https://" << false << "";
        QTest::newRow("ftp") << "ftp://x.fr"
                             << "https://" << false << "";
        QTest::newRow("scheme hidden later") << "x.fr/http://y.fr"
                                             << "https://" << false << "";
        QTest::newRow("data") << "data:text/html,<b>"
                              << "http://" << false << "";
        QTest::newRow("blanks") << "www.x .fr"
                                << "http://" << false << "";
        QTest::newRow("no host") << "http:///path"
                                 << "http://" << false << "";
        QTest::newRow("user info") << "https://a@b.fr"
                                   << "http://" << false << "";
        QTest::newRow("unknown chooser") << "x.fr"
                                         << "gopher://" << false << "";
    }
    void marketUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, scheme);
        QFETCH(bool, ok);
        QFETCH(QString, stored);
        // Starts as the opposite of the expected value, so the second comparison passes only if
        // marketUrl() really writes its result.
        bool result = !ok;
        QCOMPARE(SettingsRules::marketUrl(typed, scheme, &result), stored);
        QCOMPARE(result, ok);
    }

    // The two functions split a stored address into scheme and rest. A scheme alone leaves an
    // empty rest, and an address without a scheme gives an empty scheme.
    void marketUrlShown()
    {
        QCOMPARE(SettingsRules::marketUrlWithoutScheme("https://x.fr"), QStringLiteral("x.fr"));
        QCOMPARE(SettingsRules::marketUrlWithoutScheme("http://"), QString());
        QCOMPARE(SettingsRules::marketUrlScheme("https://x.fr"), QStringLiteral("https://"));
        QCOMPARE(SettingsRules::marketUrlScheme("x.fr"), QString());
    }

    // The machine name is added from 2018/03 on, judged by the year and month that end the version
    // text. A version without a readable date is still shown, but without the name.
    void firmware_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("readOk");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("text");
        const QString prefix = QStringLiteral("Version logiciel machine : ");
        QTest::newRow("2018/02: no name") << "KV 2.00 build _2018_02" << true << 0 << prefix + "KV 2.00 build _2018_02";
        QTest::newRow("2018/03: the name")
            << "KV 2.00 build _2018_03" << true << 0 << prefix + "KV 2.00 build _2018_03 - KV2-000000123";
        // Year and month count together: month 01 is below 03, yet 2019 is later than 2018, so the
        // name is added. The 2017/12 row checks the reverse case.
        QTest::newRow("2019/01: the name")
            << "KV 2.10 b_2019_01" << true << 0 << prefix + "KV 2.10 b_2019_01 - KV2-000000123";
        QTest::newRow("2017/12: no name") << "KV 1.0 _2017_12" << true << 0 << prefix + "KV 1.0 _2017_12";
        QTest::newRow("one piece: no name") << "KV 2.10 build 0042" << true << 0 << prefix + "KV 2.10 build 0042";
        // There are two pieces after underscores here, but they are not numbers, so no date can be
        // compared and the name is left out.
        QTest::newRow("not numbers: no name") << "KV 2.1 _ab_cd" << true << 0 << prefix + "KV 2.1 _ab_cd";
        // A screen byte other than 0, a failed read or an empty version each suppress the whole
        // text, the prefix included.
        QTest::newRow("screen byte not 0: no text") << "KV _2019_01" << true << 1 << "";
        QTest::newRow("read failed: no text") << "KV _2019_01" << false << 0 << "";
        QTest::newRow("no version: no text") << "" << true << 0 << "";
    }
    void firmware()
    {
        QFETCH(QString, version);
        QFETCH(bool, readOk);
        QFETCH(int, screen);
        QFETCH(QString, text);
        QCOMPARE(SettingsRules::firmwareText(version, QStringLiteral("KV2-000000123"), readOk, uchar(screen)), text);
    }

    // Trailing zero characters and trailing blanks are both cut off, while the blank inside "KV
    // _2019_01" stays.
    void firmwareVersion()
    {
        QCOMPARE(SettingsRules::firmwareVersion(QStringLiteral("KV _2019_01") + QString(3, QChar(0))),
            QStringLiteral("KV _2019_01"));
        QCOMPARE(SettingsRules::firmwareVersion(QStringLiteral("KV _2019_01  ")), QStringLiteral("KV _2019_01"));
        QCOMPARE(SettingsRules::firmwareVersion(QString()), QString());
    }

    // The whole text must be one address whose last part has 2 to 10 letters: "fr" and
    // "abcdefghij" pass, "f" and "abcdefghijk" do not.
    void mailAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "anne.martin@cabinet.fr" << true;
        QTest::newRow("upper case") << "ANNE@CABINET.FR" << true;
        QTest::newRow("plus and percent") << "a+b%c@x-y.example" << true;
        QTest::newRow("ten letters last part") << "a@b.abcdefghij" << true;
        QTest::newRow("eleven letters last part") << "a@b.abcdefghijk" << false;
        // Blanks around the address are refused, not trimmed away by the check.
        QTest::newRow("leading blank") << " a@b.fr" << false;
        QTest::newRow("trailing blank") << "a@b.fr " << false;
        QTest::newRow("no at") << "ab.fr" << false;
        QTest::newRow("no dot") << "a@b" << false;
        // Each half is a valid address, so this row fails if the pattern is only searched for
        // instead of matched against the full text.
        QTest::newRow("two addresses") << "a@b.fr c@d.fr" << false;
        QTest::newRow("one letter last part") << "a@b.f" << false;
    }
    void mailAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(SettingsRules::isMailAddress(text), ok);
    }

    // A server already given is returned as it is. Otherwise "smtp." goes before the part after
    // the @, and the result is empty when there is no @ or nothing follows it.
    void mailServer()
    {
        QCOMPARE(SettingsRules::mailServerFor("a@cabinet.fr", ""), QStringLiteral("smtp.cabinet.fr"));
        QCOMPARE(SettingsRules::mailServerFor("a@cabinet.fr", "mail.other.fr"), QStringLiteral("mail.other.fr"));
        QCOMPARE(SettingsRules::mailServerFor("a@", ""), QString());
        QCOMPARE(SettingsRules::mailServerFor("nothing", ""), QString());
    }

    // Versions compare as decimal numbers, not piece by piece: 1.3 is above 1.201, although 201 is
    // more than 3. An empty refusal means the restore may go on, which holds for equal versions
    // too.
    void versionGate_data()
    {
        QTest::addColumn<QString>("cloud");
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("newer cloud") << "1.3"
                                     << "1.201"
                                     << "Restauration impossible. La version de la société sur le cloud (1.3) est "
                                        "supérieure à celle de ce logiciel (1.201). Veuillez installer la dernière "
                                        "version du logiciel.";
        QTest::newRow("equal") << "1.201"
                               << "1.201"
                               << "";
        QTest::newRow("older") << "1.2"
                               << "1.201"
                               << "";
    }
    void versionGate()
    {
        QFETCH(QString, cloud);
        QFETCH(QString, software);
        QFETCH(QString, refusal);
        QCOMPARE(SettingsRules::restoreVersionRefusal(cloud, software), refusal);
    }

    // A text of 2500 characters is cut to 1999; a short one comes back unchanged.
    void description()
    {
        QCOMPARE(SettingsRules::limitDescription(QString(2500, 'd')).size(), 1999);
        QCOMPARE(SettingsRules::limitDescription(QStringLiteral("court")), QStringLiteral("court"));
    }

    // The text written after a reset, word for word.
    void resetText()
    {
        // Three fields are moved away from their defaults first, so the comparison shows that
        // reset() puts them back: age from needed to recommended, ficheAuto from on to useless,
        // and the folder from "/x" to AutoExport.
        PreferencesRecord prefs;
        prefs.age = Level::Needed;
        prefs.ficheAuto = true;
        prefs.folder = QStringLiteral("/x");
        prefs.reset();
        // toText() replaces ':' and ';' inside the folder, so this plain comparison relies on a
        // base directory that contains neither.
        const QString folder = DocumentsBaseDir() + QStringLiteral("AutoExport/");
        QCOMPARE(prefs.toText(),
            QStringLiteral("prefAge:recommended;prefGenre:recommended;prefPictures:recommended;prefCommandKV:needed;"
                           "prefMailAlert:useless;prefAutoAccept:useless;prefFicheAuto:useless;prefFicheAutoName:"
                           "needed;prefTeethNumberChart:classic;prefMeasureUnit:millimeter;prefAutoAcceptFolder:")
                + folder);
    }

    // The measure unit and the teeth chart are the two settings that survive reset().
    void resetKeepsUnitAndChart()
    {
        PreferencesRecord prefs;
        prefs.unitInch = true;
        prefs.teethChartUS = true;
        prefs.reset();
        QVERIFY(prefs.unitInch);
        QVERIFY(prefs.teethChartUS);
    }

    // ':' separates key from value and ';' separates pairs, so inside the folder they are written
    // as characters 1 and 2 and turned back when read.
    void folderEscapes()
    {
        PreferencesRecord prefs;
        prefs.folder = QStringLiteral("C:/Exports;2021");
        const QString text = prefs.toText();
        QVERIFY(text.endsWith(QStringLiteral("prefAutoAcceptFolder:C") + QChar(1) + QStringLiteral("/Exports")
            + QChar(2) + QStringLiteral("2021")));
        // Eleven keys give eleven separating colons; an unescaped "C:" would make twelve.
        QCOMPARE(text.count(QLatin1Char(':')), 11);
        PreferencesRecord back;
        back.applyText(text);
        QCOMPARE(back.folder, QStringLiteral("C:/Exports;2021"));
        QCOMPARE(PreferencesRecord::valueOf(text, QStringLiteral("prefAutoAcceptFolder")), prefs.folder);
    }

    // The fields set here all differ from the defaults, so a key that is written but not read
    // back, or read under another name, shows up as a difference between the two texts.
    void roundTrip()
    {
        PreferencesRecord prefs;
        prefs.age = Level::Useless;
        prefs.genre = Level::Needed;
        prefs.mailAlert = true;
        prefs.autoAccept = true;
        prefs.ficheAuto = true;
        prefs.ficheAutoName = false;
        prefs.commandKV = false;
        prefs.teethChartUS = true;
        prefs.unitInch = true;
        PreferencesRecord back;
        back.applyText(prefs.toText());
        QCOMPARE(back.toText(), prefs.toText());
    }

    void applyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // the text written afterwards, from a reset record
        // Expected texts are the text of a fresh record with only the changed values replaced, so
        // a row names just what applyText() should alter.
        PreferencesRecord reset;
        const QString base = reset.toText();
        // Pieces apply in order: prefAge becomes needed, the empty piece is skipped, prefAge
        // becomes useless, and foo matches no key.
        QTest::newRow("empty piece, later duplicate wins, unknown key")
            << "prefAge:needed;;prefAge:useless;foo:bar"
            << QString(base).replace("prefAge:recommended", "prefAge:useless");
        // The raw ':' after C gives the piece a second separator, so it is not a key and value
        // pair and the folder stays as it was.
        QTest::newRow("raw colon in the folder: pair skipped") << "prefAutoAcceptFolder:C:/x" << base;
        // Values are case sensitive: "NEEDED" is as unknown as "yes", and both end as useless
        // rather than keeping the earlier level.
        QTest::newRow("unknown values fall to useless") << "prefCommandKV:yes;prefGenre:NEEDED"
                                                        << QString(base)
                                                               .replace("prefCommandKV:needed", "prefCommandKV:useless")
                                                               .replace("prefGenre:recommended", "prefGenre:useless");
        QTest::newRow("chart and unit") << "prefTeethNumberChart:US;prefMeasureUnit:inch"
                                        << QString(base).replace("classic", "US").replace("millimeter", "inch");
        QTest::newRow("unknown chart value: FDI") << "prefTeethNumberChart:us" << base;
    }
    void applyText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        PreferencesRecord prefs;
        prefs.applyText(text);
        QCOMPARE(prefs.toText(), expected);
    }

    // A text without prefMeasureUnit leaves the unit alone; only an explicit value changes it, as
    // the second applyText() on the same record shows.
    void missingUnitKeepsUnit()
    {
        PreferencesRecord prefs;
        prefs.unitInch = true;
        prefs.applyText(QStringLiteral("prefAge:needed"));
        QVERIFY(prefs.unitInch);
        prefs.applyText(QStringLiteral("prefMeasureUnit:millimeter"));
        QVERIFY(!prefs.unitInch);
    }

    void chooseStoredText_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("cloud");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("local wins") << "prefAge:needed"
                                    << "prefAge:useless"
                                    << "prefAge:needed";
        QTest::newRow("local empty: cloud copy") << ""
                                                 << "prefAge:useless"
                                                 << "prefAge:useless";
        // The cloud text "error" is treated as no text at all, so the result is empty instead of
        // being stored as preferences.
        QTest::newRow("cloud error never counts") << ""
                                                  << "error"
                                                  << "";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }
    void chooseStoredText()
    {
        QFETCH(QString, local);
        QFETCH(QString, cloud);
        QFETCH(QString, chosen);
        QCOMPARE(PreferencesRecord::chooseStoredText(local, cloud), chosen);
    }

    void folderToStore()
    {
        QTemporaryDir tmp;
        // None of the three levels exists yet, so the isDir() check below shows that the missing
        // parents are created too.
        const QString fresh = tmp.filePath(QStringLiteral("a/b/c"));
        QCOMPARE(PreferencesRecord::folderToStore(fresh), fresh);
        QVERIFY(QFileInfo(fresh).isDir());
        QCOMPARE(PreferencesRecord::folderToStore(QString()), PreferencesRecord::defaultFolder());
        // A file where the folder should be cannot be a folder.
        QFile file(tmp.filePath(QStringLiteral("plain")));
        // Opening for writing is what creates the file on disk; the QFile object alone would leave
        // the path free to become a folder.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(PreferencesRecord::folderToStore(file.fileName()), PreferencesRecord::defaultFolder());
    }

    // The last duplicate wins, in line with applyText(), and a key that is absent gives an empty
    // text.
    void valueOf()
    {
        const QString text = QStringLiteral("prefFicheAuto:needed;prefFicheAuto:useless;prefAutoAccept:needed");
        QCOMPARE(PreferencesRecord::valueOf(text, QStringLiteral("prefFicheAuto")), QStringLiteral("useless"));
        QCOMPARE(PreferencesRecord::valueOf(text, QStringLiteral("prefAutoAccept")), QStringLiteral("needed"));
        QCOMPARE(PreferencesRecord::valueOf(text, QStringLiteral("prefAge")), QString());
    }
};

// Runs under a QCoreApplication, so no test here may create a widget. The .moc include after it is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"

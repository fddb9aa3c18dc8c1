/*
 * Checks how a locale name leads to the translation files that get loaded, and what the dark menu
 * style sheet says. The choice rows run against a temporary folder, where only the chosen paths
 * matter; two further tests load real files from KV_LANG_DIR and look at translated texts.
 * Translators act on the whole process, so those tests take out again what they installed, and the
 * next test starts from the French source texts.
 */
#include "app/kvmain.h"
#include "widgets/darkstyle.h"

#include <QtTest>

class TestKvMain : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_lang;

private slots:
    void initTestCase()
    {
        QVERIFY(m_lang.isValid());
        // Empty files are enough: the choice rows compare paths and load nothing.
        for (const char* name : { "ca.qm", "en.qm" }) {
            QFile f(m_lang.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QDir().mkpath(m_lang.filePath(QStringLiteral("de"))); // a folder is no translation
    }

    void choice_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("appFile");
        QTest::addColumn<QString>("qtFile");
        // The source texts are French, so no application file is expected, while Qt's own texts
        // still need theirs.
        QTest::newRow("French: none") << "fr_FR"
                                      << "fr" << QString() << "qt_fr_FR";
        QTest::newRow("French Canada") << "fr_CA"
                                       << "fr" << QString() << "qt_fr_CA";
        // de exists only as a folder, so the choice falls back to en.qm, and the Qt file follows
        // it: qt_en, not qt_de_DE.
        QTest::newRow("German without de.qm: English") << "de_DE"
                                                       << "de"
                                                       << "en.qm"
                                                       << "qt_en";
        QTest::newRow("Catalan with ca.qm") << "ca_ES"
                                            << "ca"
                                            << "ca.qm"
                                            << "qt_ca_ES";
        QTest::newRow("English") << "en_US"
                                 << "en"
                                 << "en.qm"
                                 << "qt_en_US";
        // Without an underscore the whole name is the language, and the fallback is the same as
        // for German.
        QTest::newRow("no country") << "C"
                                    << "C"
                                    << "en.qm"
                                    << "qt_en";
    }

    void choice()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(QString, appFile);
        QFETCH(QString, qtFile);
        const TranslationChoice c = chooseTranslations(locale, m_lang.path(), QStringLiteral("./translations"));
        QCOMPARE(c.language, language);
        // An empty column stands for no file at all; joining it would give the folder's path with
        // a slash instead.
        QCOMPARE(c.appFile, appFile.isEmpty() ? QString() : m_lang.path() + QLatin1Char('/') + appFile);
        QCOMPARE(c.qtFile, qtFile);
        QCOMPARE(c.qtDir, QStringLiteral("./translations"));
    }

    // The build's en.qm turns the French source texts into English.
    void englishTranslationInstalled()
    {
        QTranslator appTranslator;
        QTranslator qtTranslator;
        const TranslationChoice c = chooseTranslations(
            QStringLiteral("de_DE"), QStringLiteral(KV_LANG_DIR), QStringLiteral("./translations"));
        // Checked first, so that a missing en.qm fails here and not as an untranslated text below.
        QVERIFY(QFileInfo(c.appFile).isFile());
        installTranslators(*QCoreApplication::instance(), c, appTranslator, qtTranslator);
        QCOMPARE(QCoreApplication::translate("textEdit", "Copier"), QStringLiteral("Copy"));
        QCOMPARE(QCoreApplication::translate("textEdit", "Tout sélectionner"), QStringLiteral("Select All"));
        QCOMPARE(QCoreApplication::translate("FicheButton", "Comparer"), QStringLiteral("Compare"));
        QCoreApplication::removeTranslator(&appTranslator);
        QCoreApplication::removeTranslator(&qtTranslator);
        // The source text is back, which shows that "Copy" came from the translator.
        QCOMPARE(QCoreApplication::translate("textEdit", "Copier"), QStringLiteral("Copier"));
    }

    void frenchLoadsNoApplicationTranslation()
    {
        QTranslator appTranslator;
        QTranslator qtTranslator;
        const TranslationChoice c = chooseTranslations(
            QStringLiteral("fr_FR"), QStringLiteral(KV_LANG_DIR), QStringLiteral("./translations"));
        installTranslators(*QCoreApplication::instance(), c, appTranslator, qtTranslator);
        // The text alone would not prove this, as a lookup without a match also returns its source
        // text.
        QVERIFY(appTranslator.isEmpty());
        QCOMPARE(QCoreApplication::translate("textEdit", "Copier"), QStringLiteral("Copier"));
        QCoreApplication::removeTranslator(&qtTranslator);
    }

    void menuStyle()
    {
        const QString style = darkMenuStyle();
        QVERIFY(style.startsWith(QStringLiteral("QMenu {background-color: rgb(93,93,93); color: white;")));
        QVERIFY(style.contains(
            QStringLiteral("QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}")));
    }
};

QTEST_GUILESS_MAIN(TestKvMain)
#include "tst_kvmain.moc"

// The settings hold secrets (the mail account's password, the local
// account's): their file is the account's alone from its first write,
// whatever the umask, and one found open to other accounts is closed again
// by the next write. Every way of the program to the settings goes through
// KvConfig, which keeps it so: this reads the program's sources for any
// other.
#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"
#include "tests/support/testhome.h"

#include "core/config.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace
{

int modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

QString settingsFile()
{
    return QSettings(QStringLiteral("Norva"), QStringLiteral("KELVORANTE")).fileName();
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(!TestHome::setUp().isEmpty()); }

    void ownerOnlyFromItsFirstWrite_data()
    {
        QTest::addColumn<int>("found");
        QTest::newRow("no file yet") << -1;
        QTest::newRow("found open to every account") << 0644;
        QTest::newRow("found open to the group") << 0660;
    }
    void ownerOnlyFromItsFirstWrite()
    {
        QFETCH(int, found);
        const mode_t before = ::umask(022);
        const QString file = settingsFile();
        const QString folder = QFileInfo(file).absolutePath();
        QFile::remove(file);
        QDir(folder).removeRecursively();
        if (found >= 0) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QFile open(file);
            QVERIFY(open.open(QIODevice::WriteOnly));
            open.write("[Mail]\nnotificationPassword=secret\n");
            open.close();
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(found)) == 0);
        }
        KvConfig::set(KvConfig::Key::NotificationMailPassword, QStringLiteral("secret"));
        ::umask(before);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(KvConfig::getString(KvConfig::Key::NotificationMailPassword), QStringLiteral("secret"));
        // Every later write keeps it so.
        KvConfig::set(KvConfig::Key::SmtpPort, 2525);
        QCOMPARE(modeOf(file), 0600);
    }

    // A QSettings made anywhere but in KvConfig could write the settings'
    // file before it is made private, or make it anew with the umask's mode.
    // A store of its own file (the INI format, with its path) is no way to
    // the settings.
    void settingsReachedOnlyThroughKvConfig()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("core/config.cpp"), true);
        QVERIFY(!files.isEmpty());
        static const QRegularExpression made(QStringLiteral(
            "\\bnew\\s+QSettings\\b|\\bmake_unique\\s*<\\s*QSettings\\s*>|\\bQSettings\\s+\\w+\\s*[({;]|\\bQSettings\\s*\\("));
        QStringList found;
        for (const SourceFile& file : files) {
            if (file.path == QLatin1String("core/config.cpp"))
                continue;
            const QString code = codeOnly(file.text);
            for (auto it = made.globalMatch(code); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const int end = code.indexOf(QLatin1Char(';'), m.capturedStart());
                if (code.mid(m.capturedStart(), end - m.capturedStart()).contains(QLatin1String("IniFormat")))
                    continue;
                found << QStringLiteral("%1:%2").arg(file.path).arg(code.left(m.capturedStart()).count(QLatin1Char('\n')) + 1);
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"

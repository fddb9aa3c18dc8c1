// A file of the program's is renamed only through rename(2) or renameat2,
// which replace a link at the new name or refuse it, never write through it:
// QFile::rename and QDir::rename copy into the new name when the kernel's
// rename is refused, and a link there to nothing is followed. This checks
// the program's two renames (core/privatefiles.h) against what may stand at
// the new name, and reads the program's sources (all of them but the tests
// and benches) for any other rename.
#include "core/privatefiles.h"
#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
struct Hit {
    int line;
    QString what;
};

// The renames of a file's text that go through Qt's file classes: their
// static ones, and any member call named rename (a QFile, a QDir, a
// QTemporaryFile, "QDir().rename").
QVector<Hit> qtRenames(const QString& src)
{
    QVector<Hit> found;
    const QString code = codeOnly(src);
    static const QRegularExpression renames(
        QStringLiteral(R"((\b\w+\s*::\s*rename|(?:\.|->)\s*rename)\s*\()"));
    for (auto m = renames.globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const QString what = match.captured(1).simplified().remove(QLatin1Char(' '));
        // The system's own, through the global or the standard namespace.
        if (what == QLatin1String("std::rename"))
            continue;
        found.append({ codeLineAt(code, match.capturedStart()), what });
    }
    return found;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class tst_RenameSources : public QObject
{
    Q_OBJECT
private slots:
    // What stands at the new name, and what each rename makes of it.
    void renames_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<QString>("standing");
        QTest::addColumn<bool>("renamed");
        for (bool replacing : { true, false }) {
            const char* how = replacing ? "over" : "to a free name";
            QTest::addRow("%s, nothing", how) << replacing << "nothing" << true;
            QTest::addRow("%s, a file", how) << replacing << "file" << replacing;
            QTest::addRow("%s, a link to nothing", how) << replacing << "link to nothing" << replacing;
            QTest::addRow("%s, a link to a file", how) << replacing << "link to a file" << replacing;
            QTest::addRow("%s, a folder", how) << replacing << "folder" << false;
        }
    }
    void renames()
    {
        QFETCH(bool, replacing);
        QFETCH(QString, standing);
        QFETCH(bool, renamed);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString from = dir.filePath(QStringLiteral("new.part"));
        const QString to = dir.filePath(QStringLiteral("document.pdf"));
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        write(from, "new");
        if (standing == QLatin1String("file"))
            write(to, "old");
        if (standing == QLatin1String("link to a file"))
            write(target, "theirs");
        if (standing.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(target, to));
        if (standing == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(to));
        QString why;
        const bool done = replacing ? kvRenameOver(from, to, &why) : kvRenameToFreeName(from, to, &why);
        QCOMPARE(done, renamed);
        QCOMPARE(why.isEmpty(), renamed);
        // Never through a link: what it points at is as it was.
        if (standing == QLatin1String("link to nothing"))
            QVERIFY(!QFileInfo::exists(target));
        if (standing == QLatin1String("link to a file"))
            QCOMPARE(read(target), QByteArray("theirs"));
        if (renamed) {
            QVERIFY(!QFileInfo::exists(from));
            QVERIFY(!QFileInfo(to).isSymLink());
            QCOMPARE(read(to), QByteArray("new"));
            return;
        }
        // Refused: both names as they were.
        QCOMPARE(read(from), QByteArray("new"));
        if (!replacing && standing != QLatin1String("folder"))
            QCOMPARE(why, QStringLiteral("file exists"));
        if (standing == QLatin1String("file"))
            QCOMPARE(read(to), QByteArray("old"));
        if (standing.startsWith(QLatin1String("link")))
            QVERIFY(QFileInfo(to).isSymLink());
    }

    // What the scan takes for a rename through Qt, and what it leaves.
    void renamesFound_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("found");
        const QStringList none;
        QTest::newRow("file's static") << "if (!QFile::rename(part, path))" << QStringList { "QFile::rename" };
        QTest::newRow("file object") << "QFile file(a);\nfile.rename(b);" << QStringList { ".rename" };
        QTest::newRow("folder object") << "QDir().rename(a, b);" << QStringList { ".rename" };
        QTest::newRow("temporary file") << "m_temp->rename(path);" << QStringList { "->rename" };
        QTest::newRow("folder's, spaced") << "QDir :: rename (a, b);" << QStringList { "QDir::rename" };
        QTest::newRow("the program's") << "kvRenameOver(a, b, &why);\nkvRenameToFreeName(a, b);" << none;
        QTest::newRow("the system's") << "::rename(from, to);\nstd::rename(a, b);\n"
                                         "::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE);"
                                      << none;
        QTest::newRow("names alike") << "void renamed();\nrenameButton->setText(t);\nx.renameAll();" << none;
        QTest::newRow("comment and text") << "// QFile::rename(a, b)\nconst char* t = \"file.rename(b)\";" << none;
    }
    void renamesFound()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, found);
        QStringList whats;
        for (const Hit& hit : qtRenames(source))
            whats << hit.what;
        QCOMPARE(whats, found);
    }

    void noRenameThroughQt()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("core/privatefiles.h"));
        QStringList report;
        for (const SourceFile& file : files)
            for (const Hit& hit : qtRenames(file.text))
                report << QStringLiteral("%1:%2: %3").arg(file.path).arg(hit.line).arg(hit.what);
        QVERIFY(files.size() > 100);
        for (const QString& line : qAsConst(report))
            qWarning().noquote() << line;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 rename(s) through Qt's file classes (listed above): use kvRenameOver "
                                      "or kvRenameToFreeName")
                           .arg(report.size())));
    }
};

QTEST_GUILESS_MAIN(tst_RenameSources)
#include "tst_renamesources.moc"

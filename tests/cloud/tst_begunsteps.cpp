// The record of the steps begun on this computer: what a later start reads
// back of a ship or a finish whose end it did not see. One line a step, the
// file the account's alone, never written through a link, and a line that
// cannot be read left out without losing the others.
#include "cloud/begunsteps.h"
#include "tests/support/testhome.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
BegunStep ship(uint idFiche, uint user = 21)
{
    BegunStep step;
    step.kind = BegunStep::Kind::Ship;
    step.idFiche = idFiche;
    step.idCloudFiche = 1000 + idFiche;
    step.idCloudUser = user;
    step.when = QDateTime(QDate(2026, 12, 18), QTime(9, 30, 5, 120), Qt::UTC);
    step.deliver = QDateTime(QDate(2026, 12, 24), QTime(12, 0), Qt::UTC);
    return step;
}

BegunStep finish(uint idFiche, uint user = 11)
{
    BegunStep step = ship(idFiche, user);
    step.kind = BegunStep::Kind::Finish;
    step.deliver = QDateTime();
    return step;
}

QByteArray fileBytes()
{
    QFile file(BegunSteps::path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class tst_BegunSteps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestHome::setUp(); }
    void init()
    {
        QFile::remove(BegunSteps::path());
        QFile::remove(BegunSteps::path() + QStringLiteral(".target"));
    }

    void keptUntilEnded()
    {
        QVERIFY(BegunSteps::begin(ship(5)));
        QVERIFY(BegunSteps::begin(finish(6)));
        QVERIFY(BegunSteps::begin(ship(7, 99)));
        QCOMPARE(BegunSteps::of(21), QList<BegunStep>({ ship(5) }));
        QCOMPARE(BegunSteps::of(0).size(), 3);
        QVERIFY(BegunSteps::markArchived(6));
        BegunStep found;
        QVERIFY(BegunSteps::find(6, &found));
        BegunStep archived = finish(6);
        archived.archived = true;
        QCOMPARE(found, archived);
        QVERIFY(BegunSteps::end(5));
        QVERIFY(!BegunSteps::find(5));
        QVERIFY(BegunSteps::end(5)); // ended twice: nothing left to end
        // A step begun again replaces its case's record, the archive included.
        QVERIFY(BegunSteps::begin(finish(6)));
        QVERIFY(BegunSteps::find(6, &found));
        QVERIFY(!found.archived);
        QCOMPARE(BegunSteps::of(0).size(), 2);
        QVERIFY(BegunSteps::end(6) && BegunSteps::end(7));
        QVERIFY(!QFileInfo::exists(BegunSteps::path()));
    }

    void ownerOnly()
    {
        ::umask(022);
        QVERIFY(BegunSteps::begin(ship(5)));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(BegunSteps::path()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // A link planted at the file's name is replaced, never written through.
    void linkNotFollowed()
    {
        const QString target = BegunSteps::path() + QStringLiteral(".target");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("another file's own text\n");
        file.close();
        QVERIFY(QFile::link(target, BegunSteps::path()));
        // Not read through it either: nothing kept comes from it.
        QVERIFY(BegunSteps::of(0).isEmpty());
        QVERIFY(!BegunSteps::begin(ship(5)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("another file's own text\n"));
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read");
        QTest::newRow("ship") << BegunSteps::toLine(ship(5)) << true;
        QTest::newRow("finish, no delivery date") << BegunSteps::toLine(finish(5)) << true;
        QTest::newRow("unknown step") << QByteArray("return\t5\t1005\t21\t-\t-\t-") << false;
        QTest::newRow("missing field") << QByteArray("ship\t5\t1005\t21\t-\t-") << false;
        QTest::newRow("extra field") << QByteArray("ship\t5\t1005\t21\t-\t-\t-\tx") << false;
        QTest::newRow("local id 0") << QByteArray("ship\t0\t1005\t21\t-\t-\t-") << false;
        QTest::newRow("cloud id 0") << QByteArray("ship\t5\t0\t21\t-\t-\t-") << false;
        QTest::newRow("id not a number") << QByteArray("ship\t5x\t1005\t21\t-\t-\t-") << false;
        QTest::newRow("date not a date") << QByteArray("ship\t5\t1005\t21\tyesterday\t-\t-") << false;
        QTest::newRow("archive mark unknown") << QByteArray("ship\t5\t1005\t21\t-\t-\tyes") << false;
    }
    void lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        BegunStep step;
        QCOMPARE(BegunSteps::fromLine(line, &step), read);
        if (read)
            QCOMPARE(BegunSteps::toLine(step), line);
    }

    // A damaged line costs that line alone; the next write keeps the others.
    void damagedLineLeftOut()
    {
        QVERIFY(BegunSteps::begin(ship(5)));
        QFile file(BegunSteps::path());
        QVERIFY(file.open(QIODevice::Append));
        file.write("ship\t6\t10");
        file.close();
        QCOMPARE(BegunSteps::of(0), QList<BegunStep>({ ship(5) }));
        QVERIFY(BegunSteps::begin(finish(8)));
        QCOMPARE(BegunSteps::of(0), QList<BegunStep>({ ship(5), finish(8) }));
        QVERIFY(!fileBytes().contains("ship\t6\t10\n"));
    }
};

QTEST_GUILESS_MAIN(tst_BegunSteps)
#include "tst_begunsteps.moc"

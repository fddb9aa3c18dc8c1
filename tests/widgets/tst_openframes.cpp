// The count of a window's open frames: the window hears once, at the end of
// the last frame, and in the test build a window deleted with a frame open
// stops the program with a message naming it. Any window can have frames
// kept beside it, and the program knows whether a frame is open anywhere.
#include "widgets/openframes.h"

#include <QDialog>
#include <QProcess>
#include <QtTest>

namespace
{
// Set in the environment of the child that deletes its window too early.
const char* const FatalChild = "KV_OPENFRAMES_FATAL_CHILD";
} // namespace

class TestOpenFrames : public QObject
{
    Q_OBJECT
private slots:
    void lastFrameEndCalls_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("one frame") << 1;
        QTest::newRow("nested frames") << 3;
    }
    void lastFrameEndCalls()
    {
        QFETCH(int, depth);
        OpenFrames frames;
        int calls = 0;
        int countSeen = -1;
        frames.setAllClosed([&] {
            ++calls;
            countSeen = frames.count();
        });
        std::function<void(int)> enter = [&](int level) {
            const OpenFrames::Scope frame(frames);
            QCOMPARE(frames.count(), level);
            QVERIFY(frames.isOpen());
            if (level < depth)
                enter(level + 1);
            // Inner frames ending call nothing while this one is open.
            QCOMPARE(calls, 0);
        };
        enter(1);
        QCOMPARE(calls, 1);
        QCOMPARE(countSeen, 0);
        QVERIFY(!frames.isOpen());
        frames.checkAllClosed("window");
    }

    // A part that may have an owner (a viewer inside an editor, or on its
    // own) opens its frames in the owner's count, or in none.
    void framesOfAnOptionalOwner_data()
    {
        QTest::addColumn<bool>("owned");
        QTest::newRow("owner given") << true;
        QTest::newRow("no owner") << false;
    }
    void framesOfAnOptionalOwner()
    {
        QFETCH(bool, owned);
        OpenFrames owner;
        int calls = 0;
        owner.setAllClosed([&] { ++calls; });
        QCOMPARE(OpenFrames::openAnywhere(), 0);
        {
            const OpenFrames::Scope outer(owned ? &owner : nullptr);
            QCOMPARE(owner.count(), owned ? 1 : 0);
            {
                const OpenFrames::Scope inner(owned ? &owner : nullptr);
                QCOMPARE(owner.count(), owned ? 2 : 0);
                // Without an owner a frame still says that a loop runs.
                QCOMPARE(OpenFrames::openAnywhere(), 2);
            }
            QCOMPARE(calls, 0);
        }
        QCOMPARE(OpenFrames::openAnywhere(), 0);
        QCOMPARE(owner.count(), 0);
        QVERIFY(!owner.isOpen());
        QCOMPARE(calls, owned ? 1 : 0);
    }

    // The frames kept beside a window: one count per window, made at the
    // first call, gone with the window; each frame also counts anywhere.
    void framesOfAnyWindow()
    {
        auto* settings = new QDialog;
        QObject comparison;
        OpenFrames& first = OpenFrames::of(settings);
        QCOMPARE(&OpenFrames::of(settings), &first);
        QVERIFY(&OpenFrames::of(&comparison) != &first);
        {
            const OpenFrames::Scope outer(first);
            const OpenFrames::Scope other(OpenFrames::of(&comparison));
            QCOMPARE(first.count(), 1);
            QCOMPARE(OpenFrames::of(&comparison).count(), 1);
            QCOMPARE(OpenFrames::openAnywhere(), 2);
        }
        QCOMPARE(OpenFrames::openAnywhere(), 0);
        QVERIFY(!first.isOpen());
        // Deleted with no frame open: nothing to say.
        delete settings;
    }

    // A child of this test program deletes a window with a frame open: the
    // window's own count, or the count kept beside any window.
    void deletedWithAFrameOpenIsFatal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("own count") << "own" << "fiche deleted while 1 of its own frames still run";
        QTest::newRow("count beside a dialog") << "beside" << "QDialog deleted while 1 of its own frames still run";
        QTest::newRow("records of every window") << "anywhere"
                                                 << "records deleted while 1 frames of the program still run";
    }
    void deletedWithAFrameOpenIsFatal()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        if (qEnvironmentVariableIsSet(FatalChild)) {
            if (qEnvironmentVariable(FatalChild) != kind)
                QSKIP("another row's child");
            if (kind == QLatin1String("own")) {
                OpenFrames frames;
                const OpenFrames::Scope frame(frames);
                frames.checkAllClosed("fiche");
            } else if (kind == QLatin1String("beside")) {
                auto* dialog = new QDialog;
                const OpenFrames::Scope frame(OpenFrames::of(dialog));
                delete dialog;
            } else {
                const OpenFrames::Scope frame(nullptr);
                OpenFrames::checkNoneOpen("records");
            }
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(FatalChild), kind);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("deletedWithAFrameOpenIsFatal") });
        QVERIFY(child.waitForFinished(60000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        const QString output = QString::fromLocal8Bit(child.readAllStandardError() + child.readAllStandardOutput());
        QVERIFY2(output.contains(message), qPrintable(output));
    }
};

QTEST_MAIN(TestOpenFrames)
#include "tst_openframes.moc"

// The banner's notices of the cloud's silence, without a window: what is
// withdrawn as the cloud's state is seen to change, and at logout.

#include "app/silencenotices.h"

#include <QtTest>

using State = SQL_tools::CloudState;
Q_DECLARE_METATYPE(SQL_tools::CloudState)

namespace
{
const QString TimedOut = QStringLiteral("Le cloud n'a pas répondu à temps : les fiches affichées sont celles de cet "
                                        "ordinateur. Il sera de nouveau essayé à la prochaine actualisation.");
const QString Export = QStringLiteral("Le cloud n'a pas répondu à temps : la fiche 4 n'a pas été exportée "
                                      "automatiquement. Il sera de nouveau essayé à la prochaine actualisation.");
} // namespace

class tst_SilenceNotices : public QObject
{
    Q_OBJECT
private slots:
    // Rows: the state when the notices are posted, the states seen after,
    // and whether they are all withdrawn after the last.
    void withdrawnOnceTheCloudAnswers_data()
    {
        QTest::addColumn<State>("posted");
        QTest::addColumn<QList<State>>("seen");
        QTest::addColumn<bool>("withdrawn");
        QTest::newRow("silent, then a check answers") << State::Silent << QList<State> { State::Answers } << true;
        QTest::newRow("silent, still silent")
            << State::Silent << QList<State> { State::Silent, State::Silent } << false;
        QTest::newRow("unknown, then answers") << State::Unknown << QList<State> { State::Answers } << true;
        QTest::newRow("posted while answering, then answering")
            << State::Answers << QList<State> { State::Answers } << false;
        QTest::newRow("posted while answering, silent, answers again")
            << State::Answers << QList<State> { State::Silent, State::Answers } << true;
    }
    void withdrawnOnceTheCloudAnswers()
    {
        QFETCH(State, posted);
        QFETCH(QList<State>, seen);
        QFETCH(bool, withdrawn);
        SilenceNotices notices;
        QVERIFY(notices.note(TimedOut, posted));
        QVERIFY(notices.note(Export, posted));
        QStringList gone;
        for (State state : seen)
            gone += notices.follow(state);
        const QStringList both { TimedOut, Export };
        QCOMPARE(gone, withdrawn ? both : QStringList());
        QCOMPARE(notices.isEmpty(), withdrawn);
        // Nothing is handed back twice.
        if (withdrawn)
            QCOMPARE(notices.follow(State::Answers), QStringList());
    }

    void postedOnce()
    {
        SilenceNotices notices;
        QVERIFY(!notices.note(QString(), State::Silent));
        QVERIFY(notices.note(TimedOut, State::Silent));
        QVERIFY(!notices.note(TimedOut, State::Silent));
        QCOMPARE(notices.texts(), QStringList(TimedOut));
    }

    // The work that posted a notice withdraws it; logout takes the rest, and
    // a later silence starts anew.
    void removedAndTakenAtLogout()
    {
        SilenceNotices notices;
        notices.note(TimedOut, State::Silent);
        notices.note(Export, State::Silent);
        notices.remove(TimedOut);
        QCOMPARE(notices.texts(), QStringList(Export));
        QCOMPARE(notices.takeAll(), QStringList(Export));
        QVERIFY(notices.isEmpty());
        QVERIFY(notices.note(TimedOut, State::Answers));
        QCOMPARE(notices.follow(State::Answers), QStringList());
        QVERIFY(notices.note(TimedOut, State::Answers) == false);
    }
};

QTEST_GUILESS_MAIN(tst_SilenceNotices)
#include "tst_silencenotices.moc"

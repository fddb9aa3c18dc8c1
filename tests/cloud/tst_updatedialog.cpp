/*
 * Drives the download dialog through its setters and reads back its labels, found by object name,
 * and its finished flag. No download runs: the byte counts that a transfer would report are passed
 * straight to setBarValue().
 */
#include "widgets/updatedialog.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class tst_UpdateDialog : public QObject
{
    Q_OBJECT
private slots:
    void fileName();
    void progress_data();
    void progress();
    void finishedStaysSet();
};

void tst_UpdateDialog::fileName()
{
    updateDialog dialog;
    QVERIFY(!dialog.isFinished());
    dialog.setFileName(QStringLiteral("Setup_1.3.exe"), 0);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelFileName"))->text(),
        QString::fromUtf8("Téléchargement du fichier : Setup_1.3.exe"));
    QCOMPARE(dialog.fileName(), QStringLiteral("Setup_1.3.exe"));
    QCOMPARE(dialog.cancelButton(), dialog.findChild<QPushButton*>(QStringLiteral("pushButtonCancel")));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Annuler"));
}

// The percentage is rounded down, so 999999 of 1000000 shows 99% and 100% is kept for a complete
// file. Three thousand million bytes do not fit in 32 bits, so the counts must stay 64-bit. A
// total of -1, which Qt reports when the size is unknown, or of 0 shows 0% and is not finished,
// with no division by zero.
void tst_UpdateDialog::progress_data()
{
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("finished");

    QTest::newRow("half") << 50LL << 100LL << "Avancement : 50%" << false;
    QTest::newRow("rounded down") << 1LL << 3LL << "Avancement : 33%" << false;
    QTest::newRow("almost") << 999999LL << 1000000LL << "Avancement : 99%" << false;
    QTest::newRow("complete") << 4096LL << 4096LL << "Avancement : 100%" << true;
    QTest::newRow("large file") << 3000000000LL << 3000000000LL << "Avancement : 100%" << true;
    QTest::newRow("total unknown") << 10LL << -1LL << "Avancement : 0%" << false;
    QTest::newRow("empty total") << 0LL << 0LL << "Avancement : 0%" << false;
}

void tst_UpdateDialog::progress()
{
    QFETCH(qlonglong, received);
    QFETCH(qlonglong, total);
    QFETCH(QString, shown);
    QFETCH(bool, finished);

    updateDialog dialog;
    dialog.setBarValue(received, total);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelProgress"))->text(), shown);
    QCOMPARE(dialog.isFinished(), finished);
}

// Once 10 of 10 has set the flag, a later report of 0 of 20 must not clear it.
void tst_UpdateDialog::finishedStaysSet()
{
    updateDialog dialog;
    dialog.setBarValue(10, 10);
    dialog.setBarValue(0, 20);
    QVERIFY(dialog.isFinished());
}

QTEST_MAIN(tst_UpdateDialog)
#include "tst_updatedialog.moc"

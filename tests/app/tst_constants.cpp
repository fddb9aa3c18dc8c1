#include "app/constants.h"

#include <QtTest>

class TestConstants : public QObject {
    Q_OBJECT
private slots:
    void values()
    {
        QCOMPARE(BuildLabel, QStringLiteral("norva-production-01"));
        QCOMPARE(InternalVersion, QStringLiteral("1.201_r01_PROD"));
        QVERIFY(DocumentsBaseDir().endsWith(QStringLiteral("/KELVORANTE/")));
    }
};

QTEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"

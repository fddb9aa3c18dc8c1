/*
 * Checks how a list of newer published versions becomes a single offer: whether there is one,
 * whether it is critical, and which file, help page and version number it names. The list is a map
 * from column name to that column's values, oldest version first, built by versions() without a
 * cloud. SoftwareUpdate::fromVersions() reads it, and isNewerThan() then compares the offer with
 * the installed version.
 */
#include "cloud/softwareupdate.h"

#include <QtTest>

// What the published newer versions offer.
class tst_SoftwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void critical_data();
    void critical();
    void noneNewer();
    void newerThanInstalled_data();
    void newerThanInstalled();
};

namespace
{
// Each pass appends one value to every column, so index i means the same version in all of them.
// Numbers start at 1.210: three flags give 1.210, 1.211 and 1.212, the last being the newest.
CloudColumnMap versions(const QVariantList& critical)
{
    CloudColumnMap map;
    for (int i = 0; i < critical.size(); ++i) {
        map[QStringLiteral("idVersion")] << i + 1;
        map[QStringLiteral("critical")] << critical.at(i);
        map[QStringLiteral("numero_version")] << QStringLiteral("1.%1").arg(210 + i);
        map[QStringLiteral("url_site_aide")] << QStringLiteral("https://aide.test/%1").arg(i);
        map[QStringLiteral("nom_fichier")] << QStringLiteral("setup-%1.exe").arg(i);
    }
    return map;
}
} // namespace

// In these rows a 1 makes the offer critical even on an older version, since its fix is skipped
// over by going straight to the newest, while a 2 counts on the newest alone. A null flag counts
// as not critical.
void tst_SoftwareUpdate::critical_data()
{
    QTest::addColumn<QVariantList>("flags");
    QTest::addColumn<bool>("critical");
    QTest::newRow("none critical") << QVariantList { 0, 0, 0 } << false;
    QTest::newRow("only an older one critical") << QVariantList { 1, 0, 0 } << true;
    QTest::newRow("the newest marked 2") << QVariantList { 0, 0, 2 } << true;
    QTest::newRow("an older one marked 2") << QVariantList { 0, 2, 0 } << false;
    QTest::newRow("single, critical") << QVariantList { 1 } << true;
    QTest::newRow("null in the newest") << QVariantList { 0, QVariant() } << false;
}

void tst_SoftwareUpdate::critical()
{
    QFETCH(QVariantList, flags);
    QFETCH(bool, critical);
    const SoftwareUpdate update = SoftwareUpdate::fromVersions(versions(flags));
    QVERIFY(update.available);
    QCOMPARE(update.critical, critical);
    // The newest row names the offer.
    const int last = flags.size() - 1;
    QCOMPARE(update.newestVersion, QStringLiteral("1.%1").arg(210 + last));
    QCOMPARE(update.fileName, QStringLiteral("setup-%1.exe").arg(last));
    QCOMPARE(update.helpUrl, QUrl(QStringLiteral("https://aide.test/%1").arg(last)));
}

// An empty map has no columns at all, so reading the last row must be avoided; the result offers
// nothing and is newer than no version.
void tst_SoftwareUpdate::noneNewer()
{
    const SoftwareUpdate update = SoftwareUpdate::fromVersions(CloudColumnMap());
    QVERIFY(!update.available);
    QVERIFY(!update.critical);
    QVERIFY(!update.isNewerThan(QStringLiteral("1.201")));
}

// The offer is 1.210. Versions compare as decimal numbers: 1.210 equals 1.21 and is below 1.3,
// whereas a comparison part by part would put 210 above 3.
void tst_SoftwareUpdate::newerThanInstalled_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("newer");
    QTest::newRow("older installed") << "1.201" << true;
    QTest::newRow("equal") << "1.21" << false;
    QTest::newRow("newer installed") << "1.3" << false;
}

void tst_SoftwareUpdate::newerThanInstalled()
{
    QFETCH(QString, installed);
    QFETCH(bool, newer);
    QCOMPARE(SoftwareUpdate::fromVersions(versions({ 1 })).isNewerThan(installed), newer);
}

QTEST_MAIN(tst_SoftwareUpdate)
#include "tst_softwareupdate.moc"

// Every picture that the main window's form, its start-up, the user page and
// the case list name is compiled into the program and loads.
#include "app/caselist.h"
#include "resources/resources.h"

#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QtTest>

class TestPictures : public QObject
{
    Q_OBJECT
private:
    // Some pixel can be seen, and not every pixel is the same.
    static bool showsSomething(const QImage& picture)
    {
        const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
        const QRgb first = image.pixel(0, 0);
        bool visible = false;
        bool varied = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                visible = visible || qAlpha(p) > 0;
                varied = varied || p != first;
            }
        }
        return visible && varied;
    }

private slots:
    void initTestCase() { kvInitResources(); }

    void picture_data()
    {
        QTest::addColumn<QString>("path");
        // The form's icons and style sheets.
        QFile form(qEnvironmentVariable("KV_SOURCE_DIR") + QStringLiteral("/app/orvel_tane.ui"));
        QVERIFY(form.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(form.readAll());
        QRegularExpression named(QStringLiteral(":/[^<\"();]+\\.(png|gif)"));
        QSet<QString> seen;
        for (auto it = named.globalMatch(text); it.hasNext();) {
            const QString path = it.next().captured(0);
            if (!seen.contains(path)) {
                seen.insert(path);
                QTest::newRow(qPrintable(QStringLiteral("form ") + path)) << path;
            }
        }
        QVERIFY(seen.size() >= 10);
        const char* const others[] = {
            ":/BackGround/images/Background/WPL_logo_trans2.png", // splash
            ":/Icon/icon/user2.png", // user buttons
            ":/Icon/icon/null.png", // case states
            ":/Icon/icon/cloud.png",
            ":/Icon/icon/cloud1.png",
            ":/Icon/icon/cloud2.png",
            ":/Icon/icon/cloud3.png",
            ":/Icon/icon/cadenas.png",
            ":/Icon/icon/upload.png",
            ":/Icon/icon/temps_limite.png",
            ":/Icon/icon/infoMini.png", // banner
            ":/Icon/icon/warning.png",
            ":/Icon/icon/notif_webinar.png", // notification list
            ":/Icon/icon/notif_update.png",
            ":/Icon/icon/notif_info.png",
            ":/Icon/icon/sauver.png", // update offer
            ":/Icon/icon/loadinfGif.gif", // download progress
        };
        for (const char* path : others)
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void picture()
    {
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QPixmap pixmap(path);
        QVERIFY(!pixmap.isNull());
        QVERIFY(pixmap.width() >= 16 && pixmap.height() >= 16);
        // The "no state" icon is empty on purpose; every other one shows something.
        if (!path.endsWith(QLatin1String("/null.png")))
            QVERIFY2(showsSomething(pixmap.toImage()), qPrintable(path));
    }

    // The case list tells the states apart by these pictures alone.
    void stateIconsDiffer()
    {
        const QStringList icons = { CaseList::IconNull, CaseList::IconCloud, CaseList::IconUpload,
            CaseList::IconCadenas, CaseList::IconCloud1, CaseList::IconCloud2, CaseList::IconCloud3 };
        for (int i = 0; i < icons.size(); ++i) {
            for (int j = i + 1; j < icons.size(); ++j)
                QVERIFY2(QImage(icons[i]) != QImage(icons[j]), qPrintable(icons[i] + QLatin1Char(' ') + icons[j]));
        }
    }

    // The notification badge is painted on a help picture of 79 x 79 pixels.
    void helpPictureSize() { QCOMPARE(QPixmap(QStringLiteral(":/Icon/icon/help.png")).size(), QSize(79, 79)); }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"

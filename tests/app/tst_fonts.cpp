/*
 * Checks the embedded fonts in three independent steps: registration by family and style, loading
 * of each listed file, and the geometry of the mirrored face. The last two read the font bytes
 * straight into QRawFont, so they do not rely on the registration made by the first.
 */
#include "app/fonts.h"
#include "resources/resources.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <QRawFont>
#include <QtTest>

class TestFonts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { kvInitResources(); }

    void familiesRegistered()
    {
        const QStringList families = registerEmbeddedFonts();
        QVERIFY2(families.contains(QStringLiteral("Gotham")), qPrintable(families.join(QLatin1Char(','))));
        QVERIFY2(families.contains(QStringLiteral("backwards")), qPrintable(families.join(QLatin1Char(','))));

        QFontDatabase db;
        QVERIFY(db.families().contains(QStringLiteral("Gotham")));
        QVERIFY(db.families().contains(QStringLiteral("backwards")));
        const QStringList styles = db.styles(QStringLiteral("Gotham"));
        // Only these four must be present; further styles do not fail the test.
        for (const char* style : { "Bold", "Book", "Light", "Medium" })
            QVERIFY2(styles.contains(QString::fromLatin1(style)), qPrintable(styles.join(QLatin1Char(','))));
    }

    void everyFontFileLoads()
    {
        for (const char* path : EmbeddedFontPaths) {
            QFile f(QString::fromLatin1(path));
            QVERIFY2(f.open(QIODevice::ReadOnly), path);
            QRawFont raw(f.readAll(), 20);
            QVERIFY2(raw.isValid(), path);
            QVERIFY(raw.supportsCharacter(QChar(0x00E9))); // é
            QVERIFY(raw.supportsCharacter(QChar(0x0394))); // Δ
        }
    }

    // "backwards" draws each letter as the mirror image of the regular one.
    void backwardsIsMirrored()
    {
        // Returns the glyph's bounding box and writes its advance through the pointer. At 100
        // pixels per em, the 0.5 tolerance below is half a percent of the em.
        auto outline = [](const char* path, QChar c, qreal* advance) {
            QFile f(QString::fromLatin1(path));
            f.open(QIODevice::ReadOnly);
            QRawFont raw(f.readAll(), 100);
            const QVector<quint32> glyphs = raw.glyphIndexesForString(QString(c));
            *advance = raw.advancesForGlyphIndexes(glyphs).first().x();
            return raw.pathForGlyph(glyphs.first()).boundingRect();
        };
        qreal advRegular = 0;
        qreal advMirrored = 0;
        // L is lopsided, so an unmirrored face would fail; a symmetric letter could pass either
        // way.
        const QRectF regular = outline(":/font/font/Gotham-Book.otf", QLatin1Char('L'), &advRegular);
        const QRectF mirrored = outline(":/font/font/BACKRG.TTF", QLatin1Char('L'), &advMirrored);
        QCOMPARE(advMirrored, advRegular);
        // Mirroring maps x to advance - x, which swaps the edges: with advance 50, a box from 8 to
        // 45 becomes 5 to 42.
        QVERIFY(qAbs(mirrored.left() - (advRegular - regular.right())) < 0.5);
        QVERIFY(qAbs(mirrored.right() - (advRegular - regular.left())) < 0.5);
        QVERIFY(qAbs(mirrored.top() - regular.top()) < 0.5);
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"

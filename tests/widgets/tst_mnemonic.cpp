// Names put on buttons, tabs, group box titles and menu entries: drawn as
// typed, without an Alt shortcut; and the test table's model of what such a
// widget draws, against what Qt draws.
#include "tests/support/shownastyped.h"
#include "widgets/mnemonic.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace
{

// The text painted the way a button's style paints its label.
QImage painted(const QString& text, int flags)
{
    QImage image(600, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), flags | Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

void textRows()
{
    markupNameRows();
    QTest::newRow("doubled") << QStringLiteral("A&&B");
    QTest::newRow("last") << QStringLiteral("Labo &");
    QTest::newRow("three") << QStringLiteral("&&&x");
    QTest::newRow("plain") << QStringLiteral("Dupont Marie");
}

} // namespace

class TestMnemonic : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without glyphs every picture would be blank and prove nothing.
        QVERIFY(painted(QStringLiteral("A&B"), Qt::TextShowMnemonic) != painted(QStringLiteral("A&B"), 0));
    }

    void escapedTextDrawnAsTyped_data() { textRows(); }
    void escapedTextDrawnAsTyped()
    {
        QFETCH(QString, name);
        const QString text = escapeMnemonic(name);
        QVERIFY2(shownOnButtonAsTyped(text, name), qPrintable(text));
        QVERIFY(painted(text, Qt::TextShowMnemonic) == painted(name, 0));
    }

    // drawnMnemonicText strips what Qt strips.
    void drawnTextModel_data() { textRows(); }
    void drawnTextModel()
    {
        QFETCH(QString, name);
        QVERIFY(painted(name, Qt::TextHideMnemonic) == painted(drawnMnemonicText(name), 0));
    }
};

QTEST_MAIN(TestMnemonic)
#include "tst_mnemonic.moc"

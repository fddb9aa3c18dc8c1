// Names put on buttons, tabs, group box titles and menu entries: drawn as
// typed, without an Alt shortcut; and the test table's model of what such a
// widget draws, against what Qt draws.
#include "tests/support/shownastyped.h"
#include "widgets/mnemonic.h"

#include <QCommandLinkButton>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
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

// A style that draws shortcut marks without their underline, so that a
// description's drawing can be compared with a plain text's.
class NoUnderlineStyle : public QProxyStyle
{
public:
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        if (hint == SH_UnderlineShortcut)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A command-link button with this description, as drawn.
QImage drawnDescription(const QString& description, QStyle* style)
{
    QCommandLinkButton button(QStringLiteral("Titre"), description);
    button.setStyle(style);
    button.setFixedSize(300, 100);
    return button.grab().toImage();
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

    // A command-link button draws its description as the model says a
    // button's text is drawn: an escaped description shows as typed.
    void descriptionModel_data() { textRows(); }
    void descriptionModel()
    {
        QFETCH(QString, name);
        NoUnderlineStyle style;
        QVERIFY(drawnDescription(name, &style) == drawnDescription(escapeMnemonic(drawnMnemonicText(name)), &style));
        QVERIFY(shownInDescriptionAsTyped(escapeMnemonic(name), name));
        if (name.contains(QLatin1Char('&')))
            QVERIFY(drawnDescription(name, &style) != drawnDescription(escapeMnemonic(name), &style));
    }
};

QTEST_MAIN(TestMnemonic)
#include "tst_mnemonic.moc"

#pragma once

#include <QKeySequence>
#include <QString>
#include <QTextDocument>
#include <QtTest>

// Whether a label or a message box shows its text as typed: Qt reads the text as
// markup when the format is Qt::RichText, or in Qt::AutoText when
// Qt::mightBeRichText takes it for markup (a tag on its first line).
//
//     QVERIFY(shownAsTyped(label->textFormat(), label->text()));
inline bool shownAsTyped(Qt::TextFormat format, const QString& text)
{
    return format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text));
}

// What a button, a tool button, a tab, a group box title or a menu entry draws
// of its text: "&&" is one "&", a lone "&" marks the next character as the Alt
// shortcut and is not drawn (nor is a last lone "&").
inline QString drawnMnemonicText(const QString& text)
{
    QString drawn;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        drawn += text.at(i);
    }
    return drawn;
}

// Whether such a widget with this text draws typed as it was typed and takes
// no Alt shortcut from it.
//
//     QVERIFY2(shownOnButtonAsTyped(button->text(), name), qPrintable(button->text()));
inline bool shownOnButtonAsTyped(const QString& text, const QString& typed)
{
    return QKeySequence::mnemonic(text).isEmpty() && drawnMnemonicText(text) == typed;
}

// What a command-link button draws of its description: the description is
// drawn as a button's text is ("&" marks a character, which is underlined, and
// is not drawn), though it gives the button no shortcut. Whether it draws typed.
//
//     QVERIFY2(shownInDescriptionAsTyped(button->description(), name), qPrintable(button->description()));
inline bool shownInDescriptionAsTyped(const QString& description, const QString& typed)
{
    return drawnMnemonicText(description) == typed;
}

// The column "name" and its rows for a _data() function: names that markup
// would change (a tag, a picture read from the disk, an entity decoded), and
// that a button would change (an "&" read as a shortcut mark).
inline void markupNameRows()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bold tag") << QStringLiteral("<b>X</b>");
    QTest::newRow("picture") << QStringLiteral("<img src=\"kv.png\" width=\"900\">");
    QTest::newRow("entity") << QStringLiteral("&amp;");
    QTest::newRow("ampersand") << QStringLiteral("A&B");
}

#pragma once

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

// The column "name" and its rows for a _data() function: names that markup
// would change (a tag, a picture read from the disk, an entity decoded).
inline void markupNameRows()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("bold tag") << QStringLiteral("<b>X</b>");
    QTest::newRow("picture") << QStringLiteral("<img src=\"kv.png\" width=\"900\">");
    QTest::newRow("entity") << QStringLiteral("&amp;");
}

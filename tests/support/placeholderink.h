#pragma once

// Whether the placeholders of a form are drawn apart from typed text: each line
// edit that has a placeholder is drawn empty (showing its placeholder) and then
// holding that same text as typed, and the ink of both is compared. Header
// only: its users are widget tests.

#include <QApplication>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QSet>
#include <QStackedWidget>
#include <QStringList>
#include <QToolBox>
#include <QWidget>

#include <cmath>

namespace PlaceholderInk
{

// How far a colour lies from another, alpha ignored (the picture is opaque).
inline double distance(QRgb a, QRgb b)
{
    const double r = qRed(a) - qRed(b);
    const double g = qGreen(a) - qGreen(b);
    const double bl = qBlue(a) - qBlue(b);
    return std::sqrt(r * r + g * g + bl * bl);
}

// How strongly the text drawn in the field stands out of its background: the
// colour the most pixels have is the background; the pixel farthest from it
// is the ink.
inline double inkStrength(QLineEdit* edit)
{
    const QImage picture = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double strongest = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        strongest = qMax(strongest, distance(it.key(), background));
    return strongest;
}

// One line edit drawn both ways: an empty string when its placeholder is
// drawn fainter than typed text, else what was seen.
inline QString checkOne(QLineEdit* edit)
{
    // No text cursor in the pictures: it is drawn in the text's colour.
    edit->clearFocus();
    const QString kept = edit->text();
    edit->clear();
    const double placeholder = inkStrength(edit);
    edit->setText(edit->placeholderText());
    const double typed = inkStrength(edit);
    edit->setText(kept);
    // Typed black on white stands about 440 apart; a placeholder drawn in
    // the text's colour at half strength, about half of that.
    if (placeholder > 0 && typed - placeholder >= 60)
        return QString();
    return QStringLiteral("%1 (\"%2\"): placeholder ink %3, typed ink %4")
        .arg(edit->objectName(), edit->placeholderText())
        .arg(placeholder)
        .arg(typed);
}

// Every line edit under top that has a placeholder, drawn on every page of the
// tool boxes and stacked pages (tabs) it sits in: the problems found, one line
// each; a placeholder on no page that shows is one too. top must be shown.
inline QStringList problems(QWidget* top)
{
    QStringList found;
    QSet<QLineEdit*> checked;
    auto checkVisible = [&] {
        // The page just shown lays its fields out first.
        QApplication::processEvents();
        for (QLineEdit* edit : top->findChildren<QLineEdit*>()) {
            if (edit->placeholderText().isEmpty() || checked.contains(edit) || !edit->isVisible() || edit->width() < 10)
                continue;
            checked.insert(edit);
            const QString problem = checkOne(edit);
            if (!problem.isEmpty())
                found << problem;
        }
    };
    checkVisible();
    for (QToolBox* box : top->findChildren<QToolBox*>()) {
        const int current = box->currentIndex();
        for (int i = 0; i < box->count(); ++i) {
            box->setCurrentIndex(i);
            checkVisible();
        }
        box->setCurrentIndex(current);
    }
    for (QStackedWidget* stack : top->findChildren<QStackedWidget*>()) {
        const int current = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            stack->setCurrentIndex(i);
            checkVisible();
        }
        stack->setCurrentIndex(current);
    }
    for (QLineEdit* edit : top->findChildren<QLineEdit*>())
        if (!edit->placeholderText().isEmpty() && !checked.contains(edit))
            found << QStringLiteral("%1 (\"%2\"): not drawn").arg(edit->objectName(), edit->placeholderText());
    return found;
}

} // namespace PlaceholderInk

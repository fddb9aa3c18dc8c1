/*
 * Styles the calendar once in the constructor, then decides cell by cell how a day is drawn. Qt
 * calls paintCell for the visible days; a day within the allowed range goes to the base class,
 * while one outside it is painted here in grey.
 */
#include "widgets/qcalendarnorva.h"

#include <QPainter>
#include <QTextCharFormat>

qCalendarNorva::qCalendarNorva(QWidget* parent)
    : QCalendarWidget(parent)
{
    setStyleSheet(QStringLiteral(
        "QWidget {background: white; color: black;}"
        "QCalendarWidget QWidget {background-color: rgb(255,255,255);}"
        "QCalendarWidget QWidget#qt_calendar_navigationbar {background-color: rgb(112,179,211);"
        " border: 0px solid #4f4f4f;}"
        "QCalendarWidget QWidget#qt_calendar_navigationbar QToolButton {background-color: rgb(112,179,211);"
        " border: 0px solid #4f4f4f;}"
        "QCalendarWidget QToolButton#qt_calendar_monthbutton {min-width: 150px;}"
        "QCalendarWidget QWidget#qt_calendar_navigationbar QPushButton {background-color: rgb(112,179,211);"
        " border: 0px solid #4f4f4f;}"
        "QCalendarWidget QWidget#qt_calendar_navigationbar QSpinBox {background-color: rgb(112,179,211);"
        " border: 0px solid #4f4f4f; min-width: 70px;}"));
    // Qt shows Saturday and Sunday in red by default; giving both Monday's format removes that
    // difference.
    const QTextCharFormat weekday = weekdayTextFormat(Qt::Monday);
    setWeekdayTextFormat(Qt::Saturday, weekday);
    setWeekdayTextFormat(Qt::Sunday, weekday);
}

qCalendarNorva::~qCalendarNorva() = default;

void qCalendarNorva::paintCell(QPainter* painter, const QRect& rect, const QDate& date) const
{
    // Both limits are selectable days: with a minimum of the 10th, the 10th is drawn normally and
    // the 9th grey.
    if (date >= minimumDate() && date <= maximumDate()) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    // The painter is shared with the cells drawn next, so the pen and brush set here must be
    // restored.
    painter->save();
    painter->setPen(QPen(Qt::white));
    painter->setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter->drawRect(rect);
    painter->setPen(QPen(Qt::darkGray));
    painter->drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(date.day()));
    painter->restore();
}

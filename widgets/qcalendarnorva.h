#pragma once

#include <QCalendarWidget>

// A white calendar whose days outside [minimumDate, maximumDate] are greyed
// out; week-ends look like the other days.
class qCalendarNorva : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit qCalendarNorva(QWidget* parent = nullptr);
    ~qCalendarNorva() override;

protected:
    void paintCell(QPainter* painter, const QRect& rect, const QDate& date) const override;
};

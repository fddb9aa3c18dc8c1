#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLayout;

// A titled frame of the comparison report: a grey title bar over a content
// widget with a thin blue border.
class NorvaGroupBox : public QWidget
{
    Q_OBJECT
public:
    NorvaGroupBox(QString title, QLayout* content, QWidget* parent = nullptr);
    ~NorvaGroupBox() override;

    // Adds a widget to the content layout, stretched across, on a transparent background.
    void addContent(QWidget* widget);
    QString title() const;

private:
    QLayout* m_content;
    QLabel* m_title;
};

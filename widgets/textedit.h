#pragma once

#include <QTextEdit>

class QMenu;

// A multi-line text field whose context menu speaks French.
class textEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit textEdit(QWidget* parent = nullptr);
    ~textEdit() override;

    // Replaces, in each action text, the first English word of the standard
    // menu that it holds with its French text; other texts stay.
    static void translateMenu(QMenu* menu);
    static QString translatedActionText(const QString& text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

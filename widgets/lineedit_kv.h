#pragma once

#include <QLineEdit>

// A white line edit with a dark context menu that tells by signals when it
// gains or loses the focus.
class lineEdit_KV : public QLineEdit
{
    Q_OBJECT
public:
    explicit lineEdit_KV(QWidget* parent = nullptr);
    ~lineEdit_KV() override;

signals:
    void focussed(bool hasFocus);
    void focussOn(bool on);
    void focussOff(bool off);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

#pragma once

#include <QDialog>

class FlowLayout;
namespace Ui
{
class memoryViewer;
}

// The modal chooser of the captures held in the camera's memory. The camera
// transfers fill it with one checkable button per capture (its tool-tip
// begins with the camera user's number), give it the camera's user names,
// choose which action buttons show, run it and read its result: 0 closed,
// 1 import the ticked entries, 2 import every shown entry, 3 erase the ticked
// entries.
class memoryViewer : public QDialog
{
    Q_OBJECT
public:
    explicit memoryViewer(QWidget* parent = nullptr);
    ~memoryViewer() override;

    void addItem(QWidget* entry);
    void setUserNames(QString u1, QString u2, QString u3, QString u4);

    Ui::memoryViewer* form() const { return ui; }

public slots:
    void butCheck();
    void userChanged(int numUser);
    void acceptVal();
    void acceptValTout();
    void acceptDelete();
    void activateBut(bool b);
    void activateButTout(bool b);
    void activateButDelete(bool b);

private:
    // The checkable entries of the entry layout.
    QList<class QAbstractButton*> entries() const;

    FlowLayout* layout;
    Ui::memoryViewer* ui;
};

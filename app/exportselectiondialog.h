#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QCommandLinkButton;
class FlowLayout;

// The choice of the cases to export: one checkable button per case, a box
// "open the folder afterwards" and the button that accepts.
class ExportSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    struct Entry {
        uint idFiche = 0;
        int avancement = 0;
        QString description;
    };

    explicit ExportSelectionDialog(const QList<Entry>& entries);

    // The case ids whose buttons are checked, in the entries' order.
    QList<uint> checkedIds() const;
    bool openFolderAfterwards() const;
    const QList<QCommandLinkButton*>& caseButtons() const { return buttons; }

private:
    QList<QCommandLinkButton*> buttons;
    QCheckBox* openFolder = nullptr;
};

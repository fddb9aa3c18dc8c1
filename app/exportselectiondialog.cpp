/*
 * Builds a window of checkable case buttons in a scrolling flow layout and reports which were
 * checked. The constructor creates one button per entry and stores the case id as text in the
 * button's object name; checkedIds reads it back from there. The export button only accepts the
 * dialog, so the caller runs the export itself, reading the choices while the dialog still exists.
 */
#include "app/exportselectiondialog.h"

#include "widgets/flowlayout.h"
#include "widgets/mnemonic.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QIcon>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{
const char* const CaseButtonStyle
    = "QPushButton {font: Gotham 75 9pt; background-color: rgb(230,230,230); color: black; border-width: 1px; "
      "border-style: outset} QPushButton::checked {background: rgb(112,179,211); color: white; border-style: inset;}";
} // namespace

ExportSelectionDialog::ExportSelectionDialog(const QList<Entry>& entries)
    : QDialog(nullptr)
{
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/export-icon.png")));
    setWindowTitle(tr("Veuillez sélectionner les fiches à exporter"));
    resize(700, 700);
    setMinimumWidth(400);
    setMinimumHeight(600);
    // Replaces the dialog's default flags, so that it behaves as a normal window that can be
    // minimized and maximized.
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("background: rgb(93,93,93); color: white;"));

    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // Lets the contents follow the width of the scroll area, so the flow layout can wrap the
    // buttons again when the window is resized.
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget(scroll);
    auto* flow = new FlowLayout(contents);
    flow->setSizeConstraint(QLayout::SetMinimumSize);
    // Set after the contents have their layout, as QScrollArea requires for the widget to show.
    scroll->setWidget(contents);
    layout->addWidget(scroll);

    for (const Entry& entry : entries) {
        auto* button = new QCommandLinkButton(contents);
        button->setCheckable(true);
        button->setFlat(false);
        button->setFixedSize(200, 120);
        // This text is the only link from the button to its case: checkedIds converts it back to a
        // number, so it must stay the bare id.
        button->setObjectName(QString::number(entry.idFiche));
        button->setStyleSheet(QString::fromLatin1(CaseButtonStyle));
        button->setIcon(QIcon(
            entry.avancement < 1 ? QStringLiteral(":/Icon/icon/null.png") : QStringLiteral(":/Icon/icon/cadenas.png")));
        button->setText(tr("Fiche : ") + QString::number(entry.idFiche));
        // The body carries the patient's and the laboratory's names.
        button->setDescription(escapeMnemonic(entry.description));
        flow->addWidget(button);
        // The list only refers to the buttons; their parent widget deletes them together with the
        // dialog.
        buttons << button;
    }

    openFolder = new QCheckBox(tr("Ouvrir le dossier après export."), this);
    layout->addWidget(openFolder);
    auto* exportButton = new QPushButton(QIcon(QStringLiteral(":/Icon/icon/icon-otn.png")), tr("Exporter"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setIconSize(QSize(40, 40));
    connect(exportButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(exportButton);
}

QList<uint> ExportSelectionDialog::checkedIds() const
{
    QList<uint> ids;
    for (QCommandLinkButton* button : buttons) {
        if (button->isChecked())
            ids << button->objectName().toUInt();
    }
    return ids;
}

bool ExportSelectionDialog::openFolderAfterwards() const
{
    return openFolder->isChecked();
}

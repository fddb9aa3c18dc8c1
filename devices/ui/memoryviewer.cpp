/*
 * Shows the camera's captures as checkable buttons and ends with a code that says what to do with
 * them; the caller carries it out. The layout is the only list of entries, and entries() walks it
 * for the counting, the filter by user and the ticking of all. Whoever adds an entry has to
 * connect its clicks to butCheck(), or the action buttons will not follow the ticks.
 */
#include "devices/ui/memoryviewer.h"

#include "ui_memoryviewer.h"
#include "widgets/flowlayout.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QIcon>

memoryViewer::memoryViewer(QWidget* parent)
    : QDialog(parent)
    , layout(nullptr)
    , ui(new Ui::memoryViewer)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setObjectName(QStringLiteral("transfert"));
    setWindowTitle(tr("Sélectionner la/les fiche(s) à télécharger"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/icon-otn.png")));
    layout = new FlowLayout(ui->scroll, -1, -1, -1);
    connect(ui->deleteBut, &QAbstractButton::clicked, this, &memoryViewer::acceptDelete);
    connect(ui->acceptBut, &QAbstractButton::clicked, this, &memoryViewer::acceptVal);
    connect(ui->acceptToutBut, &QAbstractButton::clicked, this, &memoryViewer::acceptValTout);
    connect(ui->comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &memoryViewer::userChanged);
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

memoryViewer::~memoryViewer()
{
    delete ui;
}

void memoryViewer::addItem(QWidget* entry)
{
    layout->addWidget(entry);
}

void memoryViewer::setUserNames(QString u1, QString u2, QString u3, QString u4)
{
    const QString names[4] = { u1, u2, u3, u4 };
    // Item 0 keeps its text, as userChanged() takes it for all users.
    for (int k = 1; k <= 4; ++k)
        if (!names[k - 1].isEmpty())
            ui->comboBox->setItemText(k, names[k - 1]);
}

QList<QAbstractButton*> memoryViewer::entries() const
{
    QList<QAbstractButton*> out;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(layout->itemAt(i)->widget()))
            if (b->isCheckable())
                out.append(b);
    return out;
}

void memoryViewer::butCheck()
{
    int ticked = 0;
    for (QAbstractButton* b : entries())
        if (b->isChecked())
            ++ticked;
    ui->acceptBut->setEnabled(ticked > 0);
    ui->acceptToutBut->setEnabled(ticked == 0);
    // Erasing acts on the ticked captures only.
    ui->deleteBut->setEnabled(ticked > 0);
}

void memoryViewer::userChanged(int numUser)
{
    int shown = 0;
    for (QAbstractButton* b : entries()) {
        // An exclusive group keeps one button checked unless it lets go.
        const bool exclusive = b->group() && b->group()->exclusive();
        if (exclusive)
            b->group()->setExclusive(false);
        // Ticks go from entries about to be hidden too, or acceptVal() could hand over a capture
        // that is out of sight.
        b->setChecked(false);
        if (exclusive)
            b->group()->setExclusive(true);
        const QString tip = b->toolTip();
        bool ok = false;
        // A tool-tip starting with 2 belongs to user 2; one without a leading digit shows only
        // under all users.
        const int user = tip.left(1).toInt(&ok);
        const bool show = numUser == 0 || (ok && user == numUser);
        b->setHidden(!show);
        if (show)
            ++shown;
    }
    // setChecked() does not emit clicked, so butCheck() has not run and the buttons are set here.
    ui->acceptToutBut->setEnabled(shown > 0);
    ui->acceptBut->setEnabled(false);
    ui->deleteBut->setEnabled(false);
}

void memoryViewer::acceptVal()
{
    done(1);
}

void memoryViewer::acceptValTout()
{
    // Ticks the shown entries so that the caller can read both import results in the same way. In
    // an exclusive group only the last would stay ticked.
    for (QAbstractButton* b : entries())
        if (!b->isHidden())
            b->setChecked(true);
    done(2);
}

void memoryViewer::acceptDelete()
{
    done(3);
}

void memoryViewer::activateBut(bool b)
{
    ui->acceptBut->setVisible(b);
}

void memoryViewer::activateButTout(bool b)
{
    ui->acceptToutBut->setVisible(b);
}

void memoryViewer::activateButDelete(bool b)
{
    ui->deleteBut->setVisible(b);
}

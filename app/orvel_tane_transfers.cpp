// The per-case slots of the case list: selection, status icon, state colour,
// body text and removal of one button, and the look of a case whose cloud
// transfer runs. Every slot finds its buttons by their accessible name (the
// case id) and does nothing for a case without a button.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/caselist.h"
#include "core/constants.h"
#include "widgets/fichebutton.h"
#include "widgets/flowlayout.h"

#include <QDebug>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>

QList<FicheButton*> Orvel_Tane::buttonsOf(uint idFiche) const
{
    QList<FicheButton*> found;
    if (!ficheLayout)
        return found;
    const QString name = QString::number(idFiche);
    for (int i = 0; QLayoutItem* item = ficheLayout->itemAt(i); ++i) {
        auto* button = qobject_cast<FicheButton*>(item->widget());
        if (button && button->accessibleName() == name)
            found << button;
    }
    return found;
}

void Orvel_Tane::FicheUIunselectAll()
{
    for (int i = 0; QLayoutItem* item = ficheLayout->itemAt(i); ++i) {
        if (auto* button = qobject_cast<FicheButton*>(item->widget()))
            button->setChecked(false);
    }
}

void Orvel_Tane::FicheUIfocus(uint IdFiche)
{
    const QString name = QString::number(IdFiche);
    for (int i = 0; QLayoutItem* item = ficheLayout->itemAt(i); ++i) {
        auto* button = qobject_cast<FicheButton*>(item->widget());
        if (button && button->accessibleName() != name)
            button->setChecked(false);
    }
}

void Orvel_Tane::FicheUIsetIcon(uint IdFiche, QIcon mIcon)
{
    for (FicheButton* button : buttonsOf(IdFiche))
        button->setStatusIcon(mIcon);
}

void Orvel_Tane::FicheUIdelete(uint IdFiche)
{
    qDebug().noquote() << "Deleted ui fiche num " << IdFiche;
    // A case that left this computer keeps nothing the banner said of its archive.
    if (archiveNotices.contains(IdFiche) && caseRowGone(IdFiche))
        withdrawArchiveNotices({ IdFiche });
    const QList<FicheButton*> buttons = buttonsOf(IdFiche);
    if (buttons.isEmpty())
        return;
    FicheButton* button = buttons.first();
    compareSelection.removeAll(button);
    ui->qpbCompareFiles->setEnabled(!compareSelection.isEmpty());
    // The button may be the sender of what led here: it goes once control is
    // back in the event loop.
    QLayoutItem* item = ficheLayout->takeAt(ficheLayout->indexOf(button));
    disconnect(button, nullptr, this, nullptr);
    button->hide();
    button->deleteLater();
    delete item;
}

void Orvel_Tane::FicheUIsetAvancementShunt(uint IdFiche, int avancement)
{
    qDebug().noquote() << "FicheUIsetAvancementShunt : fiche" << IdFiche << "- avancement" << avancement;
    const QList<FicheButton*> buttons = buttonsOf(IdFiche);
    if (!buttons.isEmpty())
        buttons.first()->setAvancement(avancement, false);
}

void Orvel_Tane::FicheUIsetAvancement(uint IdFiche, int avancement)
{
    // The end of a transfer sets the state; finished and archived cases keep
    // their look until the list is rebuilt.
    if (downloadingFiches.contains(IdFiche) || avancement == 3 || avancement == 4)
        return;
    FicheUIsetAvancementShunt(IdFiche, avancement);
}

void Orvel_Tane::FicheUIdownloadingON(uint IdFiche)
{
    for (FicheButton* button : buttonsOf(IdFiche)) {
        button->setGraphicsEffect(new QGraphicsBlurEffect(button));
        button->setStatusIcon(QIcon(CaseList::IconUpload));
        button->setEnabled(false);
    }
}

void Orvel_Tane::FicheUIdownloadingOFF(uint IdFiche)
{
    for (FicheButton* button : buttonsOf(IdFiche)) {
        auto* opacity = new QGraphicsOpacityEffect(button);
        opacity->setOpacity(1.0);
        button->setEnabled(true);
        button->setGraphicsEffect(opacity);
    }
}

void Orvel_Tane::FicheChangeText(uint IdFiche, QString nom, QString prenom, QString collaborateur, QDateTime date)
{
    const QList<FicheButton*> buttons = buttonsOf(IdFiche);
    if (!buttons.isEmpty())
        buttons.first()->setBodyText(CaseList::changedBodyText(nom, prenom, collaborateur, date, DateFormat));
}

void Orvel_Tane::ficheLoadingStart(uint id)
{
    downloadingFiches.append(id);
    FicheUIdownloadingON(id);
}

void Orvel_Tane::ficheLoadingFinished(uint id, uint idCloudcollaborateur, int avancement)
{
    Q_UNUSED(idCloudcollaborateur)
    downloadingFiches.removeAll(id);
    // The list follows the rows: a transfer that took the case's row away
    // (a finish or a ship, also one whose road was given up before it
    // ended) takes its button away too.
    if (caseRowGone(id)) {
        FicheUIdelete(id);
    } else {
        const QString icon = CaseList::transferEndIcon(avancement);
        if (!icon.isEmpty())
            FicheUIsetIcon(id, QIcon(icon));
        FicheUIsetAvancement(id, avancement);
        FicheUIdownloadingOFF(id);
    }
    // A reopening that waited for this transfer.
    if (reopenWhenFree.contains(id))
        QMetaObject::invokeMethod(this, &Orvel_Tane::reopenWaitingCases, Qt::QueuedConnection);
}

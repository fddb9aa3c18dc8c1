// The comparison selection of the case list, the acquisition from a camera and
// the order document printed for a mail.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "compare/ui/comparatordialog.h"
#include "devices/ui/viewer_device.h"
#include "dispatch/ui/printer.h"
#include "editor/fichedocument.h"
#include "editor/ui/fiche.h"
#include "store/societe.h"
#include "store/utilisateur.h"
#include "widgets/fichebutton.h"
#include "widgets/flowlayout.h"
#include "widgets/messenger.h"
#include "widgets/openframes.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>

namespace
{
constexpr int ComparedAtOnce = 3;

// The case ids of the selected buttons, in the order they were checked.
QList<uint> idsOf(const QList<FicheButton*>& selection)
{
    QList<uint> ids;
    for (FicheButton* button : selection)
        ids << button->id();
    return ids;
}
} // namespace

void Orvel_Tane::openComparisonWindow(QList<uint> ids)
{
    // Non-modal; it deletes itself when closed.
    auto* dialog = new ComparatorDialog(mSociete, mSqlTools, ids, nullptr);
    comparisonWindows.removeAll(nullptr);
    comparisonWindows.append(dialog);
    dialog->show();
}

void Orvel_Tane::runCameraPickerDialog(uint idFiche)
{
    viewer_device picker(mUsbDevice, mWifiDevice, idFiche, uint(mUtilisateur->idUtilisateur), mSociete->idCloud,
        mSociete->nom, mUtilisateur->idCloud, false, false);
    picker.exec();
}

void Orvel_Tane::uncheckCompareBoxes()
{
    // Each unchecking comes back through onCompareButtonToggled.
    for (int i = 0; QLayoutItem* item = ficheLayout->itemAt(i); ++i) {
        if (auto* button = qobject_cast<FicheButton*>(item->widget()))
            button->setCompareChecked(false);
    }
}

void Orvel_Tane::onCompareButtonToggled(FicheButton* buttonChecked)
{
    ui->qpbCompareFiles->setEnabled(false);
    if (buttonChecked->isCompareChecked()) {
        compareSelection.append(buttonChecked);
        if (compareSelection.size() >= ComparedAtOnce) {
            const QList<uint> ids = idsOf(compareSelection);
            // Emptied first, so that the uncheckings find nothing left to remove.
            compareSelection.clear();
            openComparison(ids);
            uncheckCompareBoxes();
            compareSelection.clear();
        }
    } else {
        compareSelection.removeAll(buttonChecked);
    }
    ui->qpbCompareFiles->setEnabled(!compareSelection.isEmpty());
}

void Orvel_Tane::onCompareFilesClicked(bool checked)
{
    Q_UNUSED(checked)
    if (compareSelection.isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(tr("Aucune fiche sélectionnée."));
        box.exec();
    }
    const QList<uint> ids = idsOf(compareSelection);
    compareSelection.clear();
    openComparison(ids);
    uncheckCompareBoxes();
    ui->qpbCompareFiles->setEnabled(!compareSelection.isEmpty());
}

void Orvel_Tane::ajoutFiche(uint idFiche)
{
    runCameraPicker(idFiche);
}

void Orvel_Tane::on_butAjoutFiche_released()
{
    mMessenger->deleteMessagesType(messenger::TransferMessages);
    ui->fichewidget->setCurrentIndex(0);
    ajoutFiche(0);
}

void Orvel_Tane::askPrintForMail(QByteArray* pdf, fiche* mfiche, bool sendName, bool sendPhotos)
{
    const OpenFrames::Scope frame(OpenFrames::of(this));
    bool registered = false;
    for (fiche* editor : qAsConst(openedFiches))
        registered = registered || editor == mfiche;
    if (!registered || !mfiche) {
        qDebug() << "Can t print data. Fiche is not opened";
        return;
    }
    // Painted on the pool while the windows answer, within the editor's own
    // frame; the validation reads the bytes once this returns.
    bool abandoned = false;
    const QByteArray written = mfiche->mailDocumentAnswering(sendName, sendPhotos, &abandoned);
    if (pdf)
        *pdf = written;
    if (written.isEmpty() && !abandoned)
        qWarning() << "OTN : the order document could not be written for case" << mfiche->document().idFiche;
}

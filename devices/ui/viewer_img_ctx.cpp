/*
 * Lets the user preview a set of mobile photos, then attach it to the current case or delete it. A
 * row's text is also the set's name under MobileDataDir(), and it links the list to the files. A
 * click loads the set into the photo members; a double click or the add button confirms, emits the
 * photos and deletes the set. The members, loadedSet and loadedHasPhoto change together, in
 * loadContextImage and clearLoaded.
 */
#include "devices/ui/viewer_img_ctx.h"
#include "ui_viewer_img_ctx.h"

#include "core/logtext.h"
#include "devices/mobileappserver.h"
#include "devices/mobilephotos.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

viewer_img_ctx::viewer_img_ctx(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::viewer_img_ctx)
{
    // setupUi connects slots by name, so on_pbAdd_clicked and on_pbDelete_clicked must keep the
    // names of their buttons.
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/gsm.png")));
    setWindowTitle(tr("Application photo"));
    setMaximumWidth(400);
    ui->listAppliData->setWordWrap(true);
    fillList();

    connect(ui->listAppliData, &QListWidget::itemClicked, this, &viewer_img_ctx::loadContextImage);
    connect(ui->listAppliData, &QListWidget::itemDoubleClicked, this, &viewer_img_ctx::selectContextImage);
    // The row telling that no set exists sits in a disabled list, so the test on the list keeps it
    // from enabling deletion.
    connect(ui->listAppliData, &QListWidget::itemSelectionChanged, this, [this] {
        ui->pbDelete->setEnabled(ui->listAppliData->isEnabled() && !ui->listAppliData->selectedItems().isEmpty());
    });
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    ui->pbAdd->setStyleSheet(QStringLiteral("QPushButton:disabled {color: grey}"));
    ui->pbAdd->setEnabled(false);
    ui->pbDelete->setStyleSheet(QStringLiteral("QPushButton:disabled {color: grey}"));
    ui->pbDelete->setEnabled(false);
}

// Clearing the list deletes its items, so a caller must not use an item pointer after this. With
// no set, the list is disabled, which selectContextImage and deleteContextSet test before they
// act.
void viewer_img_ctx::fillList()
{
    ui->listAppliData->clear();
    const QStringList sets = MobilePhotos::listSets(MobileDataDir());
    for (int i = 0; i < sets.size(); ++i) {
        auto* item = new QListWidgetItem(sets.at(i), ui->listAppliData);
        if (i % 2 == 1)
            item->setBackground(QColor(200, 200, 200));
    }
    if (sets.isEmpty()) {
        new QListWidgetItem(
            tr("Aucune photo patient provenant de l'application mobile n'est disponible."), ui->listAppliData);
        ui->widget->hide();
        ui->widget->resize(0, 0);
        ui->listAppliData->setEnabled(false);
    }
    // Nothing is selected in a new list.
    ui->pbDelete->setEnabled(false);
}

// Forgetting loadedSet matters as much as dropping the photos: selectContextImage skips loading
// when a row's text equals it.
void viewer_img_ctx::clearLoaded()
{
    visage.clear();
    sourire.clear();
    ecarteur1.clear();
    ecarteur2.clear();
    loadedSet.clear();
    loadedHasPhoto = false;
    for (QLabel* label : { ui->imgVisage, ui->imgSourir, ui->imeEcart1, ui->imgEcart2 })
        label->setPixmap(QPixmap());
    ui->pbAdd->setEnabled(false);
}

viewer_img_ctx::~viewer_img_ctx()
{
    // Runs while the ui structure still exists. Deleting ui frees only that structure; the widgets
    // in it belong to the dialog.
    reject();
    delete ui;
}

// Keeps the JPEG bytes for the editor and uses the decoded images only for the preview. The order
// of the four entries is the one loadedPhotos() returns.
void viewer_img_ctx::loadContextImage(QListWidgetItem* myItem)
{
    if (!myItem)
        return;
    const MobilePhotos::PhotoSet set = MobilePhotos::loadSet(MobileDataDir() + myItem->text());
    visage = set.jpeg.at(0);
    sourire = set.jpeg.at(1);
    ecarteur1 = set.jpeg.at(2);
    ecarteur2 = set.jpeg.at(3);
    loadedSet = myItem->text();
    loadedHasPhoto = set.hasPhoto();

    // One label's size serves all four previews. The ratio is kept, so a 4000 x 3000 photo in a
    // 200 x 200 box becomes 200 x 150.
    const QSize target = ui->imgVisage->size();
    QLabel* const labels[MobilePhotos::PhotoCount] = { ui->imgVisage, ui->imgSourir, ui->imeEcart1, ui->imgEcart2 };
    for (int i = 0; i < MobilePhotos::PhotoCount; ++i) {
        const QImage& image = set.images.at(i);
        labels[i]->setPixmap(image.isNull()
                ? QPixmap()
                : QPixmap::fromImage(image.scaled(target, Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    // A set in which no photo loads has nothing to attach.
    ui->pbAdd->setEnabled(loadedHasPhoto);
}

void viewer_img_ctx::selectContextImage(QListWidgetItem* myItem)
{
    if (!myItem || !ui->listAppliData->isEnabled())
        return;
    // A double click has usually loaded the row through its first click. A row reached with the
    // keyboard emits no itemClicked, so it is loaded here.
    if (myItem->text() != loadedSet)
        loadContextImage(myItem);
    if (!loadedHasPhoto)
        return;

    qmessageboxx box;
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/gsm.png")));
    box.setWindowTitle(tr("Validation"));
    box.setText(tr("Ces photos seront associées à la fiche en cours et supprimées définitivement de la bibliothèque "
                   "photos."));
    box.addButton(tr("Annuler"), QMessageBox::RejectRole);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    box.exec();
    // Comparing with the Ok button makes closing the box by other means count as a cancel.
    if (box.clickedButton() != ok)
        return;

    // The editor has the photos before the set goes, so a failure there loses none.
    setKept = false;
    // The check below relies on a direct connection: the receiver calls keepSet() during the emit.
    // The flag is reset first because an earlier refusal may have left it set.
    emit sendImages(loadedPhotos());
    if (setKept)
        return;
    // An incomplete deletion is only logged, since the photos have already been handed over, and
    // the picker still closes.
    if (!MobilePhotos::deleteSet(MobileDataDir() + loadedSet))
        qDebug() << "Mobile photo set not wholly deleted:"
                 << logExcerpt(MobileDataDir() + loadedSet, MaxLoggedTextChars);
    accept();
}

void viewer_img_ctx::on_pbAdd_clicked()
{
    const QList<QListWidgetItem*> selected = ui->listAppliData->selectedItems();
    if (!selected.isEmpty())
        selectContextImage(selected.first());
}

void viewer_img_ctx::deleteContextSet(QListWidgetItem* myItem)
{
    if (!myItem || !ui->listAppliData->isEnabled())
        return;
    // Copied because fillList deletes the item, while the name is still needed for the log and the
    // error message.
    const QString set = myItem->text();
    qmessageboxx box;
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/gsm.png")));
    box.setWindowTitle(tr("Supprimer"));
    // The set's name comes from the phone: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(tr("Les photos de la série « %1 » seront supprimées définitivement de la bibliothèque photos, sans "
                   "être associées à une fiche.")
                    .arg(set));
    box.addButton(tr("Annuler"), QMessageBox::RejectRole);
    QPushButton* remove = box.addButton(tr("Supprimer"), QMessageBox::AcceptRole);
    box.exec();
    if (box.clickedButton() != remove)
        return;

    const bool deleted = MobilePhotos::deleteSet(MobileDataDir() + set);
    // Done whether or not the deletion succeeded: the removed set may be the one loaded, and a
    // partial deletion may have changed the library.
    clearLoaded();
    fillList();
    if (deleted)
        return;
    qDebug() << "Mobile photo set not wholly deleted:" << logExcerpt(MobileDataDir() + set, MaxLoggedTextChars);
    qmessageboxx failed;
    failed.setWindowTitle(tr("Erreur"));
    failed.setTextFormat(Qt::PlainText);
    failed.setText(tr("La série « %1 » n'a pas pu être supprimée entièrement.").arg(set));
    failed.setStandardButtons(QMessageBox::Ok);
    failed.exec();
}

void viewer_img_ctx::on_pbDelete_clicked()
{
    const QList<QListWidgetItem*> selected = ui->listAppliData->selectedItems();
    if (!selected.isEmpty())
        deleteContextSet(selected.first());
}

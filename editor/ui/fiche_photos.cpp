// The case editor's patient photos: the four photo buttons, the gauge, adding
// from a file, the mobile app's photo sets, deleting, and the photo viewer.
#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "core/phonephoto.h"
#include "core/threadpool.h"
#include "devices/ui/viewer_img_ctx.h"
#include "editor/contextphotos.h"
#include "editor/fichedocument.h"
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"

#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QPushButton>
#include <QThread>

namespace
{

// Sixteen blanks after the texts of the file boxes keep the box wide enough.
const QString BoxPadding(16, QLatin1Char(' '));

void showInformation(const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(fiche::tr("Information"));
    box.setText(text + BoxPadding);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// Shows a photo at its own decoded size, and removes the icon when there are no bytes. The
// decoding runs on the calling thread, unlike in refreshContextIcons, which decodes at button size
// on the pool.
void setPhotoIcon(QToolButton* button, const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        button->setIcon(QIcon());
        return;
    }
    const QImage picture = ContextPhotos::decode(bytes);
    button->setIconSize(picture.size());
    button->setIcon(QIcon(QPixmap::fromImage(picture)));
}

} // namespace

// Gives a new ContextPhotos over this window's document and database at each call. It receives a
// plain pointer to the document and must not outlive it.
ContextPhotos fiche::contextPhotos() const
{
    return ContextPhotos(mDocument.get(), mSqlTools);
}

// Photo numbers start at 1, not 0. Other numbers give null, and the loops up to
// ContextPhotos::Count use the button without a test, so Count and this switch have to change
// together.
QToolButton* fiche::contextPhotoButton(int index) const
{
    switch (index) {
    case 1:
        return ui->ContextBut_visage;
    case 2:
        return ui->contexteBut_sourire;
    case 3:
        return ui->contexteBut_ecart1;
    case 4:
        return ui->contexteBut_ecart2;
    default:
        return nullptr;
    }
}

void fiche::connectPhotos()
{
    connect(ui->ContextBut_visage, &QToolButton::clicked, this, &fiche::zoomContextImageVisage);
    connect(ui->contexteBut_sourire, &QToolButton::clicked, this, &fiche::zoomContextImageSourire);
    connect(ui->contexteBut_ecart1, &QToolButton::clicked, this, &fiche::zoomContextImageEcarteur1);
    connect(ui->contexteBut_ecart2, &QToolButton::clicked, this, &fiche::zoomContextImageEcarteur2);
    connect(ui->butAddContext, &QToolButton::clicked, this, &fiche::openAppliDataFile);
    connect(ui->butDeleteContext, &QToolButton::clicked, this, &fiche::deleteContext);
}

void fiche::connectPhotoMenus()
{
    // Qt sends this signal only for widgets whose context menu policy is Qt::CustomContextMenu.
    for (QToolButton* button :
        { ui->ContextBut_visage, ui->contexteBut_ecart1, ui->contexteBut_ecart2, ui->contexteBut_sourire })
        connect(button, &QWidget::customContextMenuRequested, this, &fiche::showImageContextMenu);
}

// The gauge does not follow the photos by itself, so the functions here that change a photo call
// this afterwards.
void fiche::contextBudgetUsed()
{
    ui->pbContextQuota->setValue(contextPhotos().gaugeValue());
}

double fiche::contextBudgetLeft() const
{
    return contextPhotos().budgetLeft();
}

void fiche::refreshContextIcons()
{
    const OpenFrames::Scope frame(mFrames);
    // Only the buttons' size is shown: a camera's photo is decoded at that
    // size (the decoder skips the rest), on the pool while the window answers.
    const ContextPhotos photos = contextPhotos();
    // Bytes and button sizes are collected before the task starts, because widgets may be used
    // only on the window's thread. Entry 0 of each list belongs to photo 1.
    QVector<QByteArray> bytes;
    QVector<QSize> sizes;
    for (int i = 1; i <= ContextPhotos::Count; ++i) {
        bytes << photos.photo(i);
        sizes << contextPhotoButton(i)->size();
    }
    QVector<QImage> icons(ContextPhotos::Count);
    // The task works on the three local lists by reference, so the loop below has to see it finish
    // before they are read or go out of scope.
    auto task = kvPoolRun("the context photos' icons", [&bytes, &sizes, &icons] {
        for (int i = 0; i < bytes.size(); ++i)
            if (!bytes.at(i).isEmpty())
                icons[i] = ContextPhotos::decode(bytes.at(i), sizes.at(i));
    });
    while (!task.isFinished()) {
        loadingIncFiche(1);
        QThread::msleep(10);
    }
    for (int i = 1; i <= ContextPhotos::Count; ++i) {
        QToolButton* button = contextPhotoButton(i);
        if (bytes.at(i - 1).isEmpty()) {
            button->setIcon(QIcon());
            continue;
        }
        button->setIconSize(sizes.at(i - 1));
        button->setIcon(QIcon(QPixmap::fromImage(icons.at(i - 1))));
    }
    contextBudgetUsed();
}

// Returns the picture as bytes ready to store. An empty result means that the user cancelled or
// the file was refused; in the second case the message has already been shown, so a caller only
// has to stop.
QByteArray fiche::addContextImageFromFile(QWidget* parent)
{
    const OpenFrames::Scope frame(mFrames);
    const QString path
        = DialogSeams::getOpenFileName(parent, tr("Ouvrir fichier"), QString(), tr("Images (*.png *.jpg)"));
    if (path.isEmpty())
        return QByteArray();
    QByteArray jpeg;
    switch (ContextPhotos::readPictureFile(path, &jpeg, mPhotoFileLimits)) {
    case ContextPhotos::FileResult::Ok:
        return jpeg;
    case ContextPhotos::FileResult::NotAPicture:
        showInformation(tr("Pas d'image valide selectionnée."));
        break;
    case ContextPhotos::FileResult::TooLarge:
        showInformation(tr("L'image selectionnée dépasse la taille limite."));
        break;
    }
    return QByteArray();
}

// A click on a photo button has two meanings: a filled place opens the viewer, an empty one asks
// for a file to put there.
void fiche::zoomContextImage(int index)
{
    const OpenFrames::Scope frame(mFrames);
    ContextPhotos photos = contextPhotos();
    if (!photos.isEmpty(index)) {
        // A read-only editor does not open the viewer.
        if (readOnly)
            return;
        if (!imageViewer.loadPictureBytes(photos.photo(index)))
            return;
        imageViewer.show();
        imageViewer.fitPictureToView();
        return;
    }
    if (!photos.canAddFromFile())
        return;
    const QByteArray bytes = addContextImageFromFile(this);
    if (bytes.isEmpty())
        return;
    // The size is known only after the file has been chosen and read, so the budget is tested here
    // and not before the dialog. A photo that does not fit leaves the case unchanged.
    if (!photos.fitsBudget(bytes.size())) {
        qmessageboxx box;
        box.setWindowTitle(tr("Attention"));
        box.setText(tr("La limite de %1Mo est atteinte. L'image ne peut être importée.").arg(photos.budgetMiBText()));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
    const bool stored = photos.store(index, bytes);
    if (index == 1)
        qDebug() << "addContextImage :" << stored;
    QToolButton* button = contextPhotoButton(index);
    setPhotoIcon(button, bytes);
    ui->butDeleteContext->show();
    button->adjustSize();
    contextBudgetUsed();
    resizeImages();
}

void fiche::zoomContextImageVisage()
{
    zoomContextImage(1);
}

void fiche::zoomContextImageSourire()
{
    zoomContextImage(2);
}

void fiche::zoomContextImageEcarteur1()
{
    zoomContextImage(3);
}

void fiche::zoomContextImageEcarteur2()
{
    zoomContextImage(4);
}

void fiche::openAppliDataFile()
{
    const OpenFrames::Scope frame(mFrames);
    // The picker lives on this stack frame and exec blocks until it closes, so the lambda may hold
    // it by reference while sets arrive.
    viewer_img_ctx picker(nullptr);
    // A set the case cannot take stays in the phone's library.
    connect(&picker, &viewer_img_ctx::sendImages, this, [this, &picker](const QByteArrayList& set) {
        if (!takePhoneSet(set))
            picker.keepSet();
    });
    if (picker.exec() == QDialog::Accepted)
        ui->butDeleteContext->show();
}

// Takes a set that comes without the picker. The result can be dropped because takePhoneSet has
// already told the user of a refusal.
void fiche::recieveImages(QByteArrayList mListArray)
{
    takePhoneSet(mListArray);
}

// Returns true only when the case took the whole set. The caller uses false to keep the set in the
// phone's library.
bool fiche::takePhoneSet(const QByteArrayList& set)
{
    const OpenFrames::Scope frame(mFrames);
    ContextPhotos photos = contextPhotos();
    // A set that is not four readable photos changes nothing, and the user is told.
    const ContextPhotos::SetResult result = photos.receiveSet(set);
    if (result != ContextPhotos::SetResult::Taken) {
        QString text;
        switch (result) {
        case ContextPhotos::SetResult::TooLarge:
            // The limit is shown in units of 1048576 bytes by whole division, so 10485760 bytes
            // would read as 10 and a remainder is dropped.
            text = tr("Une photo du téléphone dépasse la taille limite de %1 Mo. Aucune photo n'a été ajoutée à la "
                      "fiche.")
                       .arg(PhonePhoto::MaxBytes / (1024 * 1024));
            break;
        case ContextPhotos::SetResult::Oversized:
            text = tr("Une photo du téléphone dépasse les dimensions admises (%1 pixels de côté, %2 millions de "
                      "pixels). Aucune photo n'a été ajoutée à la fiche.")
                       .arg(PhonePhoto::MaxSide)
                       .arg(PhonePhoto::MaxPixels / 1000000);
            break;
        default:
            text = tr("Les photos du téléphone n'ont pas pu être lues. Aucune photo n'a été ajoutée à la fiche.");
            break;
        }
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur"));
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return false;
    }
    // The set is already in the case, so the icons are read back from there for all the buttons,
    // replacing what they showed before.
    for (int i = 1; i <= ContextPhotos::Count; ++i)
        setPhotoIcon(contextPhotoButton(i), photos.photo(i));
    contextBudgetUsed();
    resizeImages();
    return true;
}

void fiche::deleteContext()
{
    const OpenFrames::Scope frame(mFrames);
    ContextPhotos photos = contextPhotos();
    if (photos.allEmpty())
        return;
    qmessageboxx box;
    box.setWindowTitle(tr("Attention"));
    box.setText(tr("Vous êtes sur le point de supprimer les photos patient liées à cette fiche. Si elles proviennent "
                   "de l'application mobile, elles seront irrécupérables."));
    box.addButton(tr("Annuler"), QMessageBox::RejectRole);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    box.exec();
    // With buttons added by role, the pressed one is recognised by its pointer. Closing the box in
    // another way does not give ok, so nothing is deleted.
    if (box.clickedButton() != ok)
        return;

    // The order must match the photo numbers of contextPhotoButton: entry 0 is the text for photo
    // 1, entry 3 for photo 4.
    const QString texts[] = { tr("Visage"), tr("Sourire"), tr("Écarteur 1"), tr("Écarteur 2") };
    for (int i = 1; i <= ContextPhotos::Count; ++i) {
        QToolButton* button = contextPhotoButton(i);
        button->setIcon(QIcon());
        button->setText(texts[i - 1]);
    }
    photos.clearAll();
    ui->butDeleteContext->hide();
    contextBudgetUsed();
    resizeImages();
}

void fiche::showImageContextMenu(QPoint)
{
    const OpenFrames::Scope frame(mFrames);
    int index = 0;
    // One slot serves the four buttons, so the sender tells which photo is meant. Index 0 remains
    // when the call came from none of them, and no menu opens.
    for (int i = 1; i <= ContextPhotos::Count; ++i)
        if (sender() == contextPhotoButton(i))
            index = i;
    if (index == 0)
        return;

    QMenu menu;
    QAction* open = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/oeil.png")), tr("Ouvrir"));
    QAction* remove = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Supprimer"));
    remove->setEnabled(contextPhotos().canDelete());
    connect(open, &QAction::triggered, this, [this, index] { zoomContextImage(index); });
    // Storing an empty array is how a single photo is deleted. All icons and the gauge are then
    // rebuilt from what remains.
    connect(remove, &QAction::triggered, this, [this, index] {
        contextPhotos().store(index, QByteArray());
        refreshContextIcons();
    });
    // exec returns only after the menu has closed, so a chosen action runs while the local menu
    // and its actions still exist.
    menu.exec(QCursor::pos());
}

#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QListWidgetItem;

namespace Ui
{
class viewer_img_ctx;
}

// The picker of the photo sets received from the mobile app: lists the sets,
// shows the four photos of the one clicked and, once confirmed, hands them to
// the case editor and deletes the set, so each set is attached at most once.
// A set can also be deleted without being attached, once confirmed: the
// library is bounded, and only deleted sets make room in it.
class viewer_img_ctx : public QDialog
{
    Q_OBJECT
public:
    explicit viewer_img_ctx(QWidget* parent = nullptr);
    ~viewer_img_ctx() override;

    // The photos of the set last loaded: face, smile, retractor 1, retractor 2.
    QList<QByteArray> loadedPhotos() const { return { visage, sourire, ecarteur1, ecarteur2 }; }
    // Called by a receiver of sendImages that could not take the set: the
    // set stays in the library and the picker stays open.
    void keepSet() { setKept = true; }

signals:
    void sendImages(QList<QByteArray> images);

public slots:
    void loadContextImage(QListWidgetItem* myItem);
    void selectContextImage(QListWidgetItem* myItem);
    // Asks for confirmation, then deletes the item's set without attaching it.
    void deleteContextSet(QListWidgetItem* myItem);

private slots:
    void on_pbAdd_clicked();
    void on_pbDelete_clicked();

private:
    // The rows of the library's sets, or the row telling there is none.
    void fillList();
    // No set loaded: no photo shown, nothing to attach.
    void clearLoaded();

    Ui::viewer_img_ctx* ui;
    QByteArray visage;
    QByteArray sourire;
    QByteArray ecarteur1;
    QByteArray ecarteur2;
    QString loadedSet; // the row whose photos are loaded
    bool loadedHasPhoto = false;
    bool setKept = false;
};

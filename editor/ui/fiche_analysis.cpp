#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "editor/fichedocument.h"
#include "editor/ficheview.h"

#include <QGraphicsScene>
#include <QPixmap>

void fiche::setCommandeImage(bool drawBorder)
{
    ui->gbTeintier->hide();
    scene->setBackgroundBrush(QBrush(QPixmap::fromImage(FicheView::toothPicture(*mDocument, drawBorder))));
    const QImage& empty = mDocument->echelleVide;
    if (!empty.isNull())
        ui->labelEchelle->setPixmap(
            QPixmap::fromImage(empty).scaled(ui->labelEchelle->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        ui->labelEchelle->clear();
}

// The tab "Archives": the user's archive documents as a tree of person and
// month folders, or the documents whose names match a search; and the
// archiving of a case.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/archivetree.h"
#include "dispatch/ui/printer.h"
#include "editor/ui/fiche.h"
#include "store/exportnames.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"
#include "widgets/qmessageboxx.h"
#include "widgets/savedfile.h"

#include <QColumnView>
#include <QCoreApplication>
#include <QDir>
#include <QDebug>
#include <QIcon>
#include <QStandardItemModel>
#include <QUrl>

#include <memory>

namespace
{
constexpr int PathRole = Qt::AccessibleTextRole;

QStandardItem* itemOf(const ArchiveEntry& entry)
{
    auto* item = new QStandardItem(entry.text);
    item->setEditable(false);
    if (!entry.relativePath.isEmpty())
        item->setData(entry.relativePath, PathRole);
    for (const ArchiveEntry& child : entry.children)
        item->appendRow(itemOf(child));
    return item;
}

// No program opened an archive document; where it is, when it was found. The
// window that asked may have gone meanwhile: nothing of it is used.
void tellArchiveNotOpened(const QString& path)
{
    QString text = QCoreApplication::translate("Orvel_Tane",
        "Aucun logiciel prenant en charge les fichiers .pdf n'a été détecté sur votre ordinateur. Veuillez installer un "
        "logiciel adapté.");
    if (!path.isEmpty())
        text += QLatin1Char('\n')
            + QCoreApplication::translate("Orvel_Tane", "Le fichier se trouve ici :\n%1").arg(QDir::toNativeSeparators(path));
    qmessageboxx box;
    box.setIconPixmap(QIcon(QStringLiteral(":/Icon/icon/annuler.png")).pixmap(48, 48));
    box.setWindowTitle(QCoreApplication::translate("Orvel_Tane", "Erreur"));
    box.setText(text);
    box.exec();
}
} // namespace

QString Orvel_Tane::archiveRoot() const
{
    return kvUserArchiveFolder(mUtilisateur->idCloud);
}

void Orvel_Tane::buildArchiveListe(QString filter)
{
    if (mPrinter)
        mPrinter->updateArchivePath();
    const QString root = archiveRoot();
    QStandardItemModel* old = archiveModel;
    archiveModel = new QStandardItemModel(this);
    disconnect(ui->archiveList, &QAbstractItemView::clicked, this, &Orvel_Tane::openArchive);

    QList<int> widths;
    QList<ArchiveEntry> entries;
    if (filter.isEmpty()) {
        // The search box keeps its text: a search from it shows the whole tree
        // beside the filtered case list.
        entries = ArchiveTree::tree(root, QLocale());
        widths = { 250, 125, 500 };
    } else {
        entries = ArchiveTree::search(root, filter);
        widths = { 500, 125, 125 };
    }
    for (const ArchiveEntry& entry : qAsConst(entries))
        archiveModel->appendRow(itemOf(entry));

    ui->archiveList->setModel(archiveModel);
    delete old;
    connect(ui->archiveList, &QAbstractItemView::clicked, this, &Orvel_Tane::openArchive);
    ui->archiveList->setColumnWidths(widths);
    ui->archiveList->show();
}

void Orvel_Tane::openArchive(QModelIndex mIntex)
{
    archiveModel->setColumnCount(1);
    const QString relative = mIntex.data(PathRole).toString();
    if (relative.isEmpty())
        return;
    const QString path = ArchiveTree::documentPath(archiveRoot(), relative);
    if (path.isEmpty())
        tellArchiveNotOpened(QString());
    else
        openFileOrTell(path, [path] { tellArchiveNotOpened(path); });
}

bool Orvel_Tane::ArchiveFiche(uint idFiche)
{
    fiche* editor = openedFiches.value(idFiche);
    const bool wasOpen = editor != nullptr;
    bool loaded = wasOpen;
    if (!wasOpen) {
        editor = createFicheEditor();
        loaded = loadForTask(editor, idFiche);
    }
    bool written = false;
    if (loaded && mPrinter)
        written = !mPrinter->Archive(editor->orderPrintData()).isEmpty();
    // An open editor closed meanwhile goes by itself.
    if (!wasOpen)
        delete editor;
    buildArchiveListe(QString());
    return written;
}

bool Orvel_Tane::ArchiveFicheTooOld(uint idFiche, int)
{
    fiche* editor = openedFiches.value(idFiche);
    const bool wasOpen = editor != nullptr;
    bool loaded = wasOpen;
    if (!wasOpen) {
        editor = createFicheEditor();
        loaded = loadForTask(editor, idFiche);
    }
    // The document's content is read here; its pages are painted below, once
    // the editor has gone.
    std::shared_ptr<ArchiveCopy> copy;
    if (loaded && mPrinter)
        copy = std::make_shared<ArchiveCopy>(*mPrinter, editor->orderPrintData());
    emit editor->setUiInactive();
    editor->closeFiche();
    emit editor->setUiActive();
    // The open editor was closed above and goes by itself.
    if (!wasOpen)
        delete editor;
    bool abandoned = false;
    if (copy)
        ArchiveCopy::paintAnswering(copy, nullptr, &abandoned);
    return !abandoned;
}

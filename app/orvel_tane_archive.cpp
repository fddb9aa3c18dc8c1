// The tab "Archives": the user's archive documents as a tree of person and
// month folders, or the documents whose names match a search; and the
// archiving of a case.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/archivetree.h"
#include "core/threadpool.h"
#include "dispatch/ui/printer.h"
#include "editor/ui/fiche.h"
#include "store/exportnames.h"
#include "store/utilisateur.h"
#include "widgets/dialogseams.h"
#include "widgets/messenger.h"
#include "widgets/openframes.h"
#include "widgets/qmessageboxx.h"
#include "widgets/savedfile.h"

#include <QColumnView>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QPointer>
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
// Loads, processes and shows a case in an editor made for a short task: the
// capture's pipeline runs on the pool while the windows answer. False when
// the case is not loaded or the program's close gave the wait up (*abandoned;
// the pipeline has ended then).
bool loadAnswering(fiche* editor, uint idFiche, bool* abandoned)
{
    // Local work that ends: the wait turns every slice, nothing bounds it.
    constexpr int SliceMs = 60 * 1000;
    constexpr int TickMs = 100;
    const OpenFrames::Scope frame(nullptr);
    if (!editor->loadFiche(idFiche))
        return false;
    QFuture<void> pipeline = kvPoolRun("the capture's processing", [editor] { editor->processCapture(); });
    bool givenUp = false;
    while (!givenUp && !kvWaitAnswering(nullptr, pipeline, SliceMs, TickMs, nullptr, &givenUp)) { }
    if (givenUp) {
        // The editor goes with the close: nothing of the pipeline outlives it.
        pipeline.waitForFinished();
        *abandoned = true;
        return false;
    }
    editor->showFiche();
    return true;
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

std::shared_ptr<ArchiveCopy> Orvel_Tane::paintArchive(uint idFiche, bool hold, bool* abandoned)
{
    const OpenFrames::Scope frame(OpenFrames::of(this));
    *abandoned = false;
    if (!mPrinter)
        return nullptr;
    QPointer<fiche> editor = openedFiches.value(idFiche);
    const bool wasOpen = editor != nullptr;
    bool loaded = wasOpen;
    if (!wasOpen) {
        editor = createFicheEditor();
        loaded = loadAnswering(editor, idFiche, abandoned);
    }
    std::shared_ptr<ArchiveCopy> copy;
    if (loaded && editor) {
        // Painted on the pool, its zone maps too, within the editor's own
        // frame: the editor stays until the painting has ended.
        copy = editor->paintHeldArchiveAnswering(abandoned);
        if (copy && !hold && copy->keep().isEmpty())
            copy.reset();
    }
    // Written: what the banner said of this case's archive no longer holds.
    if (copy && copy->isKept())
        withdrawArchiveNotices({ idFiche });
    // An open editor closed meanwhile goes by itself.
    if (!wasOpen)
        delete editor.data();
    return copy;
}

void Orvel_Tane::tellArchiveNotWritten(uint idFiche, int notices)
{
    const QString text = tr("L'archive de la fiche %1 n'a pas pu être écrite : la fiche est conservée.").arg(idFiche);
    archiveNotices.insert(idFiche, text);
    mMessenger->addMessageWarning(text, notices);
}

void Orvel_Tane::withdrawArchiveNotices(const QList<uint>& ids)
{
    for (uint idFiche : ids) {
        const QString text = archiveNotices.take(idFiche);
        if (!text.isEmpty())
            mMessenger->deleteMessage(text);
    }
}

bool Orvel_Tane::ArchiveFiche(uint idFiche)
{
    bool abandoned = false;
    const bool written = paintArchive(idFiche, false, &abandoned) != nullptr;
    if (!abandoned && !stopped)
        buildArchiveListe(QString());
    return written;
}

void Orvel_Tane::archiveBeforeDelete(uint idFiche, bool* written)
{
    bool abandoned = false;
    const bool archived = paintArchive(idFiche, false, &abandoned) != nullptr;
    if (written)
        *written = archived;
    if (abandoned || stopped)
        return;
    buildArchiveListe(QString());
    // The case stays for the next refresh; the person knows why.
    if (!archived)
        tellArchiveNotWritten(idFiche, messenger::TransferMessages);
}

std::shared_ptr<ArchiveCopy> Orvel_Tane::ArchiveFicheTooOld(uint idFiche, int, bool* abandoned)
{
    const OpenFrames::Scope frame(OpenFrames::of(this));
    *abandoned = false;
    QPointer<fiche> editor = openedFiches.value(idFiche);
    const bool wasOpen = editor != nullptr;
    bool loaded = wasOpen;
    if (!wasOpen) {
        editor = createFicheEditor();
        loaded = loadAnswering(editor, idFiche, abandoned);
    }
    // Painted on the pool while the editor stays, then held until the
    // deadline's change is made.
    std::shared_ptr<ArchiveCopy> copy;
    if (loaded && editor && mPrinter)
        copy = editor->paintHeldArchiveAnswering(abandoned);
    if (editor) {
        emit editor->setUiInactive();
        editor->closeFiche();
        emit editor->setUiActive();
    }
    // The open editor was closed above and goes by itself.
    if (!wasOpen)
        delete editor.data();
    // With the build's deadline notices: the next build tries and says it again.
    if (!copy && loaded && !*abandoned && !stopped)
        tellArchiveNotWritten(idFiche, messenger::FicheTimeMessages);
    return copy;
}

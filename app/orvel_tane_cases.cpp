// The case list of the main page: pages of case buttons, the page chooser and
// the search boxes.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "app/caselist.h"
#include "core/constants.h"
#include "core/ownevents.h"
#include "order/toothnumbering.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/fichebutton.h"
#include "widgets/flowlayout.h"
#include "widgets/messenger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsBlurEffect>
#include <QSignalBlocker>

namespace
{
constexpr int FicheButtonWidth = 250;
constexpr int FicheButtonHeight = 130;
} // namespace

void Orvel_Tane::retireListWidgets(QLayout* layout)
{
    // A widget may be the one whose signal led here, or one that a caller up
    // the stack still holds: it only goes once control is back in the event loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            disconnect(widget, nullptr, this, nullptr);
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void Orvel_Tane::clearFicheList()
{
    compareSelection.clear();
    ui->qpbCompareFiles->setEnabled(false);
    retireListWidgets(ficheLayout);
}

void Orvel_Tane::endSession()
{
    closeAllEditors();
    // The openings still to come were this session's.
    ++openingSession;
    dropPendingOpenings([](uint) { return true; });
    mUtilisateur->idUtilisateur = utilisateur::NoUser;
    // The count of cloud cases left out was this user's refresh's, and the
    // notices of the cloud's silence were of this user's work.
    tellCasesLeftOut(0);
    withdrawCloudSilence(silenceNotices.takeAll());
    withdrawArchiveNotices(archiveNotices.keys());
    ui->principalWidget->hide();
    ui->UserWidget->show();
    clearFicheList();
}

void Orvel_Tane::build_fiche_list(QString filter)
{
    compareSelection.clear();
    ui->qpbCompareFiles->setEnabled(false);
    closeAllEditors();

    const int pages = CaseList::countListPages(mSqlTools, mUtilisateur, mSociete->idCloud, filter, nbFichesParPage);
    {
        const QSignalBlocker blocker(ui->PageficheCours);
        ui->PageficheCours->clear();
        for (int page = 1; page <= pages; ++page)
            ui->PageficheCours->addItem(tr("Page") + QString::number(page) + QLatin1Char('/') + QString::number(pages));
    }
    ui->PageficheCours->setEnabled(pages >= 2);

    build_fiche_cours_list(filter, 0);
    buildArchiveListe(QString());
    // A case gone from this computer (its archive written on another road,
    // or removed) keeps nothing the banner said of its archive.
    QList<uint> gone;
    for (auto it = archiveNotices.cbegin(); it != archiveNotices.cend(); ++it)
        if (caseRowGone(it.key()))
            gone << it.key();
    withdrawArchiveNotices(gone);
}

bool Orvel_Tane::caseRowGone(uint idFiche)
{
    QSqlQuery query = mSqlTools->getFicheAvancement(idFiche);
    return query.isActive() && !query.next();
}

void Orvel_Tane::build_fiche_cours_list(QString filter, int numPage)
{
    // Events handled during a build may ask for another one: it runs once this
    // one is done, instead of emptying the list under it.
    if (buildingFichePage) {
        fichePageRequested = true;
        requestedFilter = filter;
        requestedPage = numPage;
        return;
    }
    buildingFichePage = true;

    mMessenger->deleteMessagesType(messenger::FicheTimeMessages);
    clearFicheList();
    ui->scrollAreaFicheCours->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollAreaFicheCours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QSqlQuery query = mSqlTools->getFicheList(
        mUtilisateur->idUtilisateur, filter, mUtilisateur->idCloud, mSociete->idCloud, numPage, nbFichesParPage);
    // Copied out first: the page is built with events running, which may use the connection.
    const SqlRows rows = SQL_tools::fetchRows(query);
    query.finish();

    ui->fichewidget->setEnabled(false);
    // The automatic state changes of this build, by case id, for its summary.
    QMap<int, int> automaticChanges;
    for (const QSqlRecord& record : rows) {
        const FicheListRow row = FicheListRow::fromRecord(record);
        const FicheButtonLook look
            = CaseList::buttonLook(row, mSociete->idCloud, downloadingFiches.contains(row.idFiche), DateFormat);
        if (!look.listed)
            continue;

        auto* button = new FicheButton(look.compareEnabled);
        button->setId(row.idFiche);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        button->setFixedSize(FicheButtonWidth, FicheButtonHeight);
        if (look.blurred)
            button->setGraphicsEffect(new QGraphicsBlurEffect(button));
        button->setHeaderText(look.header);
        button->setAccessibleName(look.accessibleName);
        button->setBodyText(look.body);
        button->setAvancement(look.avancement, look.locked);
        button->setStatusIcon(QIcon(look.statusIcon));
        button->setDefault(true);
        connect(button, &QWidget::customContextMenuRequested, this, &Orvel_Tane::ShowContextMenu);
        connect(button, &FicheButton::compareToggled, this, &Orvel_Tane::onCompareButtonToggled);
        ficheLayout->addWidget(button);
        connect(button, &FicheButton::sendId, this, &Orvel_Tane::get_id_from_fichebutton);
        applyDeadlineRules(row, button, automaticChanges);
        if (row.avancement == 0)
            KvEvents::runPending();
    }
    ui->fichewidget->setEnabled(true);
    showAutomaticChanges(automaticChanges);
    // An opening still to come of a case that is no longer the user's would
    // only fail. One on another page or outside the search still opens.
    dropPendingOpenings([this](uint idFiche) {
        return !mSqlTools->isFicheListed(idFiche, mUtilisateur->idUtilisateur, mUtilisateur->idCloud, mSociete->idCloud);
    });

    buildingFichePage = false;
    if (fichePageRequested) {
        fichePageRequested = false;
        build_fiche_cours_list(requestedFilter, requestedPage);
    }
}

void Orvel_Tane::on_searchCours_returnPressed()
{
    ui->searchtermine->setText(ui->searchCours->text());
    build_fiche_list(ui->searchCours->text());
}

void Orvel_Tane::on_searchtermine_returnPressed()
{
    ui->searchCours->setText(ui->searchtermine->text());
    build_fiche_list(ui->searchtermine->text());
}

void Orvel_Tane::on_PageficheCours_currentIndexChanged(int index)
{
    if (index >= 0)
        build_fiche_cours_list(ui->searchCours->text(), index);
}

void Orvel_Tane::contactChanged()
{
    build_fiche_cours_list(QString(), 0);
}

int Orvel_Tane::displayedToothNumber(int fdi)
{
    return mSqlTools->isTeethNumberChartUS(mSociete->idCloud) ? fdiToUniversal(fdi) : fdi;
}

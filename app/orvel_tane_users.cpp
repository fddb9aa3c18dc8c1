// The user page: the company's local users, adding one, logging one in.

#include "app/orvel_tane.h"
#include "ui_orvel_tane.h"

#include "core/logtext.h"
#include "settings/ui/parametresdialog.h"
#include "settings/ui/qdialogadduser.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/loadingbar.h"
#include "widgets/mnemonic.h"
#include "widgets/openframes.h"
#include "widgets/qmessageboxx.h"
#include "widgets/userbutton.h"

#include <QDebug>
#include <QProgressBar>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace
{
// A modal warning box of the user page.
void showWarning(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(text);
    box.exec();
}

// The company's registration on the cloud (started on the pool, or the one
// under way taken up) waited for through the cloud road, at most the
// registration's deadline; its end taken into the company. A registration
// given up goes on alone and is taken up by the next call.
CloudRoad::Outcome registerCompany(SQL_tools* tools, societe* company)
{
    const bool underWay = company->isRegistering();
    QFuture<uint> registration = company->startRegistration();
    // One that ended without an id before this click is taken in, and a new
    // one started: the cloud may answer now.
    if (registration.isFinished() && !company->ensureOnCloud())
        registration = company->startRegistration();
    // One taken up that fails is tried again once the check has answered:
    // it may have been started while the cloud did not.
    const bool takenUp = underWay && !registration.isFinished();
    const uint idSociete = company->idSociete;
    CloudRoad::Options options;
    options.deadlineMs = societe::registrationDeadlineMs();
    const auto road = CloudRoad::run(
        tools, QStringLiteral("company-registration"),
        [registration, takenUp, tools, idSociete]() mutable {
            registration.waitForFinished();
            const uint id = registration.result();
            return id == 0 && takenUp ? societe::registerWithInstallLog(tools, idSociete) : id;
        },
        options);
    if (road.outcome == CloudRoad::Outcome::TimedOut)
        qWarning() << "Societe : cloud registration given up after" << options.deadlineMs << "ms";
    // Ended: taken in at once (no wait).
    if (registration.isFinished())
        company->ensureOnCloud();
    if (road.done() && road.value != 0)
        company->idCloud = road.value;
    return road.outcome;
}
} // namespace

int Orvel_Tane::buildUserList()
{
    const int count = int(mSociete->countUtilisateurs());
    ui->label_societe_name->setText(mSociete->nom.isEmpty() ? tr("Aucune société enregistrée") : mSociete->nom);

    retireListWidgets(userLayout);

    // The users stack from the top of the page, however few they are.
    userLayout->setAlignment(Qt::AlignTop);
    QSqlQuery users = mSqlTools->getUtilisateurs();
    while (users.next()) {
        const QString nom = users.value(0).toString();
        const QString prenom = users.value(1).toString();
        const uint id = users.value(3).toUInt();
        const QString title = users.value(4).toString();

        auto* button = new userButton;
        button->setFixedHeight(100);
        button->setId(id);
        button->setText(escapeMnemonic(title.isEmpty() ? nom : title + QLatin1Char(' ') + nom));
        button->setIcon(QIcon(QStringLiteral(":/Icon/icon/user2.png")));
        button->setIconSize(QSize(50, 50));
        button->setDescription(QLatin1Char(' ') + escapeMnemonic(prenom));
        userLayout->addWidget(button);
        connect(button, &userButton::sendId, this, &Orvel_Tane::get_id_from_userbutton);
    }
    return count;
}

void Orvel_Tane::ShowUserSelectionWidget()
{
    endSession();
    if (buildUserList() != 0)
        return;
    // A user belongs to a company: without one (first run not done) there is
    // nobody to add yet.
    if (mSociete->idSociete != 0)
        addUser();
    else
        qDebug() << "OTN : no company recorded, no user to add";
}

void Orvel_Tane::addUser()
{
    if (mSqlTools->countUtilisateurs() >= uint(nbMaxUtilisateurs)) {
        showWarning(tr("Information"), tr("Le nombre maximum d'utilisateurs autorisé est atteint."));
        return;
    }

    // A user belongs to the company row: it is read again now (the row may
    // have gone or never loaded), and without it no user is added.
    if (!mSociete->connectSociete()) {
        qWarning() << "OTN : no company row could be read, no user added";
        showWarning(
            tr("Information"), tr("Aucune société n'est enregistrée : un utilisateur ne peut pas encore être ajouté."));
        return;
    }

    qDialogAddUser dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString values[5];
    dialog.getValues(values);
    // The company's user count follows the users actually stored; the
    // cloud's is changed off the window's thread.
    if (mUtilisateur->addLocal(
            values[0], values[1], values[2], values[3], values[4], QStringLiteral("0"), mSociete->idSociete))
        mSociete->startNbUtilIncrement();
    else
        qDebug() << "OTN : the new user could not be stored";
    buildUserList();
}

void Orvel_Tane::get_id_from_userbutton(uint id)
{
    // One login at a time: the page takes no other click meanwhile.
    if (loginWaiting)
        return;
    if (!mUtilisateur->load(id)) {
        qDebug().noquote() << QStringLiteral(" OTN : Failed to connect with user id : %1").arg(id);
        return;
    }
    qDebug().noquote() << QStringLiteral("OTN : User connected name :   %1; surname :  %2 ; idCloud = %3")
                              .arg(logExcerpt(mUtilisateur->nom), logExcerpt(mUtilisateur->prenom))
                              .arg(mUtilisateur->idCloud);

    // A company created while the cloud did not answer: registered now if it
    // answers. The window answers meanwhile; the user page takes no other click.
    if (mSociete->idCloud == 0 && mSociete->idSociete != 0) {
        ui->UserWidget->setEnabled(false);
        const CloudRoad::Outcome outcome = registerCompany(mSqlTools, mSociete);
        ui->UserWidget->setEnabled(true);
        // A close meanwhile, or a registration wait already under way: nothing more.
        if (stopped || outcome == CloudRoad::Outcome::Abandoned || outcome == CloudRoad::Outcome::Busy)
            return;
    }
    const bool companyOnCloud = mSociete->idCloud != 0;
    if (mUtilisateur->idCloud == 0 && !companyOnCloud) {
        refuseLogin(false);
        return;
    }

    // The user's registration or synchronisation, the connectivity test and
    // the notifications run on the pool; the window answers and the bar says
    // what it waits for.
    ui->UserWidget->setEnabled(false);
    mLoading->loadingStart();
    mLoading->loadingText(tr("Connexion au cloud…"));
    startLoginCloudWork();
}

void Orvel_Tane::refuseLogin(bool companyOnCloud)
{
    qDebug() << "No user cloud id";
    // Nobody is logged in while the user page shows.
    mUtilisateur->idUtilisateur = utilisateur::NoUser;
    qmessageboxx box;
    box.setWindowTitle(tr("Erreur de connexion"));
    if (companyOnCloud)
        box.setText(tr("Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de "
                       "votre connexion internet."));
    else
        box.setText(tr("La société n'est pas encore enregistrée sur le cloud : le service cloud n'a pas pu "
                       "être joint. Elle le sera dès qu'il répondra. Veuillez vérifier le bon "
                       "fonctionnement de votre connexion internet."));
    box.exec();
}

QString Orvel_Tane::userLabelText() const
{
    return mUtilisateur->telephone + QLatin1Char(' ') + mUtilisateur->nom + QLatin1Char(' ') + mUtilisateur->prenom;
}

void Orvel_Tane::showMainPageAfterLogin(bool cloudReached)
{
    ui->UserWidget->hide();
    ui->principalWidget->show();

    const QFont current = ui->LabelUserName->font();
    ui->LabelUserName->setFont(QFont(current.family(), current.pointSize()));
    ui->LabelUserName->setText(userLabelText());
    ui->fichewidget->setCurrentIndex(0);

    // The cloud refresh rebuilds the lists and empties the search boxes.
    refreshFiches(cloudReached);

    // Lay every layout out again for the new page (the case list's flow layout above all).
    const QSize size = this->size();
    resize(size.width(), size.height() + 1);
    resize(size);
}

void Orvel_Tane::on_parametreBut_released()
{
    if (mLoadingBar->isVisible() || !downloadingFiches.isEmpty())
        return;
    // The close waits for the dialog's end: the label below is the window's.
    const OpenFrames::Scope frame(OpenFrames::of(this));
    mParametres->loadParametres();
    mParametres->exec();
    ui->LabelUserName->setText(userLabelText());
}

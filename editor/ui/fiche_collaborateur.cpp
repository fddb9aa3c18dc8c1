// The laboratory that receives the case: chosen in the contacts dialog while
// the case is in preparation, shown as information afterwards.
#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "core/logtext.h"
#include "directory/ui/contacts.h"
#include "editor/fichedocument.h"
#include "editor/ficheprintdata.h"
#include "editor/ficheshow.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/mnemonic.h"
#include "widgets/qmessageboxx.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

// Branches on avancement: at 0 the contacts dialog opens and its choice comes back through
// setCollaborateur; at any other value the other party's record is read and shown in a box that
// changes nothing in the case.
void fiche::chooseACollaborateur()
{
    // The dialogs below run their own event loops, in which the editor can be asked to go. The
    // open frame makes discard() put the deletion off until this function has returned.
    const OpenFrames::Scope frame(mFrames);
    FicheDocument& doc = *mDocument;
    const bool laboratory = mSociete && FicheShow::isLaboratory(mSociete->login);
    if (doc.avancement == 0) {
        if (laboratory) {
            qmessageboxx box;
            box.setWindowTitle(tr("Attention"));
            box.setText(tr("Cette action n'est pas disponible pour un compte prothésiste."));
            box.exec();
            return;
        }
        // The dialog lives on the stack, so both connections end with it when exec() has returned
        // and the block is left.
        Contacts contacts(mSqlTools, mUtilisateur, mSociete ? mSociete->idCloud : 0, mSociete, nullptr);
        connect(&contacts, &Contacts::contactClicked, this, &fiche::setCollaborateur);
        connect(&contacts, &Contacts::contactUpdated, this, &fiche::updateButCollaboOnContactUpdat);
        contacts.exec();
        return;
    }

    // The other party of a case that left preparation.
    if (!mSqlTools)
        return;
    const uint own = mSociete ? mSociete->idCloud : 0;
    // A receiver is stored either as a cloud company (idCloudSociete2) or as a contact
    // (idCloudUser2 with company 0). With user 5 and company 0 the contact is read; with company
    // 12 the company branch is taken, whatever the user id.
    const bool manualContact = doc.idCloudUser2 != 0 && doc.idCloudSociete2 == 0;
    // The laboratory that received the case sees its sender, anyone else the receiver.
    const bool receivedHere = doc.idCloudSociete2 != 0 && doc.idCloudSociete2 == own;
    SqlRows rows;
    // Tells a read that failed from one that found nothing: the first ends the function without a
    // box, the second shows the box with an empty record.
    bool ran = false;
    FichePrintData::InfoView view = FichePrintData::InfoView::Receiver;
    if (manualContact) {
        rows = mSqlTools->getCollaborateurContact(doc.idCloudUser2, &ran);
        view = FichePrintData::InfoView::ManualContact;
    } else {
        // A company of the cloud is read on the network pool, the window answering.
        if (receivedHere)
            view = FichePrintData::InfoView::Sender;
        // The task gets copies of the pointer and the ids, so it touches neither the editor nor
        // its document while events go on changing them.
        SQL_tools* tools = mSqlTools;
        const uint company = receivedHere ? doc.idCloudSociete : doc.idCloudSociete2;
        const uint user = doc.idCloudUser1;
        CloudRoad::Options options;
        options.barText = tr("Lecture des informations de la société…");
        // Carries the rows and the success flag back together, as the task must not write to this
        // function's locals.
        struct Read {
            SqlRows rows;
            bool ran = false;
        };
        const auto read = CloudRoad::run(
            tools, QStringLiteral("fiche-company-%1").arg(doc.idFiche),
            [tools, company, user, receivedHere] {
                Read r;
                r.rows = receivedHere ? tools->getCollaborateurSocieteUser(company, user, &r.ran)
                                      : tools->getCollaborateurSociete(company, &r.ran);
                return r;
            },
            options);
        // Not read: nothing shown, as for a failed read.
        rows = read.value.rows;
        ran = read.value.ran;
    }
    if (!ran)
        return;
    // first() must not be called on an empty list, so no row becomes an empty record.
    const QSqlRecord record = rows.isEmpty() ? QSqlRecord() : rows.first();

    qmessageboxx box;
    box.setWindowTitle(tr("Informations sur la société :"));
    box.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/societe.png")));
    // The box's own text gives way to a grid of label and value, the box's
    // buttons below it. Another company's texts are shown as they are, never
    // as markup.
    QDialogButtonBox* buttons = box.findChild<QDialogButtonBox*>();
    for (QLabel* builtIn : box.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        builtIn->hide();
    // A widget takes a new layout only once the old one is gone. Deleting the layout leaves its
    // widgets alive as children of the box, which is why the built-in labels are hidden first and
    // the buttons can be placed again below.
    delete box.layout();
    auto* grid = new QGridLayout(&box);
    int row = 0;
    for (const QPair<QString, QString>& pair : FichePrintData::infoRows(view, record)) {
        for (int column = 0; column < 2; ++column) {
            auto* label = new QLabel(column == 0 ? pair.first : pair.second, &box);
            label->setTextFormat(Qt::PlainText);
            grid->addWidget(label, row, column);
        }
        ++row;
    }
    // After the loop row is one past the last pair: three pairs fill rows 0 to 2 and the buttons
    // take row 3, across both columns.
    if (buttons)
        grid->addWidget(buttons, row, 0, 1, 2);
    box.exec();
}

// Stores the choice first and changes the document and the buttons only when that succeeded. Text
// that does not parse is refused before any signal is sent, so the interface is not left inactive
// by that early return.
bool fiche::setCollaborateur(QString colString)
{
    FicheDocument& doc = *mDocument;
    const FichePrintData::Collaborateur chosen = FichePrintData::parseColString(colString);
    if (!chosen.ok) {
        qWarning().noquote() << "fiche : not a laboratory choice:" << logExcerpt(colString);
        return false;
    }
    emit setUiInactive();
    bool stored = false;
    // A company id other than 0 decides for the company; otherwise the choice is stored as a
    // contact. Without mSqlTools both count as not stored.
    if (chosen.idCloudSociete != 0)
        stored = mSqlTools && mSqlTools->setFicheCollaborateurSociete(doc.idFiche, chosen.idCloudSociete, chosen.name);
    else
        stored = mSqlTools && mSqlTools->setFicheCollaborateurContact(doc.idFiche, chosen.idContact, chosen.name);

    if (stored) {
        doc.idCloudSociete2 = chosen.idCloudSociete;
        // One of the two ids is always 0 after a choice, since chooseACollaborateur and
        // updateButCollaboOnContactUpdat recognise a contact by the company id being 0.
        doc.idCloudUser2 = chosen.idCloudSociete != 0 ? 0 : chosen.idContact;
        doc.nom_societe2 = chosen.name;
        // An ampersand in a button's text would be taken as a shortcut mark, so the name is
        // escaped for display while the document keeps it as it is.
        ui->butCollaborateur->setText(escapeMnemonic(chosen.name));
        ui->butVal->setIconSize(QSize(70, 70));
        ui->butVal->show();
        setControlEnabled(ui->butVal, true);
        ui->butVal->setText(tr("ENVOYER") + QStringLiteral("\n________"));
        ui->butVal->setToolTip(tr("ENVOYER"));
    }
    // Refused, the previous receiver stays shown.
    reportStore(stored, tr("le laboratoire"));
    // Sent after a refused store too, and setUiActive must follow on both paths to answer the
    // setUiInactive above.
    emit ficheStringChanged(doc.idFiche);
    emit setUiActive();
    return stored;
}

// Only a contact's name is read again; for a cloud company the button stays as it is, but
// contactChanged is passed on in either case.
void fiche::updateButCollaboOnContactUpdat()
{
    const OpenFrames::Scope frame(mFrames);
    FicheDocument& doc = *mDocument;
    if (doc.idCloudSociete2 == 0 && doc.idCloudUser2 != 0 && mSqlTools) {
        doc.nom_societe2 = mSqlTools->getContactName(doc.idCloudUser2);
        ui->butCollaborateur->setText(escapeMnemonic(doc.nom_societe2));
    }
    emit contactChanged();
}

// Has the receiver set from a cloud company id through CloudRoad, then takes the name and company
// id from the first row returned.
void fiche::get_id_from_userbutton(uint idSocieteCloud)
{
    const OpenFrames::Scope frame(mFrames);
    FicheDocument& doc = *mDocument;
    if (!mSqlTools)
        return;
    // Begins the busy period that hides the form; a discard asked for meanwhile is carried out
    // after its end.
    loadingStartFiche(true);
    SQL_tools* sql = mSqlTools;
    const uint id = doc.idFiche;
    CloudRoad::Options options;
    options.showBar = false;
    const auto read = CloudRoad::run(
        sql, QStringLiteral("fiche-receiver-%1").arg(id),
        [sql, idSocieteCloud, id] { return sql->setFicheCollaborateurFromCloud(idSocieteCloud, id); }, options);
    // Comes before the test for an abandoned read, so that the form and the cursor are restored on
    // that path as well.
    loadingStopFiche(true);
    if (read.outcome == CloudRoad::Outcome::Abandoned)
        return;
    const SqlRows rows = read.value;
    // No row leaves the receiver in the document and on the button unchanged.
    if (!rows.isEmpty()) {
        doc.nom_societe2 = rows.first().value(0).toString();
        doc.idCloudSociete2 = rows.first().value(1).toUInt();
        ui->butCollaborateur->setText(escapeMnemonic(doc.nom_societe2));
        // Sending is offered only when both a name and a company id came back; one alone does not
        // bring the button up.
        if (!doc.nom_societe2.isEmpty() && doc.idCloudSociete2 != 0) {
            ui->butVal->show();
            setControlEnabled(ui->butVal, true);
        }
    }
    doc.photo_prothese.clear();
    emit ficheStringChanged(doc.idFiche);
    emit setUiActive();
}

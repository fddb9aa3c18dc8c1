/*
 * Fills the case form from mDocument and then decides which controls may be used. showFiche first
 * writes neutral starting values, then the stored ones, and gathers the facts about the case into
 * a RuleInput. FicheShow::controlStates turns these into a ControlStates, which applyControlStates
 * puts on the widgets. The order matters: the rules overwrite the starting values, and the steps
 * after them overwrite the rules. Showing also writes to the document, namely its zone count,
 * contour count, empty legend and, for some cases, the delivery date.
 */
#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "analysis/image.h"
#include "core/constants.h"
#include "editor/ficheanalysis.h"
#include "editor/fichedocument.h"
#include "editor/ficheshow.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/mnemonic.h"

#include <QAction>
#include <QDebug>
#include <QSignalBlocker>

#include <cstdlib>
#include <limits>

namespace
{
// A disabled button also loses its raised frame, so it looks like plain text.
void setFlatButton(QPushButton* button, bool enabled)
{
    button->setEnabled(enabled);
    button->setFlat(!enabled);
}
} // namespace

void fiche::showFiche()
{
    FicheDocument& doc = *mDocument;
    const QString login = mSociete ? mSociete->login : QString();
    // 0 stands for no company and, below, for no user. Comparisons with ids from the document have
    // to keep this in mind, since an unset id there is 0 too.
    const uint ownCompany = mSociete ? mSociete->idCloud : 0;
    const uint currentUser = mUtilisateur ? mUtilisateur->idCloud : 0;
    const bool laboratory = FicheShow::isLaboratory(login);

    // 1. Nothing loaded: the editor goes away, the form is filled all the same.
    if (doc.idFiche == std::numeric_limits<uint>::max()) {
        emit FicheUIunselectAll();
        closeFiche();
    }

    // 2 to 4. Zoning from the capture's flags; no usable zone, no contour.
    doc.nbZones = 0;
    // A list that is too short counts as false, so at() is never asked for a missing entry. With
    // two flags stored, flag(2) and flag(3) are false and their buttons go off.
    const auto flag = [&doc](int i) { return i < doc.zonageValide.size() && doc.zonageValide.at(i); };
    ui->but1zone->setEnabled(flag(0));
    setControlEnabled(ui->ButqualtieA, flag(0));
    ui->but3zones->setEnabled(flag(1));
    setControlEnabled(ui->ButqualtieB, flag(1));
    ui->but9zones->setEnabled(flag(2));
    setControlEnabled(ui->ButqualtieC, flag(2));
    ui->butMultizone->setEnabled(flag(3));
    if (flag(0)) {
        // Only a starting value: applyControlStates replaces it when the rules carry a
        // transluEnabled.
        ui->butTranslu->setEnabled(true);
    } else {
        doc.mResultSnake.count = 0;
        ui->butTranslu->setEnabled(false);
    }

    // 5. The empty legend.
    doc.echelleVide = doc.mImage->generationEchelleTransparent();
    ui->labelEchelle->setPixmap(QPixmap::fromImage(doc.echelleVide)
                                    .scaled(ui->labelEchelle->width(), ui->labelEchelle->height(), Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation));

    // 6 to 9. Dates, case number, patient.
    ui->labelDateLivrTitre->setVisible(doc.dateDeliver.isValid());
    ui->labelDateLivrTitre->setText(tr("Date livraison"));
    ui->labelDatelivraison->setVisible(true);
    ui->labelDatelivraison->setText(doc.dateDeliver.toString(DateFormat));
    ui->butVal->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ui->butVal->setText(QString());
    ui->butVal->setToolTip(QString());
    ui->butVal->setVisible(true);
    ui->labNumFiche->setText(QString::number(doc.idFiche));
    ui->labDate->setText(doc.date_creation.toLocalTime().toString(DateFormat + QStringLiteral(" - hh:mm")));
    // A button takes a single ampersand in its text as a shortcut marker, so names pass through
    // escapeMnemonic before they are shown.
    ui->butPatient->setText(escapeMnemonic(doc.prenom + QLatin1Char(' ') + doc.nom));

    // 10 to 12. Photos, receiver, note.
    ui->butDeleteContext->hide();
    ui->butAddContext->hide();
    ui->butCollaborateur->setText(escapeMnemonic(
        FicheShow::collaborateurName(login, ownCompany, doc.idCloudSociete2, doc.nom_societe1, doc.nom_societe2)));
    // The form's own wording is kept in a property the first time through, before it can be
    // replaced. After a received case has shown "Praticien", the next case that is not received
    // gets the original text back. Without the isValid test, a later call would store "Praticien"
    // as the original.
    if (!ui->labelLabo->property("kvFormText").isValid())
        ui->labelLabo->setProperty("kvFormText", ui->labelLabo->text());
    // The test for 0 keeps a case without a receiver from matching a session without a company,
    // where both ids are 0.
    const bool receivedHere = doc.idCloudSociete2 != 0 && doc.idCloudSociete2 == ownCompany;
    ui->labelLabo->setText(receivedHere ? tr("Praticien") : ui->labelLabo->property("kvFormText").toString());
    // Has to be switched on again for each case: applyControlStates combines the rule with the
    // button's present state, so a button left off by an earlier case would stay off.
    ui->tbSelectTeintier->setEnabled(true);
    {
        // Filling the note would otherwise emit textChanged, and a connected slot could not tell
        // it from typing.
        const QSignalBlocker quiet(ui->noteCommande);
        ui->noteCommande->setPlainText(doc.note_commande);
    }
    ui->noteCommande->setReadOnly(true);

    // 13. The photo icons and the budget gauge.
    refreshContextIcons();

    // 14. A past delivery date of a case in preparation becomes tomorrow.
    if (const auto pushed
        = FicheShow::pushedDeliveryDate(doc.avancement, doc.dateDeliver, QDateTime::currentDateTime())) {
        // Done before the RuleInput is filled, so the rules judge the new date and not the past
        // one. Without mSqlTools the change stays in memory only.
        doc.dateDeliver = *pushed;
        if (mSqlTools)
            mSqlTools->setFicheDateDeliver(doc.idFiche, pushed->date());
    }

    // 15. Sex and age as loaded; nothing is stored by showing them.
    {
        const QSignalBlocker quietSexe(ui->comboSexe);
        const QSignalBlocker quietAge(ui->comboAge);
        // A value beyond the list selects nothing instead of a wrong entry: with two entries, 1
        // picks the second and 2 gives -1. An age of 0 is shown as an empty field.
        ui->comboSexe->setCurrentIndex(doc.sexe < ui->comboSexe->count() ? int(doc.sexe) : -1);
        ui->comboAge->setText(doc.age == 0 ? QString() : QString::number(doc.age));
    }
    ui->comboSexe->setEnabled(false);
    ui->comboAge->setEnabled(false);

    // 16 to 18. The tab and the requirement level.
    ui->toolBox->setCurrentIndex(doc.productionTooth != 0 ? 1 : 0);
    // A production tooth of 0 means none is chosen, and the quality buttons are then left alone.
    // Otherwise 1 checks B, 2 checks C and any other value checks A, so exactly one of the three
    // calls passes true.
    if (doc.productionTooth != 0) {
        ui->ButqualtieA->setChecked(doc.exigence != 1 && doc.exigence != 2);
        ui->ButqualtieB->setChecked(doc.exigence == 1);
        ui->ButqualtieC->setChecked(doc.exigence == 2);
        // Only the last digit decides: 20 gives false and 21 gives true.
        setTrasnlu(std::abs(int(doc.exigenceTrans)) % 10 != 0, true);
    }
    ui->toolBox->setTabEnabled(1, true);

    // 19 to 21. The order forms rebuilt from the stored order, connected only
    // after they are restored.
    ui->frameTypeCommande->setEnabled(false);
    ui->frame_5->setEnabled(false);
    ui->widTypeCommande->setEnabled(false);
    showOrderForms();
    ui->labcommandeTrans_2->setEnabled(false);

    // 22, 23. Order number and export.
    const bool hasOrderNumber = !doc.numBonCommande.isEmpty();
    ui->labNumBonCommande->setVisible(hasOrderNumber);
    ui->numBonCommande->setVisible(hasOrderNumber);
    // Plain text keeps an order number that contains markup characters from being rendered as rich
    // text.
    ui->numBonCommande->setTextFormat(Qt::PlainText);
    ui->numBonCommande->setText(doc.numBonCommande);
    ui->butSaveFiche->setEnabled(!readOnly);

    // 24, 25. The rules of the case's state.
    FicheShow::RuleInput in;
    in.avancement = doc.avancement;
    in.laboratory = laboratory;
    in.sentByOwnCompany = doc.idCloudSociete == ownCompany;
    in.receivedByOwnCompany = receivedHere;
    // The test for 0 keeps a case nobody has taken from counting as taken when no user is set.
    in.takenByCurrentUser = currentUser != 0 && doc.idCloudUser2 == currentUser;
    in.idCloudUser2 = doc.idCloudUser2;
    in.idCloudFiche = doc.idCloudFiche;
    in.send = doc.send;
    in.readOnly = readOnly;
    in.dateDeliver = doc.dateDeliver;
    in.hasPhotos
        = !doc.contexte1.isEmpty() || !doc.contexte2.isEmpty() || !doc.contexte3.isEmpty() || !doc.contexte4.isEmpty();
    const FicheShow::ControlStates rules = FicheShow::controlStates(in);
    applyControlStates(rules);

    // 26 to 28.
    setCommandeImage(false);
    ui->mainwidget->setVisible(true);
    // Comes after the rules and the earlier tab choice, because it overrides both: a laboratory
    // with an order number stays on the first tab. The second tab is enabled again at the next
    // showFiche, before this test.
    if (hasOrderNumber && laboratory) {
        ui->toolBox->setCurrentIndex(0);
        ui->toolBox->setTabEnabled(1, false);
    }
    ui->butEcartsTeinte->setEnabled(doc.isIntensityLambdas);

    // 24 (pickers read-only out of preparation) and 29.
    showOrderPickers();

    // 30 to 33.
    const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
    // An index of -1 or one past the end of the guide list gives an empty title.
    ui->gbTeintier->setTitle(escapeMnemonic(
        doc.teintierIndex >= 0 && doc.teintierIndex < guides.size() ? guides.at(doc.teintierIndex).nom : QString()));
    if (doc.orderKind == 1)
        ui->rbAdjointe->setChecked(true);
    else
        ui->rbConjointe->setChecked(true);
    // With a production tooth but no reference tooth, the label shows a request to select one
    // instead of a picture.
    if (doc.productionTooth != 0 && doc.referenceTooth == 0) {
        ui->labelCommande->setPixmap(QPixmap());
        ui->labelCommande->setText(tr("Veuillez sélectionner une dent de référence dans l'onglet d'analyse."));
    }
    ui->tbShowShadeComment->setVisible(!doc.shadeComment.isEmpty());

    // The capture may have been processed again: the difference tool's map
    // is made anew.
    mEcartShadeMap->invalidate();
}

// Plain fields are written on every call. Optional ones are written only when they hold a value;
// an empty one leaves the widget as it was, so its starting state must come from the caller.
void fiche::applyControlStates(const FicheShow::ControlStates& rules)
{
    // This branch only hides. showFiche makes the date label visible and restores the title text
    // beforehand, so a hidden date does not carry over to the next case.
    if (rules.deliveryDateHidden) {
        ui->labelDatelivraison->hide();
        ui->labelDateLivrTitre->setText(QStringLiteral("  "));
    }
    ui->labcommandeTrans_2->setEnabled(rules.transLabelEnabled);
    ui->frameTypeCommande->setEnabled(rules.orderFramesEnabled);
    ui->frame_5->setEnabled(rules.orderFramesEnabled);
    ui->widTypeCommande->setEnabled(rules.orderFramesEnabled);
    if (rules.frame6Enabled)
        ui->frame_6->setEnabled(*rules.frame6Enabled);
    ui->noteCommande->setReadOnly(!rules.noteEditable);
    ui->butAddContext->setVisible(rules.addContextVisible);
    ui->butDeleteContext->setVisible(rules.deleteContextVisible);
    ui->comboAge->setEnabled(rules.ageSexEnabled);
    ui->comboSexe->setEnabled(rules.ageSexEnabled);
    if (rules.collaborateurEnabled) {
        setFlatButton(ui->butCollaborateur, *rules.collaborateurEnabled);
        setControlEnabled(ui->butCollaborateur, *rules.collaborateurEnabled);
    }
    if (rules.patientEnabled)
        setFlatButton(ui->butPatient, *rules.patientEnabled);
    if (rules.exportEnabled)
        setControlEnabled(actionExporterFiche, *rules.exportEnabled);
    if (rules.transluEnabled)
        ui->butTranslu->setEnabled(*rules.transluEnabled);
    // The rule can switch this button off but never on.
    ui->tbSelectTeintier->setEnabled(ui->tbSelectTeintier->isEnabled() && rules.teintierEnabled);

    ui->butVal->setText(rules.butValText);
    ui->butVal->setToolTip(rules.butValToolTip);
    if (rules.butValEnabled)
        setControlEnabled(ui->butVal, *rules.butValEnabled);
    ui->butVal->setVisible(rules.butValVisible);
    if (rules.butValSizeIncrement)
        ui->butVal->setSizeIncrement(*rules.butValSizeIncrement);
}

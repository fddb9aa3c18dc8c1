// The order tab of the case editor: the two tooth pickers, the two order
// forms, the note, and the requirement and translucency previews. Every
// change is stored in the case row at once.
#include "editor/ui/fiche.h"

#include "ui_fiche.h"

#include "analysis/image.h"
#include "core/logtext.h"
#include "core/threadpool.h"
#include "editor/fichedocument.h"
#include "editor/fichelayout.h"
#include "editor/ficheorder.h"
#include "editor/ficheshow.h"
#include "order/commanderecord.h"
#include "order/toothorder.h"
#include "order/ui/adjointe.h"
#include "order/ui/conjointe.h"
#include "order/ui/toothselectionwidget.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/mnemonic.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QThread>

#include <cstdlib>

namespace
{

// Returns the holder's horizontal layout and creates it on first use. A QWidget takes only one
// layout, so an existing one has to be reused.
QHBoxLayout* holderLayout(QWidget* holder)
{
    if (auto* layout = qobject_cast<QHBoxLayout*>(holder->layout()))
        return layout;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// Creates the pickers and both order forms, then connects the controls of the tab. Adding a picker
// to its holder's layout gives it a parent at once. The forms stay without a parent until
// setCommandeAdjointe or setCommandeConjointe puts them in the frame, and releaseOrderWidgets
// relies on that difference.
void fiche::buildOrderTab()
{
    const QSize picker = FicheLayout::pickerSizeForScreen(FicheLayout::primaryScreenSize());
    // The American chart needs both a database and a company to ask about; without either, the
    // pickers are built with false.
    const bool usChart = mSqlTools && mSociete && mSqlTools->isTeethNumberChartUS(mSociete->idCloud);
    referenceToothPicker = new ToothSelectionWidget(
        ToothOrder::Reference, picker.width(), picker.height(), usChart, false, nullptr);
    productionToothPicker = new ToothSelectionWidget(
        ToothOrder::Production, picker.width(), picker.height(), usChart, false, nullptr);
    referenceToothPicker->setObjectName(QStringLiteral("referenceToothPicker"));
    productionToothPicker->setObjectName(QStringLiteral("productionToothPicker"));
    holderLayout(ui->widReferenceToothSelect)->addWidget(referenceToothPicker);
    holderLayout(ui->widProductionToothSelect)->addWidget(productionToothPicker);
    ui->widReferenceToothSelect->setToolTip(tr("Veuillez sélectionner la dent de référence"));
    ui->widProductionToothSelect->setToolTip(tr("Veuillez sélectionner la ou les dent(s) de production"));

    mConjointe = new conjointe(nullptr);
    mAdjointe = new adjointe(nullptr);
    connect(mConjointe, &conjointe::sendCommandeChange, this, &fiche::CommandeChange);
    connect(mAdjointe, &adjointe::sendCommandeChange, this, &fiche::CommandeChange);

    connect(referenceToothPicker, &ToothSelectionWidget::toothClicked, this, &fiche::updateToothNumbers);
    connect(productionToothPicker, &ToothSelectionWidget::toothClicked, this, &fiche::updateToothNumbers);
    // The clicked signal comes from a user's click and not from setChecked, so code that restores
    // these buttons does not start setCommande or a store.
    connect(ui->rbAdjointe, &QAbstractButton::clicked, this, &fiche::setCommande);
    connect(ui->rbConjointe, &QAbstractButton::clicked, this, &fiche::setCommande);
    connect(ui->noteCommande, &QTextEdit::textChanged, this, &fiche::writeNoteCommande);
    connect(ui->ButqualtieA, &QAbstractButton::clicked, this, &fiche::setCommandePreviewQualiteA);
    connect(ui->ButqualtieB, &QAbstractButton::clicked, this, &fiche::setCommandePreviewQualiteB);
    connect(ui->ButqualtieC, &QAbstractButton::clicked, this, &fiche::setCommandePreviewQualiteC);
    connect(ui->butTransText, &QAbstractButton::clicked, this, &fiche::setCommandePreviewTransDefaut);
    connect(ui->butTransPlus, &QAbstractButton::clicked, this, &fiche::setCommandePreviewTransPlus);
    connect(ui->butTransMoins, &QAbstractButton::clicked, this, &fiche::setCommandePreviewTransMoins);
    // The false tells setTrasnlu that this is a user's click, whose result has to be stored, and
    // not the restoring of a case.
    connect(ui->cbTranslu, &QAbstractButton::clicked, this, [this](bool state) { setTrasnlu(state, false); });
}

// Deletes only the widgets that no Qt parent will delete. The pointers keep their old values, so
// nothing may use them after this call.
void fiche::releaseOrderWidgets()
{
    // The pickers and a form once shown sit in the form and go with it; a
    // form never shown has no parent.
    for (QWidget* own : { static_cast<QWidget*>(referenceToothPicker), static_cast<QWidget*>(productionToothPicker),
             static_cast<QWidget*>(mAdjointe), static_cast<QWidget*>(mConjointe) })
        if (own && !own->parent())
            delete own;
}

void fiche::resizePickers(const QSize& editor)
{
    // One short side is enough for the small arcade: an editor of 1366 by 768 gets 427 by 175
    // because of its width, while 1600 by 900 gets 600 by 220.
    const bool small = editor.width() < 1500 || editor.height() < 750;
    for (ToothSelectionWidget* picker : { referenceToothPicker, productionToothPicker })
        if (picker)
            picker->resizeArcade(small ? 427 : 600, small ? 175 : 220);
}

// Replaces both forms with new ones filled from the stored order bytes, and puts the fitting one
// in the frame. The form choice also sets orderKind: 0 goes with mConjointe, 1 with mAdjointe.
void fiche::showOrderForms()
{
    FicheDocument& doc = *mDocument;
    // Fresh forms, restored before they are connected: showing stores nothing.
    delete mConjointe;
    // Deleting a widget also removes it from its parent's layout, so the frame keeps no entry for
    // the old forms.
    delete mAdjointe;
    mConjointe = new conjointe(nullptr);
    mAdjointe = new adjointe(nullptr);

    if (!doc.typeCommande.isEmpty()) {
        const QStringList items = CommandeRecord::fromBytes(doc.typeCommande).items();
        if (!items.isEmpty())
            qDebug().noquote() << "type commande : " << logExcerpt(items.join(QLatin1Char(' ')));
    }
    const FicheShow::OrderChoice choice = FicheShow::orderChoice(doc.typeCommande);
    const QStringList items = CommandeRecord::fromBytes(doc.typeCommande).items();
    switch (choice.form) {
    case FicheShow::OrderForm::FixedComplete:
    case FicheShow::OrderForm::FixedMinimum:
        mConjointe->fromStringList(items);
        if (choice.form == FicheShow::OrderForm::FixedComplete)
            mConjointe->setComplete();
        else
            mConjointe->setMinimum();
        doc.orderKind = 0;
        setCommandeConjointe();
        break;
    case FicheShow::OrderForm::RemovableComplete:
    case FicheShow::OrderForm::RemovableMinimum:
        mAdjointe->fromStringList(items);
        if (choice.form == FicheShow::OrderForm::RemovableComplete)
            mAdjointe->setComplete();
        else
            mAdjointe->setMinimum();
        doc.orderKind = 1;
        setCommandeAdjointe();
        break;
    case FicheShow::OrderForm::FixedEmpty:
    case FicheShow::OrderForm::None:
        // A kind of no known form is shown like an order not written yet.
        doc.orderKind = 0;
        mConjointe->setMinimum();
        mConjointe->initialize();
        mConjointe->commandeChange();
        setCommandeConjointe();
        break;
    }
    // From here on a change in either form reaches CommandeChange and is written to the row.
    // Connected any earlier, the commandeChange calls made while restoring could store an order
    // merely because the case was opened.
    connect(mConjointe, &conjointe::sendCommandeChange, this, &fiche::CommandeChange);
    connect(mAdjointe, &adjointe::sendCommandeChange, this, &fiche::CommandeChange);
}

void fiche::showOrderPickers()
{
    const FicheDocument& doc = *mDocument;
    // Tooth 0 means none chosen, so it becomes an empty selection and not a list holding a tooth
    // 0.
    referenceToothPicker->setSelectedTeeth(doc.referenceTooth ? QList<int> { doc.referenceTooth } : QList<int>());
    productionToothPicker->setSelectedTeeth(doc.productionTeeth);
    // Any avancement other than 0 locks both pickers; the selection is still shown, but can no
    // longer be edited.
    const bool locked = doc.avancement != 0;
    referenceToothPicker->setReadOnly(locked);
    productionToothPicker->setReadOnly(locked);
    // The guide menu of this case chooses the guide of the previews.
    if (QMenu* menu = ui->tbSelectTeintier->menu())
        for (QAction* action : menu->actions()) {
            action->setEnabled(true);
            // This runs again for each case shown. Without the unique connection, one click would
            // call changePoudre once for every earlier showing. Qt supports this flag for member
            // functions but not for lambdas.
            connect(action, &QAction::triggered, this, &fiche::changePoudre, Qt::UniqueConnection);
        }
}

// ---- Kind and form ----------------------------------------------------------

void fiche::setCommande()
{
    FicheDocument& doc = *mDocument;
    if (ui->rbAdjointe->isChecked()) {
        doc.orderKind = 1;
        setCommandeAdjointe();
    } else {
        doc.orderKind = 0;
        setCommandeConjointe();
    }

    // The teeth decide between three outcomes: no production tooth leaves an empty label, a
    // production tooth without a reference tooth shows a prompt, and both together lead to the
    // pictures below.
    if (doc.productionTooth == 0) {
        ui->labelCommande->setPixmap(QPixmap());
        return;
    }
    if (doc.referenceTooth == 0) {
        // Without the measured tooth there is nothing to draw the preview from.
        ui->labelCommande->setPixmap(QPixmap());
        ui->labelCommande->setText(FicheOrder::missingTeethPrompt(doc.referenceTooth, doc.productionTooth));
        return;
    }

    // The pictures on the pool; the window waits behind its overlay, then
    // shows and stores on this thread.
    const int value = doc.exigenceTrans;
    loadingStartFiche(false);
    loadingTextFiche(tr("Chargement..."));
    QImage preview;
    QImage translucency;
    // The translucency picture comes first because the preview is made from it. The task reads the
    // document and writes two local images by reference, so this function may neither use the
    // images nor return before the task has ended.
    auto task = kvPoolRun("the order's pictures", [&doc, value, &preview, &translucency] {
        translucency = FicheOrder::translucencyPicture(doc, value);
        preview = FicheOrder::previewPicture(doc, translucency);
    });
    while (!task.isFinished()) {
        loadingIncFiche(1);
        QThread::msleep(10);
    }
    loadingStopFiche(false);
    // The results enter the document and the widgets only here, back on the window's thread, where
    // QPixmap and QLabel have to be used.
    doc.transluPreviewImage = translucency;
    showPreview(preview);
    // The step is the one read before the task started, so this call stores it again and refreshes
    // the button's text.
    storeTranslucency(value);
}

// Puts mAdjointe in the frame in place of mConjointe. Removing a widget from a layout leaves it a
// child of the frame, so it must also be hidden or it would stay visible. The indexOf test
// prevents a second layout entry when the same kind is chosen twice. The closing commandeChange
// lets the form now shown report its order.
void fiche::setCommandeAdjointe()
{
    ui->frameTypeCommande->layout()->removeWidget(mConjointe);
    if (ui->frameTypeCommande->layout()->indexOf(mAdjointe) < 0)
        ui->frameTypeCommande->layout()->addWidget(mAdjointe);
    mConjointe->hide();
    mAdjointe->show();
    mAdjointe->commandeChange();
}

// The counterpart of setCommandeAdjointe, with the same steps for the other form. Both forms must
// exist, since each is used whichever one is shown.
void fiche::setCommandeConjointe()
{
    ui->frameTypeCommande->layout()->removeWidget(mAdjointe);
    if (ui->frameTypeCommande->layout()->indexOf(mConjointe) < 0)
        ui->frameTypeCommande->layout()->addWidget(mConjointe);
    mAdjointe->hide();
    mConjointe->show();
    mConjointe->commandeChange();
}

// Takes the complete order as bytes from whichever form changed, replacing the previous one. The
// document is updated first, also without a database, and keeps the new order when the write
// fails; reportStore receives that result.
void fiche::CommandeChange(QByteArray commande)
{
    FicheDocument& doc = *mDocument;
    doc.typeCommande = commande;
    if (mSqlTools)
        reportStore(mSqlTools->setFicheTypeCommande(doc.idFiche, commande), tr("la commande"));
}

// ---- Teeth and note ---------------------------------------------------------

void fiche::updateToothNumbers(int tooth, uchar toothType)
{
    FicheDocument& doc = *mDocument;
    // The selections are read from the pickers in full. The clicked tooth and its type only help
    // to decide whether the preview must be rebuilt.
    const QList<int> reference = referenceToothPicker->selectedTeeth();
    const QList<int> production = productionToothPicker->selectedTeeth();
    // The single-tooth fields take the first entry of each selection, or 0 when it is empty. With
    // production teeth 14, 15 and 16 in that order, productionTooth becomes 14 while
    // productionTeeth keeps all three.
    doc.referenceTooth = quint8(reference.isEmpty() ? 0 : reference.first());
    doc.productionTooth = quint8(production.isEmpty() ? 0 : production.first());
    const bool rebuild = ToothOrder::previewFollowsClick(reference, production, tooth, toothType);

    doc.productionTeeth = production;
    doc.listeDents = ToothOrder::listeDentsBytes(production);
    if (mSqlTools) {
        // One change for the user: both columns stored, or the failure told.
        const bool idStored
            = mSqlTools->setFicheIdDent(doc.idFiche, ToothOrder::idDent(doc.referenceTooth, doc.productionTooth));
        // The second write is made even if the first one failed; the two results are joined only
        // for the report.
        const bool listStored = mSqlTools->setFicheListeDents(doc.idFiche, doc.listeDents);
        reportStore(idStored && listStored, tr("les dents"));
    }

    // setCommande reads the teeth from the document, so it has to run after they were updated
    // above.
    if (rebuild)
        setCommande();

    // A click that rebuilt nothing can still leave a tooth missing or complete the pair, so the
    // prompt is set or removed here. The test for existing text leaves a label that shows a
    // picture alone, because text and pixmap replace each other in a QLabel.
    if (doc.productionTooth != 0 && doc.referenceTooth == 0) {
        ui->labelCommande->setPixmap(QPixmap());
        ui->labelCommande->setText(FicheOrder::missingTeethPrompt(0, doc.productionTooth));
    } else if (!ui->labelCommande->text().isEmpty()) {
        ui->labelCommande->setText(QString());
    }
}

void fiche::writeNoteCommande()
{
    FicheDocument& doc = *mDocument;
    QString note = ui->noteCommande->toPlainText();
    // A refused note is dropped in favour of the last one kept: from the row when there is a
    // database, otherwise from the document.
    if (!ToothOrder::noteAccepted(note)) {
        note = mSqlTools ? mSqlTools->getFicheNoteCommande(doc.idFiche) : doc.note_commande;
        {
            // Putting the stored note back must not come here again.
            const QSignalBlocker quiet(ui->noteCommande);
            ui->noteCommande->setPlainText(note);
        }
        // setPlainText puts the cursor back at the start; moving it to the end lets the user go on
        // typing where the text stops.
        QTextCursor cursor = ui->noteCommande->textCursor();
        cursor.movePosition(QTextCursor::End);
        ui->noteCommande->setTextCursor(cursor);
    }
    if (!mSqlTools) {
        doc.note_commande = note;
        return;
    }
    // The document takes the note only once the row has it, so after a failed write it still holds
    // the earlier note.
    const bool stored = mSqlTools->setFicheNoteCommande(doc.idFiche, note);
    if (stored)
        doc.note_commande = note;
    reportStore(stored, tr("la note"));
}

// Only passes the request on with the case's id; nothing in the case is changed here.
void fiche::ajoutProthese()
{
    const OpenFrames::Scope frame(mFrames);
    emit demandeAjoutProthese(mDocument->idFiche);
}

// ---- Previews ---------------------------------------------------------------

bool fiche::promptMissingTeeth()
{
    // Returns true when a tooth is missing, after replacing the picture with the prompt. Callers
    // then stop before they change or store anything.
    const FicheDocument& doc = *mDocument;
    const QString prompt = FicheOrder::missingTeethPrompt(doc.referenceTooth, doc.productionTooth);
    if (prompt.isEmpty())
        return false;
    // The click that led here may have checked one of these buttons although no level is applied.
    for (QAbstractButton* button : { ui->ButqualtieA, ui->ButqualtieB, ui->ButqualtieC })
        button->setChecked(false);
    ui->labelCommande->setPixmap(QPixmap());
    ui->labelCommande->setText(prompt);
    return true;
}

// Keeps the picture at full size in both document fields and scales only what the label shows. The
// proportions are kept inside 400 by 400, so a picture of 800 by 600 appears as 400 by 300.
void fiche::showPreview(const QImage& preview)
{
    FicheDocument& doc = *mDocument;
    doc.commandePreview = preview;
    doc.commandePreviewCopy = preview;
    ui->labelCommande->setText(QString());
    ui->labelCommande->setPixmap(
        QPixmap::fromImage(preview).scaled(400, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The common path of the three quality buttons, with levels 0, 1 and 2 for A, B and C. Changing
// the guide also comes through here to redraw the preview.
void fiche::setRequirement(int level)
{
    if (promptMissingTeeth())
        return;
    FicheDocument& doc = *mDocument;
    doc.exigence = quint8(level);
    ui->ButqualtieA->setChecked(level == 0);
    ui->ButqualtieB->setChecked(level == 1);
    ui->ButqualtieC->setChecked(level == 2);
    // The level does not alter the translucency picture, so the one already in the document is
    // used again.
    showPreview(FicheOrder::previewPicture(doc, doc.transluPreviewImage));
    if (mSqlTools)
        reportStore(mSqlTools->setFicheExigence(doc.idFiche, uint(level)), tr("le niveau d'exigence"));
}

void fiche::setCommandePreviewQualiteA()
{
    setRequirement(0);
}

void fiche::setCommandePreviewQualiteB()
{
    setRequirement(1);
}

void fiche::setCommandePreviewQualiteC()
{
    setRequirement(2);
}

// Serves the default, plus and minus buttons. The preview is made from the translucency picture,
// so that one is renewed first.
void fiche::setTranslucencyStep(int value)
{
    if (promptMissingTeeth())
        return;
    FicheDocument& doc = *mDocument;
    doc.exigenceTrans = qint8(value);
    doc.transluPreviewImage = FicheOrder::translucencyPicture(doc, value);
    showPreview(FicheOrder::previewPicture(doc, doc.transluPreviewImage));
    storeTranslucency(value);
}

void fiche::setCommandePreviewTransDefaut()
{
    setTranslucencyStep(0);
}

void fiche::setCommandePreviewTransPlus()
{
    // exigenceTrans may also hold what Translucency::tick returned for the checkbox, so it is
    // turned into a step before plus moves it on.
    setTranslucencyStep(Translucency::plus(Translucency::step(mDocument->exigenceTrans)));
}

void fiche::setCommandePreviewTransMoins()
{
    setTranslucencyStep(Translucency::minus(Translucency::step(mDocument->exigenceTrans)));
}

// Does the work of setTranslucencyStep without the prompt for missing teeth; setTrasnlu has
// checked both teeth before it calls this.
void fiche::setCommandePreviewTrans(int value)
{
    FicheDocument& doc = *mDocument;
    doc.exigenceTrans = qint8(value);
    doc.transluPreviewImage = FicheOrder::translucencyPicture(doc, value);
    showPreview(FicheOrder::previewPicture(doc, doc.transluPreviewImage));
    storeTranslucency(value);
}

// The translucency paths of this tab end here: the value goes to the document, the button and,
// outside a restore, the row.
void fiche::storeTranslucency(int value)
{
    FicheDocument& doc = *mDocument;
    doc.exigenceTrans = qint8(value);
    ui->butTransText->setText(Translucency::buttonText(value));
    // Showing a case restores the controls without writing anything.
    if (mSqlTools && !mInitTranslucency)
        reportStore(mSqlTools->setFicheExigenceTrans(doc.idFiche, value), tr("la translucidité"));
}

// Handles the translucency checkbox both for a click and, with isInit, for showing a case. While
// the box is checked the three step buttons are disabled.
void fiche::setTrasnlu(bool state, bool isInit)
{
    FicheDocument& doc = *mDocument;
    // The click has already checked the box, so without both teeth it is unchecked again and the
    // stored value stays as it is.
    if (doc.referenceTooth == 0 || doc.productionTooth == 0) {
        ui->cbTranslu->setChecked(false);
        return;
    }
    for (QWidget* step : { static_cast<QWidget*>(ui->butTransMoins), static_cast<QWidget*>(ui->butTransPlus),
             static_cast<QWidget*>(ui->butTransText) })
        setControlEnabled(step, !state);

    if (isInit) {
        ui->cbTranslu->setChecked(state);
        // storeTranslucency skips the row while this flag is set. It must be cleared straight
        // after the call, or later clicks would no longer be stored.
        mInitTranslucency = true;
        setCommandePreviewTrans(doc.exigenceTrans);
        mInitTranslucency = false;
        return;
    }
    const int value = state ? Translucency::tick(doc.exigenceTrans) : Translucency::untick(doc.exigenceTrans);
    setCommandePreviewTrans(value);
}

// ---- Shade guide ------------------------------------------------------------

void fiche::changePoudre()
{
    // sender() is meaningful only while a signal runs this slot, so the action is read here and
    // passed on. selectTeintier itself can then be called without a signal.
    selectTeintier(qobject_cast<QAction*>(sender()));
}

void fiche::selectTeintier(QAction* action)
{
    if (!action || !action->objectName().startsWith(QLatin1String("selectTeintier_")))
        return;
    FicheDocument& doc = *mDocument;
    ui->labMultiZoneShadeClicked->setText(QString());
    ui->labMultiZoneShadeClicked->setStyleSheet(QString());

    bool ok = false;
    // The number after the last underscore is the index: selectTeintier_3 gives 3 and needs at
    // least four loaded guides. A name ending in the underscore gives no number and is refused
    // below.
    const int index = action->objectName().section(QLatin1Char('_'), -1).toInt(&ok);
    const QVector<shade_guide>& guides = doc.mImage->shadeGuides;
    // An index of no loaded guide changes nothing.
    if (!ok || index < 0 || index >= guides.size())
        return;
    doc.teintierIndex = index;
    action->setCheckable(true);
    action->setChecked(true);

    // The zone map and the tools of the analysis view, reached by name.
    QMetaObject::invokeMethod(this, "setCommandeZonage", Qt::DirectConnection);

    // This is a reference into the document's guide list, so that list must not change before the
    // last use of guide below.
    const shade_guide& guide = guides.at(index);
    doc.echelleTeinte = doc.mImage->generationEchelleTeinte(guide);
    ui->labelEchelle->setPixmap(QPixmap::fromImage(doc.echelleTeinte)
                                    .scaled(ui->labelEchelle->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // Redraws the preview with the new guide. A stored level other than 1 or 2 counts as 0, so 7
    // would be shown and stored as 0.
    if (doc.productionTooth != 0)
        setRequirement(doc.exigence == 1 ? 1 : doc.exigence == 2 ? 2 : 0);

    // The choice is remembered for the user, not only for this case, under both name parts joined
    // without a separator.
    const QString userGuide = guide.nom + guide.libelle;
    if (mUtilisateur) {
        mUtilisateur->teintier = userGuide;
        if (mSqlTools)
            reportStore(mSqlTools->setUtilisateurTeintier(mUtilisateur->idUtilisateur, userGuide), tr("le teintier"));
    }

    ui->tbDummy->setChecked(true);
    // A group box title reads an ampersand as a shortcut mark, so one in the guide's name has to
    // be escaped to be shown.
    ui->gbTeintier->setTitle(escapeMnemonic(guide.nom));
    QMetaObject::invokeMethod(this, "toolChanged", Qt::DirectConnection);
}

/*
 * Runs the fixed prosthesis form, whose controls hold the order being edited. order() reads them,
 * fromStringList() fills them from a stored record, and commandeChange() emits the whole record
 * after an edit. The prosthesis type decides whether the alloy, the bar and the abutment may be
 * used, and the implant box opens its own fields while closing the stump type. The list rules
 * follow the user's choice alone, so code that sets a list must apply the matching rule itself.
 * The implant rule follows the box's state and also runs when code changes it.
 */
#include "order/ui/conjointe.h"

#include "order/commanderecord.h"
#include "order/ui/formhelpers.h"
#include "ui_conjointe.h"

#include <QAbstractButton>

using namespace OrderForm;

namespace
{

const char* const RequiredLabelStyle = "QLabel { color: rgb(112,173,211); }";

void freeTextChoice(QComboBoxNorva* combo, int num)
{
    // The last entry is the free text, so in a list of six entries index 5 makes the field
    // editable.
    setFreeText(combo, num == combo->count() - 1, ConjointeOrder::TypedFreeTextLimit);
}

// A stored choice: an ordinary entry makes a plain list, the free text an editable last entry.
void restoreChoice(QComboBoxNorva* combo, const ListChoice& choice)
{
    if (!choice.isOther()) {
        combo->setCurrentIndex(choice.index);
        // A list left editable by an earlier free text has to be turned back into a plain one,
        // since setting the index from code runs none of the list rules.
        combo->setEditable(false);
        return;
    }
    combo->setCurrentIndex(combo->count() - 1);
    // lineEdit() is null until the list is editable, so this must precede the length limit and the
    // text.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setMaxLength(ConjointeOrder::StoredFreeTextLimit);
    combo->setEditText(choice.text);
}

// Each of the three boxes: "1" weak, "2" medium, "3" strong.
int rowCode(const QCheckBox* weak, const QCheckBox* medium, const QCheckBox* strong)
{
    // The order matters when more than one box is ticked, which a restore can cause because it
    // unticks nothing. Weak wins, then strong: medium and strong together give 3.
    if (weak->isChecked())
        return 1;
    if (strong->isChecked())
        return 3;
    if (medium->isChecked())
        return 2;
    return 0;
}

} // namespace

conjointe::conjointe(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::conjointe)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("conjointe"));

    const QString pictures = QStringLiteral(":/Icon/icon/type_commandes/");
    // Pictures are matched to entries by position, so reordering a list in the form means
    // reordering its names here. The fifth bandeau entry has a picture of its own, set after the
    // loop.
    const char* const inter[] = { "inter1.png", "inter2.png", "inter3.png", "inter4.png" };
    for (int i = 0; i < 4; ++i)
        ui->comboFormeInter->setItemIcon(i, QIcon(pictures + QLatin1String(inter[i])));
    const char* const bandeau[] = { "bandeauSans.png", "bandeau360.png", "bandeauLingual.png", "bandeauMetal.png" };
    for (int i = 0; i < 4; ++i)
        ui->comboBandeau->setItemIcon(i, QIcon(pictures + QLatin1String(bandeau[i])));
    ui->comboBandeau->setItemIcon(4, QIcon(QStringLiteral(":/Icon/icon/null.png")));
    for (QComboBoxNorva* combo :
        { ui->comboTypeProt, ui->comboAlliage, ui->comboMoignon, ui->comboFormeInter, ui->comboBandeau })
        combo->setInsertPolicy(QComboBox::NoInsert);

    // Both calls come before the connections, so setting up the lists does not emit a record for
    // each change. setMinimum() still builds one by calling commandeChange() directly.
    initialize();
    setMinimum();
    ui->typeT->setMaxLength(ConjointeOrder::ImplantTypeLimit);
    ui->labelMoignonCoul->hide();
    ui->lineMoignonCoul->hide();

    // A button's own rule runs before the record is rebuilt: keep this order. The lists'
    // rules run on the user's choice only (activated), never on a value set by code.
    connect(ui->pilierPers, &QRadioButton::clicked, this, &conjointe::pilierChange);
    connect(ui->BarreTrans, &QRadioButton::clicked, this, &conjointe::barreTransChange);
    // These six boxes go through rowClicked(), which rebuilds the record itself; that is why they
    // are absent from the button loop below.
    connect(ui->OcclFaible, &QCheckBox::clicked, this, &conjointe::OcclFaibleC);
    connect(ui->OcclMoyen, &QCheckBox::clicked, this, &conjointe::OcclMoyenC);
    connect(ui->OcclFort, &QCheckBox::clicked, this, &conjointe::OcclFortC);
    connect(ui->PDCfaible, &QCheckBox::clicked, this, &conjointe::PDCfaibleC);
    connect(ui->PDCfort, &QCheckBox::clicked, this, &conjointe::PDCFortC);
    connect(ui->PDCmoyen, &QCheckBox::clicked, this, &conjointe::PDCmoyenC);
    const auto activated = qOverload<int>(&QComboBox::activated);
    connect(ui->comboFormeInter, activated, this, &conjointe::comboFormeInterChange);
    connect(ui->comboBandeau, activated, this, &conjointe::comboBandeauChange);
    connect(ui->comboTypeProt, activated, this, &conjointe::comboTypeProtChange);
    connect(ui->comboMoignon, activated, this, &conjointe::comboMoignonChange);
    connect(ui->comboAlliage, activated, this, &conjointe::comboAlliageChange);
    // stateChanged arrives before clicked, so the implant rule has finished when the same click
    // rebuilds the record. It also fires when fromStringList() changes the box.
    connect(ui->Implanto, &QCheckBox::stateChanged, this, &conjointe::ImplantoChange);
    connect(ui->slideBas, &QPushButton::clicked, this, &conjointe::setComplete);
    connect(ui->slideHaut, &QPushButton::clicked, this, &conjointe::setMinimum);
    for (QAbstractButton* button :
        { static_cast<QAbstractButton*>(ui->BarreTrans), static_cast<QAbstractButton*>(ui->Implanto),
            static_cast<QAbstractButton*>(ui->pilierPers), static_cast<QAbstractButton*>(ui->decontamin) })
        connect(button, &QAbstractButton::clicked, this, &conjointe::commandeChange);
    // The text signal also fires when a rule changes a list from code, so one choice of type can
    // emit more than one record.
    for (QComboBoxNorva* combo :
        { ui->comboAlliage, ui->comboBandeau, ui->comboFormeInter, ui->comboMoignon, ui->comboTypeProt })
        connect(combo, &QComboBox::currentTextChanged, this, &conjointe::commandeChange);
    for (QLineEdit* field : { ui->lineMoignonCoul, ui->nbImplantsT, ui->typeT })
        connect(field, &QLineEdit::textChanged, this, &conjointe::commandeChange);

    for (QLabel* label : { ui->label_obli1, ui->label_obli2, ui->label_obli3 })
        label->setStyleSheet(QString::fromLatin1(RequiredLabelStyle));
}

conjointe::~conjointe()
{
    delete ui;
}

bool conjointe::requiredFieldsFilled() const
{
    return order().requiredFieldsFilled();
}

// setComplete() and setMinimum() bring one button back, so this has to follow the choice of page.
void conjointe::hideSlideButtons()
{
    ui->slideBas->hide();
    ui->slideHaut->hide();
}

ConjointeOrder conjointe::order() const
{
    ConjointeOrder o;
    // The page index is the complete flag. Hidden and disabled fields are read like the others,
    // which is why the rules erase values that no longer apply.
    o.complete = ui->stackedWidget->currentIndex() == 1;
    o.type = choiceOf(ui->comboTypeProt);
    o.alliage = choiceOf(ui->comboAlliage);
    o.moignon = choiceOf(ui->comboMoignon);
    o.moignonColour = ui->lineMoignonCoul->text();
    o.formeInter = choiceOf(ui->comboFormeInter);
    o.bandeau = choiceOf(ui->comboBandeau);
    o.occlusion = rowCode(ui->OcclFaible, ui->OcclMoyen, ui->OcclFort);
    o.contact = rowCode(ui->PDCfaible, ui->PDCmoyen, ui->PDCfort);
    o.implants = ui->Implanto->isChecked();
    o.bar = ui->BarreTrans->isChecked();
    o.abutment = ui->pilierPers->isChecked();
    o.implantCount = ui->nbImplantsT->text();
    o.implantType = ui->typeT->text();
    o.decontamin = ui->decontamin->isChecked();
    return o;
}

int conjointe::typeIndex() const
{
    // The free-text entry is last and has no fixed type, so it is reported as -1: with six
    // entries, index 5 gives -1 and index 4 stays 4.
    const int t = ui->comboTypeProt->currentIndex();
    return t == ui->comboTypeProt->count() - 1 ? -1 : t;
}

void conjointe::moignonChange(int i)
{
    ui->lineMoignonCoul->clear();
    const bool show = ConjointeOrder::showsMoignonColour(i);
    ui->labelMoignonCoul->setVisible(show);
    ui->lineMoignonCoul->setVisible(show);
}

void conjointe::pilierChange()
{
    // The bar and the abutment exclude each other. This runs on clicked, which setChecked() does
    // not emit, so the two rules cannot call each other.
    if (ui->BarreTrans->isChecked())
        ui->BarreTrans->setChecked(false);
}

void conjointe::barreTransChange()
{
    if (ui->pilierPers->isChecked())
        ui->pilierPers->setChecked(false);
}

void conjointe::commandeChange()
{
    // The whole record is rebuilt from the controls at each call, so the rules must have changed
    // them before this point.
    emit sendCommandeChange(CommandeRecord(toStringList()).toBytes());
}

void conjointe::initialize()
{
    for (QComboBoxNorva* combo : { ui->comboTypeProt, ui->comboAlliage, ui->comboMoignon }) {
        // The three lists start on their free-text entry. The index is set first, then the field
        // is made editable directly, because no activated signal comes from code.
        combo->setCurrentIndex(combo->count() - 1);
        setFreeText(combo, true, ConjointeOrder::StoredFreeTextLimit);
    }
}

void conjointe::comboFormeInterChange(int num)
{
    freeTextChoice(ui->comboFormeInter, num);
}

void conjointe::comboBandeauChange(int num)
{
    freeTextChoice(ui->comboBandeau, num);
}

void conjointe::comboAlliageChange(int num)
{
    freeTextChoice(ui->comboAlliage, num);
}

void conjointe::comboTypeProtChange(int num)
{
    freeTextChoice(ui->comboTypeProt, num);
    // The type is read after the list has been updated; its free text gives -1, and the alloy, bar
    // and abutment rules below are asked with that value.
    const int t = typeIndex();
    // A new type empties the alloy; its last entry becomes current too, so the record names
    // what the field shows.
    ui->comboAlliage->setCurrentIndex(ui->comboAlliage->count() - 1);
    setFreeText(ui->comboAlliage, true, ConjointeOrder::TypedFreeTextLimit);
    ui->comboAlliage->setEnabled(ConjointeOrder::alloyEnabled(t));
    const bool implants = ui->Implanto->isChecked();
    // A type that forbids the bar disables and unticks it. A type that allows it enables it only
    // while implants are ticked; otherwise ImplantoChange() does so later. The abutment follows
    // the same pattern.
    if (!ConjointeOrder::barAllowed(t)) {
        ui->BarreTrans->setEnabled(false);
        ui->BarreTrans->setChecked(false);
    } else if (implants) {
        ui->BarreTrans->setEnabled(true);
    }
    if (!ConjointeOrder::abutmentAllowed(t)) {
        ui->pilierPers->setEnabled(false);
        ui->pilierPers->setChecked(false);
    } else if (implants) {
        ui->pilierPers->setEnabled(true);
    }
}

void conjointe::moignonColourRule()
{
    const bool show = ConjointeOrder::showsMoignonColour(ui->comboMoignon->currentIndex());
    ui->labelMoignonCoul->setVisible(show);
    ui->lineMoignonCoul->setVisible(show);
    // The hidden colour would still be read by order(), so it is erased when the stump type has no
    // colour.
    if (!show)
        ui->lineMoignonCoul->clear();
}

void conjointe::comboMoignonChange(int)
{
    QComboBoxNorva* combo = ui->comboMoignon;
    const int last = combo->count() - 1;
    // The argument is ignored and the current index read instead, so the caller must set the list
    // first.
    if (combo->currentIndex() == last) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // A list made editable starts with the caption of its last entry in the field. That
        // caption is removed, while text already typed or restored differs from it and is kept
        // when ImplantoChange() calls this again.
        if (combo->currentText() == combo->itemText(last))
            combo->clearEditText();
        combo->lineEdit()->setMaxLength(ConjointeOrder::StoredFreeTextLimit);
    } else {
        combo->setEditable(false);
    }
    moignonColourRule();
}

void conjointe::ImplantoChange()
{
    const bool implants = ui->Implanto->isChecked();
    // The implant fields are all opened or closed together first; the type rules below then take
    // back the bar or the abutment. In the other order this loop would enable them again.
    for (QWidget* w : { static_cast<QWidget*>(ui->nbImplants), static_cast<QWidget*>(ui->nbImplantsT),
             static_cast<QWidget*>(ui->label_10), static_cast<QWidget*>(ui->typeT),
             static_cast<QWidget*>(ui->BarreTrans), static_cast<QWidget*>(ui->pilierPers) })
        w->setEnabled(implants);
    const int t = typeIndex();
    if (!ConjointeOrder::barAllowed(t)) {
        ui->BarreTrans->setEnabled(false);
        ui->BarreTrans->setChecked(false);
    }
    if (!ConjointeOrder::abutmentAllowed(t)) {
        ui->pilierPers->setEnabled(false);
        ui->pilierPers->setChecked(false);
    }
    // If both are ticked the bar wins: the abutment is unticked here, so the next test finds
    // nothing to do.
    if (ui->BarreTrans->isChecked())
        ui->pilierPers->setChecked(false);
    if (ui->pilierPers->isChecked())
        ui->BarreTrans->setChecked(false);

    // This may show the colour field, so it runs before the implant branch, which hides that field
    // again.
    comboMoignonChange(ui->comboMoignon->currentIndex());
    if (implants) {
        // An implant-borne prosthesis needs no stump type.
        ui->comboMoignon->setCurrentIndex(ui->comboMoignon->count() - 1);
        setFreeText(ui->comboMoignon, true, ConjointeOrder::StoredFreeTextLimit);
        ui->comboMoignon->setEnabled(false);
        ui->labelMoignonCoul->hide();
        ui->lineMoignonCoul->hide();
    } else {
        // Without implants the count and type are erased as well as disabled, so they cannot stay
        // in the record.
        ui->nbImplantsT->clear();
        ui->typeT->clear();
        ui->comboMoignon->setEnabled(true);
    }
}

void conjointe::rowClicked(QAbstractButton* clicked, QAbstractButton* a, QAbstractButton* b)
{
    Q_UNUSED(clicked) // keeps what the click gave it, so a row may end empty
    a->setChecked(false);
    // Neither call emits clicked, so a click on one box yields a single record, built after its
    // two neighbours are empty.
    b->setChecked(false);
    commandeChange();
}

void conjointe::OcclFaibleC()
{
    rowClicked(ui->OcclFaible, ui->OcclMoyen, ui->OcclFort);
}

void conjointe::OcclMoyenC()
{
    rowClicked(ui->OcclMoyen, ui->OcclFaible, ui->OcclFort);
}

void conjointe::OcclFortC()
{
    rowClicked(ui->OcclFort, ui->OcclFaible, ui->OcclMoyen);
}

void conjointe::PDCfaibleC()
{
    rowClicked(ui->PDCfaible, ui->PDCmoyen, ui->PDCfort);
}

void conjointe::PDCmoyenC()
{
    rowClicked(ui->PDCmoyen, ui->PDCfaible, ui->PDCfort);
}

void conjointe::PDCFortC()
{
    rowClicked(ui->PDCfort, ui->PDCfaible, ui->PDCmoyen);
}

QStringList conjointe::toStringList()
{
    return order().toStringList();
}

void conjointe::fromStringList(const QStringList& commande)
{
    // Parsing starts from the values now shown, and a refused list leaves the form as it was. The
    // stored page is not applied; setComplete() and setMinimum() do that.
    ConjointeOrder o = order();
    if (!ConjointeOrder::fromStringList(commande, &o))
        return;

    // The type comes first because the implant rule, which may run further down, asks it whether
    // the bar and abutment are allowed.
    restoreChoice(ui->comboTypeProt, o.type);
    restoreChoice(ui->comboAlliage, o.alliage);
    // This can only disable the alloy list; one that is already disabled is not enabled again
    // here.
    if (!ConjointeOrder::alloyStoredWith(commande[1]))
        ui->comboAlliage->setEnabled(false);
    restoreChoice(ui->comboMoignon, o.moignon);
    // restoreChoice() sets the index without an activated signal, so the colour field has to be
    // shown or hidden by an explicit call.
    if (!o.moignon.isOther())
        comboMoignonChange(o.moignon.index);
    ui->lineMoignonCoul->setText(o.moignonColour);
    restoreChoice(ui->comboFormeInter, o.formeInter);
    restoreChoice(ui->comboBandeau, o.bandeau);

    // Only a known code ticks its box; nothing is unticked.
    QCheckBox* const occlusion[] = { ui->OcclFaible, ui->OcclMoyen, ui->OcclFort };
    QCheckBox* const contact[] = { ui->PDCfaible, ui->PDCmoyen, ui->PDCfort };
    // Codes 1 to 3 become array indexes 0 to 2, so 2 ticks the medium box. The test keeps code 0,
    // no box, from reading index -1.
    if (o.occlusion > 0)
        occlusion[o.occlusion - 1]->setChecked(true);
    if (o.contact > 0)
        contact[o.contact - 1]->setChecked(true);

    // Bar, abutment and implant fields are filled before the implant box. If that box then
    // changes, ImplantoChange() checks the restored values against the type, and when it becomes
    // ticked it also resets the stump type to free text.
    ui->pilierPers->setChecked(o.abutment);
    ui->BarreTrans->setChecked(o.bar);
    ui->nbImplantsT->setText(o.implantCount);
    ui->typeT->setText(o.implantType);
    if (o.implants) {
        ui->Implanto->setChecked(true);
    } else {
        ui->Implanto->setChecked(false);
        // If the box was already unticked, setChecked() emits nothing and ImplantoChange() does
        // not run, so the fields are disabled here in any case.
        for (QWidget* w : { static_cast<QWidget*>(ui->pilierPers), static_cast<QWidget*>(ui->BarreTrans),
                 static_cast<QWidget*>(ui->nbImplants), static_cast<QWidget*>(ui->nbImplantsT),
                 static_cast<QWidget*>(ui->label_10), static_cast<QWidget*>(ui->typeT) })
            w->setEnabled(false);
    }
    ui->decontamin->setChecked(o.decontamin);
}

QStringList conjointe::sendPrinterInfo()
{
    const auto flag = [](const QAbstractButton* b) { return CommandeRecord::flag(b->isChecked()); };
    // With medium and strong both ticked this gives 2, since the first ticked box in the order
    // weak, medium, strong decides.
    const auto code = [](const QCheckBox* a, const QCheckBox* b, const QCheckBox* c) {
        // The printed order tests the boxes weak, medium, strong.
        return QString::number(a->isChecked() ? 1 : b->isChecked() ? 2 : c->isChecked() ? 3 : 0);
    };
    // Values are recognised by position, so the order must hold; the abutment comes before the
    // bar. The two shape lists append their index to their text: an entry "A" at index 2 is sent
    // as "A2".
    return {
        ui->comboTypeProt->currentText(),
        ui->comboAlliage->currentText(),
        ui->comboMoignon->currentText(),
        ui->lineMoignonCoul->text(),
        ui->comboFormeInter->currentText() + QString::number(ui->comboFormeInter->currentIndex()),
        ui->comboBandeau->currentText() + QString::number(ui->comboBandeau->currentIndex()),
        code(ui->OcclFaible, ui->OcclMoyen, ui->OcclFort),
        code(ui->PDCfaible, ui->PDCmoyen, ui->PDCfort),
        flag(ui->Implanto),
        flag(ui->pilierPers),
        flag(ui->BarreTrans),
        ui->nbImplantsT->text(),
        ui->typeT->text(),
        flag(ui->decontamin),
    };
}

void conjointe::setComplete()
{
    ui->slideBas->hide();
    ui->slideHaut->show();
    ui->stackedWidget->setCurrentIndex(1);
    // The implant rule is applied again for the complete page, before the record is built, so that
    // its changes to the bar, abutment and stump type are included. With implants ticked it
    // empties the stump type.
    ImplantoChange();
    commandeChange();
}

bool conjointe::isComplete()
{
    return ui->stackedWidget->currentIndex() == 1;
}

void conjointe::setMinimum()
{
    ui->slideBas->show();
    ui->slideHaut->hide();
    // The page changes before the record because order() reads the flag from it. Values entered on
    // the complete page stay in their controls.
    ui->stackedWidget->setCurrentIndex(0);
    commandeChange();
}

bool conjointe::isMinimum()
{
    return ui->stackedWidget->currentIndex() == 0;
}

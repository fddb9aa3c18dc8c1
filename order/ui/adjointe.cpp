/*
 * Runs the removable prosthesis form, whose controls are the sole store of the order being edited.
 * order() reads them into an AdjointeOrder, fromStringList() writes a stored record back into
 * them, and commandeChange() emits the whole record after an edit. Small rules tied to the boxes
 * keep the appliance choices exclusive and open or close the dependent fields. The page of the
 * stacked widget doubles as the complete or minimum flag. Many of these signals also fire when
 * code sets a control, so restoring an order can emit several records on the way.
 */
#include "order/ui/adjointe.h"

#include "order/commanderecord.h"
#include "order/ui/formhelpers.h"
#include "ui_adjointe.h"

using namespace OrderForm;

namespace
{
const char* const RequiredStyle = "QCheckBox  { color: rgb(112,173,211); }";
}

adjointe::adjointe(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::adjointe)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("adjointe"));
    ui->comboTypeDents->setInsertPolicy(QComboBox::NoInsert);
    ui->comboAlliage->setInsertPolicy(QComboBox::NoInsert);

    // A box's own rule runs before the record is rebuilt: keep this order.
    connect(ui->resine, &QCheckBox::stateChanged, this, &adjointe::resineChange);
    connect(ui->prov, &QCheckBox::stateChanged, this, &adjointe::provChange);
    connect(ui->metal, &QCheckBox::stateChanged, this, &adjointe::metalChange);
    connect(ui->centrepla, &QCheckBox::stateChanged, this, &adjointe::centreplaChange);
    connect(ui->PEI, &QCheckBox::stateChanged, this, &adjointe::PEIplaChange);
    // The occlusion boxes use clicked, which setChecked() does not emit, so unticking the
    // neighbours cannot start the rule again. occlusionClicked() rebuilds the record itself, hence
    // no second connection for these boxes.
    connect(ui->OcclFort, &QCheckBox::clicked, this, &adjointe::OcclFortC);
    connect(ui->OcclMoyen, &QCheckBox::clicked, this, &adjointe::OcclMoyenC);
    connect(ui->OcclFaible, &QCheckBox::clicked, this, &adjointe::OcclFaibleC);
    connect(ui->centrepla, &QCheckBox::stateChanged, this, &adjointe::commandeChange);
    connect(ui->comboAlliage, &QComboBox::currentTextChanged, this, &adjointe::commandeChange);
    connect(ui->comboTypeDents, &QComboBox::currentTextChanged, this, &adjointe::commandeChange);
    connect(ui->contreplakDents, &QLineEdit::textChanged, this, &adjointe::commandeChange);
    for (QLineEdit* field : { ui->ess1T, ui->ess2T, ui->ess3T, ui->finiT })
        connect(field, &QLineEdit::textChanged, this, &adjointe::commandeChange);
    connect(ui->metal, &QCheckBox::stateChanged, this, &adjointe::commandeChange);
    // A click changes the state before clicked is emitted, so PEIplaChange() has already opened or
    // closed the tray fields when the record is built.
    for (QAbstractButton* button : { static_cast<QAbstractButton*>(ui->PEI), static_cast<QAbstractButton*>(ui->peiB),
             static_cast<QAbstractButton*>(ui->peiH) })
        connect(button, &QAbstractButton::clicked, this, &adjointe::commandeChange);
    connect(ui->peiT, &QLineEdit::textChanged, this, &adjointe::commandeChange);
    connect(ui->prov, &QCheckBox::stateChanged, this, &adjointe::commandeChange);
    connect(ui->resine, &QCheckBox::stateChanged, this, &adjointe::commandeChange);
    connect(ui->decontamin, &QCheckBox::clicked, this, &adjointe::commandeChange);
    // currentIndexChanged fires for indexes set by code as well; restoreChoice() relies on that to
    // get an editable field.
    connect(ui->comboTypeDents, qOverload<int>(&QComboBox::currentIndexChanged), this, &adjointe::comboTypeDentsChange);
    connect(ui->comboAlliage, qOverload<int>(&QComboBox::currentIndexChanged), this, &adjointe::comboAlliageChange);
    connect(ui->slideBas, &QPushButton::clicked, this, &adjointe::setComplete);
    connect(ui->slideHaut, &QPushButton::clicked, this, &adjointe::setMinimum);

    for (QCheckBox* box : { ui->resine, ui->metal, ui->prov })
        box->setStyleSheet(QString::fromLatin1(RequiredStyle));

    // The fields are reset before setMinimum(), which picks the starting page and builds the first
    // record.
    initialized();
    setMinimum();
}

adjointe::~adjointe()
{
    delete ui;
}

bool adjointe::requiredFieldsFilled() const
{
    return order().requiredFieldsFilled();
}

// setComplete() and setMinimum() each show one of these buttons again, so call this after choosing
// the page.
void adjointe::hideSlideButtons()
{
    ui->slideBas->hide();
    ui->slideHaut->hide();
}

AdjointeOrder adjointe::order() const
{
    AdjointeOrder o;
    // Page 1 is the complete form and page 0 the minimum one, so the page must be switched before
    // the order is read.
    o.complete = ui->stackedWidget->currentIndex() == 1;
    // The change rules of the three boxes untick the others, so at most one of these tests holds.
    // With none ticked the default of AdjointeOrder stays.
    if (ui->resine->isChecked())
        o.appliance = AdjointeOrder::Resine;
    else if (ui->metal->isChecked())
        o.appliance = AdjointeOrder::Metal;
    else if (ui->prov->isChecked())
        o.appliance = AdjointeOrder::Provisoire;
    o.counterplate = ui->centrepla->isChecked();
    o.counterplateTeeth = ui->contreplakDents->text();
    o.typeDents = choiceOf(ui->comboTypeDents);
    o.alliage = choiceOf(ui->comboAlliage);
    o.tray = ui->PEI->isChecked();
    // The upper box alone decides this value; the lower one is not read here.
    o.trayUpper = ui->peiH->isChecked();
    o.trayRemark = ui->peiT->text();
    if (ui->OcclFaible->isChecked())
        o.occlusion = 1;
    else if (ui->OcclMoyen->isChecked())
        o.occlusion = 2;
    else if (ui->OcclFort->isChecked())
        o.occlusion = 3;
    o.ess1 = ui->ess1T->text();
    o.ess2 = ui->ess2T->text();
    o.ess3 = ui->ess3T->text();
    o.fini = ui->finiT->text();
    o.decontamin = ui->decontamin->isChecked();
    return o;
}

void adjointe::initialized()
{
    // These three belong to the metal plate: metalChange() shows them, and centreplaChange()
    // enables the teeth field and its label.
    for (QWidget* w : { static_cast<QWidget*>(ui->centrepla), static_cast<QWidget*>(ui->nbDentLabel),
             static_cast<QWidget*>(ui->contreplakDents) }) {
        w->hide();
        w->setEnabled(false);
    }
    // The tray details stay closed until PEI is ticked.
    ui->peiB->setEnabled(false);
    ui->peiH->setEnabled(false);
    ui->peiT->setEnabled(false);
    ui->OcclFaible->setChecked(false);
    ui->OcclMoyen->setChecked(false);
    ui->OcclFort->setChecked(false);
    ui->comboTypeDents->setCurrentIndex(0);
    ui->comboAlliage->setCurrentIndex(0);
    for (QLineEdit* field : { ui->contreplakDents, ui->peiT, ui->ess1T, ui->ess2T, ui->ess3T, ui->finiT })
        field->clear();
}

void adjointe::resineChange(int state)
{
    // Unticking another box calls its handler with state 0. Returning here on 0 keeps the boxes
    // from unticking each other in a circle and allows all of them to be empty.
    if (state == 0)
        return;
    ui->metal->setChecked(false);
    ui->prov->setChecked(false);
}

void adjointe::provChange(int state)
{
    if (state == 0)
        return;
    ui->metal->setChecked(false);
    ui->resine->setChecked(false);
}

void adjointe::metalChange(int state)
{
    const bool ticked = state != 0;
    if (ticked) {
        ui->prov->setChecked(false);
        ui->resine->setChecked(false);
    }
    // The counterplate belongs to a metal plate only.
    ui->centrepla->setVisible(ticked);
    ui->centrepla->setEnabled(ticked);
    // The counterplate starts unticked whenever the metal box changes, in either direction. If it
    // was ticked, this also runs centreplaChange(), which disables the teeth field. Code that
    // restores an order must therefore set the metal box first.
    ui->centrepla->setChecked(false);
    ui->contreplakDents->setVisible(ticked);
    ui->contreplakDents->clear();
    ui->nbDentLabel->setVisible(ticked);
}

void adjointe::centreplaChange(int state)
{
    const bool ticked = state != 0;
    // Hiding or disabling a field does not stop order() from reading it, so the teeth are erased
    // along with the tick.
    if (!ticked)
        ui->contreplakDents->clear();
    ui->contreplakDents->setEnabled(ticked);
    ui->nbDentLabel->setEnabled(ticked);
}

void adjointe::PEIplaChange(int state)
{
    // The tray fields are just enabled or disabled; their contents survive when PEI is unticked.
    const bool ticked = state != 0;
    ui->peiB->setEnabled(ticked);
    ui->peiH->setEnabled(ticked);
    ui->peiT->setEnabled(ticked);
}

void adjointe::occlusionClicked(int code)
{
    // The clicked box keeps what the click gave it, so the row may end empty.
    if (code != 1)
        ui->OcclFaible->setChecked(false);
    if (code != 2)
        ui->OcclMoyen->setChecked(false);
    if (code != 3)
        ui->OcclFort->setChecked(false);
    // The neighbours are unticked before the record is built, so it sees at most the clicked box.
    // Clicking a ticked medium box again leaves the row empty.
    commandeChange();
}

void adjointe::OcclFortC()
{
    occlusionClicked(3);
}

void adjointe::OcclMoyenC()
{
    occlusionClicked(2);
}

void adjointe::OcclFaibleC()
{
    occlusionClicked(1);
}

void adjointe::comboTypeDentsChange(int num)
{
    // The last entry of the list is the free text: in a list of five entries, index 4 makes the
    // field editable.
    setFreeText(ui->comboTypeDents, num == ui->comboTypeDents->count() - 1, AdjointeOrder::FreeTextLimit);
}

void adjointe::comboAlliageChange(int num)
{
    setFreeText(ui->comboAlliage, num == ui->comboAlliage->count() - 1, AdjointeOrder::FreeTextLimit);
}

QStringList adjointe::toStringList()
{
    return order().toStringList();
}

namespace
{

void restoreChoice(QComboBoxNorva* combo, const ListChoice& choice)
{
    if (!choice.isOther()) {
        combo->setCurrentIndex(choice.index);
        return;
    }
    // Choosing the last entry makes the list an empty free text (the list's own rule).
    combo->setCurrentIndex(combo->count() - 1);
    combo->setEditText(choice.text);
}

} // namespace

void adjointe::fromStringList(const QStringList& commande)
{
    // The record is read over the values now shown, and a refused list returns before a control is
    // touched. The page is not switched here; that is left to setComplete() and setMinimum().
    AdjointeOrder o = order();
    if (!AdjointeOrder::fromStringList(commande, &o))
        return;

    ui->resine->setChecked(o.appliance == AdjointeOrder::Resine);
    ui->prov->setChecked(o.appliance == AdjointeOrder::Provisoire);
    if (o.appliance == AdjointeOrder::Metal) {
        // Ticking metal runs metalChange(), which empties the counterplate; its tick and teeth can
        // only be restored afterwards.
        ui->metal->setChecked(true);
        ui->centrepla->setChecked(o.counterplate);
        if (o.counterplate)
            ui->contreplakDents->setText(o.counterplateTeeth);
    } else {
        ui->metal->setChecked(false);
    }

    restoreChoice(ui->comboTypeDents, o.typeDents);
    restoreChoice(ui->comboAlliage, o.alliage);

    ui->PEI->setChecked(o.tray);
    if (o.tray) {
        (o.trayUpper ? ui->peiH : ui->peiB)->setChecked(true);
    } else {
        untick(ui->peiH);
    }
    ui->peiT->setText(o.trayRemark);

    // Setting these boxes from code does not run occlusionClicked(), so all three are set here:
    // code 2 ticks the medium box and unticks the other two.
    ui->OcclFaible->setChecked(o.occlusion == 1);
    ui->OcclMoyen->setChecked(o.occlusion == 2);
    ui->OcclFort->setChecked(o.occlusion == 3);
    ui->ess1T->setText(o.ess1);
    ui->ess2T->setText(o.ess2);
    ui->ess3T->setText(o.ess3);
    ui->finiT->setText(o.fini);
    ui->decontamin->setChecked(o.decontamin);
}

QStringList adjointe::sendPrinterInfo()
{
    // The appliance is sent as a code, a semicolon and the caption of its box; code 2 is the
    // fallback after resin and metal.
    QString appliance;
    if (ui->resine->isChecked())
        appliance = QStringLiteral("0;") + ui->resine->text();
    else if (ui->metal->isChecked())
        appliance = QStringLiteral("1;") + ui->metal->text();
    else
        appliance = QStringLiteral("2;") + ui->prov->text();
    // Here both tray boxes are read: 0 for neither, 1 for peiB, 2 for peiH.
    QString arch = QStringLiteral("0");
    if (ui->peiB->isChecked())
        arch = QStringLiteral("1");
    else if (ui->peiH->isChecked())
        arch = QStringLiteral("2");
    const AdjointeOrder o = order();
    // Values are recognised by their position, so a new one must not shift the others. The lists
    // go out as the text shown, not as the index used in the stored record.
    return {
        appliance,
        CommandeRecord::flag(ui->centrepla->isChecked()),
        ui->contreplakDents->text(),
        ui->comboTypeDents->currentText(),
        ui->comboAlliage->currentText(),
        QString::number(o.occlusion),
        CommandeRecord::flag(ui->PEI->isChecked()),
        arch,
        ui->peiT->text(),
        ui->ess1T->text(),
        ui->ess2T->text(),
        ui->ess3T->text(),
        ui->finiT->text(),
        CommandeRecord::flag(ui->decontamin->isChecked()),
    };
}

void adjointe::cleanFreeTexts()
{
    cleanInPlace(ui->comboAlliage);
    cleanInPlace(ui->comboTypeDents);
    for (QLineEdit* field : { ui->peiT, ui->ess2T, ui->finiT, ui->ess3T, ui->contreplakDents })
        cleanInPlace(field);
}

void adjointe::commandeChange()
{
    // The fields are tidied before they are read, so the emitted record holds the same text as the
    // form.
    cleanFreeTexts();
    emit sendCommandeChange(CommandeRecord(toStringList()).toBytes());
}

void adjointe::setComplete()
{
    ui->slideBas->hide();
    ui->slideHaut->show();
    // order() takes the complete flag from this index, so the page changes before the record is
    // emitted. The controls keep their values; the two slide buttons swap places.
    ui->stackedWidget->setCurrentIndex(1);
    commandeChange();
}

bool adjointe::isComplete()
{
    return ui->stackedWidget->currentIndex() == 1;
}

void adjointe::setMinimum()
{
    ui->slideBas->show();
    ui->slideHaut->hide();
    ui->stackedWidget->setCurrentIndex(0);
    commandeChange();
}

bool adjointe::isMinimum()
{
    return ui->stackedWidget->currentIndex() == 0;
}

/*
 * Two modal-style dialogs that gather a user's choices and leave acting on them to the caller. The
 * first picks how an order goes out (cloud, mail or PDF), with a delivery date, a comment and a
 * few options; the second asks for an optional ship date. The caller first sets the date range,
 * the permitted modes and whether an order number is asked for, and reads the getters once the
 * dialog is accepted. The widgets themselves hold most of the state; the order flag and the last
 * accepted comment are kept beside them.
 */
#include "dispatch/ui/sendfichedialog.h"

#include "ui_sendfichedialog.h"

#include "widgets/qcalendarnorva.h"
#include "widgets/qmessageboxx.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

SendFicheDialog::SendFicheDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SendFicheDialog)
{
    ui->setupUi(this);
    setStyleSheet(QStringList { QStringLiteral("QTextEdit{background: lightgray; color: black;}"),
        QStringLiteral("QMenu {background-color: rgb(93,93,93); color: white; border: 1px outset black}"),
        QStringLiteral("QMenu::item {background-color: rgb(93,93,93); color: white;}"),
        QStringLiteral("QMenu::item:selected {background-color: rgb(100,100,100); color: white;}"),
        QStringLiteral("QMenu::item:disabled {background-color: rgb(93,93,93); color: lightgray;}"),
        QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}"),
        QStringLiteral("QPushButton:!hover{ border:none; }") }
                      .join(QLatin1Char('\n')));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The button is the menu's parent because setMenu() takes no ownership; the menu and its
    // actions go with the button.
    pdfMenu = new QMenu(ui->butImprCommande);
    auto* group = new QActionGroup(pdfMenu);
    group->setExclusive(true);
    actionSimple = pdfMenu->addAction(tr("Simple"));
    actionDetaille = pdfMenu->addAction(tr("Détaillé"));
    for (QAction* action : { actionSimple, actionDetaille }) {
        action->setCheckable(true);
        group->addAction(action);
        // Picking the entry that is already checked still emits triggered(true), as the group is
        // exclusive, so each pick checks the PDF button.
        connect(action, &QAction::triggered, ui->butImprCommande, &QToolButton::setChecked);
    }
    ui->butImprCommande->setMenu(pdfMenu);

    // Each signal carries the button's checked state, so unchecking a mode disables validation
    // again. The PDF button uses toggled because its menu checks it by setChecked(), which emits
    // no clicked.
    connect(ui->butCloudCommande, &QToolButton::clicked, ui->butValid, &QPushButton::setEnabled);
    connect(ui->butImprCommande, &QToolButton::toggled, ui->butValid, &QPushButton::setEnabled);
    connect(ui->butMailCommande, &QToolButton::clicked, ui->butValid, &QPushButton::setEnabled);
    // The text is cleared in both directions, so a comment typed for one mode is not carried into
    // another.
    connect(ui->butMailCommande, &QToolButton::toggled, this, [this](bool on) {
        ui->textTitleMail->setEnabled(on);
        ui->textMail->setEnabled(on);
        ui->textMail->clear();
    });
    connect(ui->butValid, &QPushButton::clicked, this, &SendFicheDialog::validate);
    connect(ui->butCloudCommande, &QToolButton::toggled, this, &SendFicheDialog::cloudToggled);
    connect(ui->textMail, &QTextEdit::textChanged, this, &SendFicheDialog::limitComment);
}

SendFicheDialog::~SendFicheDialog()
{
    delete ui;
}

// The range runs from tomorrow to 200 days ahead: on 1 March, from 2 March to 17 September. It is
// set before the selection, so that the date is chosen against the new limits.
void SendFicheDialog::setDeliverDate(const QDate& deliverDate)
{
    const QDate today = QDate::currentDate();
    ui->mDate->setMinimumDate(today.addDays(1));
    ui->mDate->setMaximumDate(today.addDays(200));
    ui->mDate->setSelectedDate(deliverDate);
}

// Only enables or disables the buttons; which one is checked, and so what mode() answers, is left
// as it was.
void SendFicheDialog::setModes(const SendRules::SendModes& modes)
{
    ui->butCloudCommande->setEnabled(modes.cloud);
    ui->butMailCommande->setEnabled(modes.mail);
    ui->butImprCommande->setEnabled(modes.pdf);
}

// True hides the number field and lets validate() pass without a number; false shows it and makes
// the number compulsory.
void SendFicheDialog::setOrderRequired(bool required)
{
    mOrderRequired = required;
    ui->widNumBonCommande->setVisible(!required);
}

// Tested in a fixed order, cloud before mail before PDF; None means that no button is checked.
SendFicheDialog::Mode SendFicheDialog::mode() const
{
    if (ui->butCloudCommande->isChecked())
        return Mode::Cloud;
    if (ui->butMailCommande->isChecked())
        return Mode::Mail;
    if (ui->butImprCommande->isChecked())
        return Mode::Pdf;
    return Mode::None;
}

// False as long as no menu entry has been picked, so a PDF is then the simple one.
bool SendFicheDialog::detailed() const
{
    return actionDetaille->isChecked();
}

bool SendFicheDialog::sendName() const
{
    return ui->boxNom->isChecked();
}

bool SendFicheDialog::sendPhotos() const
{
    return ui->boxPhoto->isChecked();
}

bool SendFicheDialog::mailEnabled() const
{
    return ui->butMailCommande->isEnabled();
}

QString SendFicheDialog::comment() const
{
    return ui->textMail->toPlainText();
}

QString SendFicheDialog::numBonCommande() const
{
    return ui->leNumBonCommande->text();
}

QDate SendFicheDialog::selectedDate() const
{
    return ui->mDate->selectedDate();
}

qCalendarNorva* SendFicheDialog::calendar() const
{
    return ui->mDate;
}

// On a missing number the dialog stays open after the message, keeping what was entered.
void SendFicheDialog::validate()
{
    if (!mOrderRequired && ui->leNumBonCommande->text().isEmpty()) {
        qmessageboxx box;
        box.setWindowTitle(tr("Fiche incomplète"));
        box.setText(tr("Veuillez renseigner le numéro de bon de commande prothésiste"));
        box.exec();
        return;
    }
    accept();
}

// The mail button's own handler leaves the title alone, so the email wording comes back here, when
// cloud is switched off.
void SendFicheDialog::cloudToggled(bool on)
{
    ui->labNoteModifContour->setText(
        on ? tr("NB : votre prothésiste aura la possibilité d'utiliser l'outil de retouche de contour.") : QString());
    ui->textTitleMail->setEnabled(on);
    ui->textMail->setEnabled(on);
    ui->textMail->clear();
    ui->textTitleMail->setText(on ? tr("Commentaire (facultatif):") : tr("Corps de l'Email (facultatif):"));
}

// Runs after each change of the comment and undoes one that SendRules refuses by restoring the
// last accepted text.
void SendFicheDialog::limitComment()
{
    QTextCursor cursor = ui->textMail->textCursor();
    int position = cursor.position();
    const QString text = ui->textMail->toPlainText();
    // Without this, setPlainText() below would emit textChanged and enter this method again.
    const bool blocked = ui->textMail->blockSignals(true);
    if (!SendRules::commentAccepted(text)) {
        // With "abc" accepted, an x typed after b leaves the cursor at 3 and it returns to 2.
        // After a refused paste of ten characters at the end, 13 - 1 is bounded to 3.
        ui->textMail->setPlainText(mAcceptedComment);
        // The cursor goes back inside the restored text.
        position = qBound(0, position - 1, mAcceptedComment.size());
        // Taken again because setPlainText() replaced the contents that the earlier cursor pointed
        // into.
        cursor = ui->textMail->textCursor();
    } else {
        mAcceptedComment = text;
    }
    cursor.setPosition(qBound(0, position, ui->textMail->toPlainText().size()));
    ui->textMail->blockSignals(blocked);
    ui->textMail->setTextCursor(cursor);
}

// Builds its widgets by hand. The selectable days run from 30 days back, for a shipment already
// gone, to 200 days ahead, starting on today.
ShipDateDialog::ShipDateDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Validation de la commande"));
    setStyleSheet(
        QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}QPushButton:focus:!hover{ border:none; }"));
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Vous êtes sur le point de finaliser la fiche, elle sera alors archivée.")
            + QStringLiteral("\n") + tr("Vous pouvez renseigner la date d'envoi de la prothèse réalisée."),
        this);
    layout->addWidget(label);
    calendar = new qCalendarNorva(this);
    const QDate today = QDate::currentDate();
    calendar->setMinimumDate(today.addDays(-30));
    calendar->setMaximumDate(today.addDays(200));
    calendar->setSelectedDate(today);
    layout->addWidget(calendar);
    boxDate = new QCheckBox(tr("Renseigner une date d'envoi"), this);
    layout->addWidget(boxDate);
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    auto* cancel = new QPushButton(tr("Annuler"), buttons);
    auto* ok = new QPushButton(tr("Valider"), buttons);
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Shrinks or grows the window with the calendar, so that hiding it leaves no empty space.
    connect(boxDate, &QCheckBox::toggled, this, [this](bool on) {
        calendar->setVisible(on);
        adjustSize();
    });
    // Comes after the connection so that the handler runs once for the initial state: a new box is
    // unchecked, and this emits toggled(true).
    boxDate->setChecked(true);
}

// An invalid QDateTime means that no date was given; callers must test for it.
QDateTime ShipDateDialog::shipDate() const
{
    if (!boxDate->isChecked())
        return QDateTime();
    // Midnight UTC stands for the chosen day. Read it back in UTC: 5 March 00:00 UTC is still 4
    // March in a zone west of it.
    return QDateTime(calendar->selectedDate(), QTime(0, 0), Qt::UTC);
}

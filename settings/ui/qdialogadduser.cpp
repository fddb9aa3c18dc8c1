/*
 * Asks for a new user's title, last name and first name, and hands them over as strings. The
 * constructor builds the widgets and wires the two buttons; Valider copies the input into the
 * dialog's members once both names pass isComplete, then accepts. getValues reads these members,
 * not the widgets, so until a first acceptance it gives empty strings.
 */
#include "settings/ui/qdialogadduser.h"

#include "core/requiredtext.h"
#include "widgets/darkstyle.h"
#include "widgets/qmessageboxx.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

const QStringList qDialogAddUser::Titles = { QString(), QStringLiteral("Dr."), QStringLiteral("Pr."),
    QStringLiteral("Mr."), QStringLiteral("Mrs."), QStringLiteral("Ms.") };

qDialogAddUser::qDialogAddUser()
    : QDialog(nullptr)
{
    setWindowTitle(tr("Nouvel utilisateur"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/plus.png")));
    setMinimumWidth(350);
    setStyleSheet(darkDialogStyle(QStringLiteral("QDialog, QLabel")));
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    auto* nomLabel = new QLabel(tr("Nom"), this);
    nomLabel->setAlignment(Qt::AlignCenter);

    titleBox = new QComboBox(this);
    titleBox->setObjectName(QStringLiteral("titleBox"));
    titleBox->addItems(Titles);
    titleBox->setCurrentIndex(0);
    titleBox->setEditable(false);

    // Both validators stop a 51st character; neither makes a short name unacceptable.
    nomEdit = new QLineEdit(this);
    nomEdit->setObjectName(QStringLiteral("nomEdit"));
    // The pattern works only while typing: on_OK_release reads text() without asking
    // hasAcceptableInput(), so isComplete alone decides whether a name passes.
    nomEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{2,50}")), nomEdit));

    auto* prenomLabel = new QLabel(tr("Prénom"), this);
    prenomLabel->setAlignment(Qt::AlignCenter);
    prenomEdit = new QLineEdit(this);
    prenomEdit->setObjectName(QStringLiteral("prenomEdit"));
    prenomEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{50}")), prenomEdit));

    okButton = new QPushButton(QIcon(QStringLiteral(":/Icon/icon/validerPetit.png")), tr("Valider"), this);
    okButton->setObjectName(QStringLiteral("OK"));
    okButton->setIconSize(QSize(30, 30));
    cancelButton = new QPushButton(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Annuler"), this);
    cancelButton->setObjectName(QStringLiteral("CANCEL"));
    cancelButton->setIconSize(QSize(30, 30));

    mainLayout = new QVBoxLayout;
    mainLayout->addWidget(nomLabel);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(titleBox);
    nameRow->addWidget(nomEdit);
    mainLayout->addLayout(nameRow);
    mainLayout->addWidget(prenomLabel);
    mainLayout->addWidget(prenomEdit);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(okButton);
    buttonRow->addWidget(cancelButton);
    mainLayout->addLayout(buttonRow);
    setLayout(mainLayout);

    // The links are made by hand: Qt's connection by name would need slots ending in the signal's
    // name, released, and these end in release.
    connect(okButton, &QPushButton::released, this, &qDialogAddUser::on_OK_release);
    connect(cancelButton, &QPushButton::released, this, &qDialogAddUser::on_CANCEL_release);
}

// The layout and the widgets belong to the dialog and go with it.
qDialogAddUser::~qDialogAddUser() = default;

bool qDialogAddUser::isComplete(const QString& nom, const QString& prenom)
{
    return isFilledIn(nom) && isFilledIn(prenom);
}

void qDialogAddUser::getValues(QString* out) const
{
    out[0] = nom;
    out[1] = prenom;
    out[2] = title;
    // Cleared rather than left alone, so an array that the caller uses again keeps no older text
    // here.
    out[3].clear();
    out[4].clear();
}

// A refused input leaves the dialog open with the typed text in place and the members unchanged,
// so the person can correct it and try again.
void qDialogAddUser::on_OK_release()
{
    if (!isComplete(nomEdit->text(), prenomEdit->text())) {
        qmessageboxx box;
        box.setWindowTitle(tr("Erreur de saisie"));
        box.setText(tr("Nom et prénom sont des champs obligatoires"));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return;
    }
    // Names are kept as typed.
    nom = nomEdit->text();
    prenom = prenomEdit->text();
    title = titleBox->currentText();
    // Last, since accept() ends the dialog's run and the caller may then read getValues at once.
    accept();
}

void qDialogAddUser::on_CANCEL_release()
{
    // On a visible dialog close() ends in reject(), so the run ends as Rejected and the members
    // are not written.
    close();
}

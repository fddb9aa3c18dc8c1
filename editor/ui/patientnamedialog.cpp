/*
 * Asks for a patient's first and last name, with the present names as placeholders in empty
 * fields. A field left empty means keep the present name, so the caller asks changed() whether
 * anything was typed and reads prenom() and nom() for the result. These look at the text and at
 * closedByProgram, not at whether the dialog was accepted.
 */
#include "editor/ui/patientnamedialog.h"

#include "core/requiredtext.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>

namespace
{
QLineEdit* nameField(const QString& current, const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    // Shorter text is an unfinished match, so it can be typed, while a 26th character can no
    // longer match and is refused. Such text does not count as acceptable input, so reading it
    // must not depend on that.
    field->setValidator(new QRegExpValidator(QRegExp(QStringLiteral(".{25}")), field));
    field->setPlaceholderText(current);
    return field;
}

QString typedOr(const QLineEdit* field)
{
    // The placeholder doubles as storage for the present name, so changing it would change the
    // result.
    return isFilledIn(field->text()) ? field->text() : field->placeholderText();
}
} // namespace

PatientNameDialog::PatientNameDialog(const QString& prenom, const QString& nom, QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setStyleSheet(
        QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}QLineEdit{background: white; color: black;}"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/user2.png")));
    setWindowTitle(tr("Patient"));
    setMinimumWidth(400);

    auto* grid = new QGridLayout(this);
    mPrenom = nameField(prenom, QStringLiteral("prenomEdit"), this);
    mNom = nameField(nom, QStringLiteral("nomEdit"), this);
    auto* valider = new QPushButton(tr("Valider"), this);
    valider->setObjectName(QStringLiteral("validerButton"));
    valider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(new QLabel(tr("Prénom du patient :"), this), 0, 0);
    grid->addWidget(mPrenom, 1, 0);
    grid->addWidget(new QLabel(tr("Nom du patient :"), this), 2, 0);
    grid->addWidget(mNom, 3, 0);
    grid->addWidget(valider, 4, 0, 1, 2);
    connect(valider, &QPushButton::clicked, this, &QDialog::accept);
}

void PatientNameDialog::closeEvent(QCloseEvent* event)
{
    // The window system's close is the person's; any other is the program's.
    if (!event->spontaneous())
        closedByProgram = true;
    // The flag is set before the base class handles the close, and nothing here clears it:
    // afterwards typed text is ignored.
    QDialog::closeEvent(event);
}

bool PatientNameDialog::changed() const
{
    // One filled field is enough; the other then returns its present name.
    return !closedByProgram && (isFilledIn(mPrenom->text()) || isFilledIn(mNom->text()));
}

QString PatientNameDialog::prenom() const
{
    return closedByProgram ? mPrenom->placeholderText() : typedOr(mPrenom);
}

QString PatientNameDialog::nom() const
{
    return closedByProgram ? mNom->placeholderText() : typedOr(mNom);
}

/*
 * Asks for confirmation before an order is rejected, with a text box for the reason. The
 * constructor builds the whole window, and its two buttons end the dialog as accepted or rejected.
 * The caller reads that result first, then takes the text through reason().
 */
#include "app/orderrejectdialog.h"

#include "widgets/textedit.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OrderRejectDialog::OrderRejectDialog()
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("orderRejectDialog"));
    setWindowTitle(tr("Rejet de commande"));
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png")));
    // Clears the help button's bit alone; the dialog's other window flags stay.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(100, 100);
    setStyleSheet(QStringLiteral("QDialog, QPushButton, QLabel {background-color: rgb(93,93,93); color: white;}"));

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Vous êtes sur le point de rejeter une commande qui a été adressée à votre société. "
                                "L'émetteur en sera averti.\n\nVous pouvez renseigner ci-dessous un motif de refus "
                                "(150 caractères  max)."),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);

    reasonEdit = new textEdit(this);
    reasonEdit->setObjectName(QStringLiteral("reasonEdit"));
    layout->addWidget(reasonEdit);

    // Made without a parent: addLayout() below hands it to the main layout.
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(tr("Annuler"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Maximum caps this button at its size hint, so the expanding one beside it takes the
    // remaining width.
    cancel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    auto* validate = new QPushButton(tr("Valider"), this);
    validate->setObjectName(QStringLiteral("validateButton"));
    validate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(cancel);
    row->addWidget(validate);
    layout->addLayout(row);

    connect(validate, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

OrderRejectDialog::~OrderRejectDialog() = default;

// Returns the text after a cancel too, so it doesn't tell whether the rejection was confirmed.
QString OrderRejectDialog::reason() const
{
    return reasonEdit->toPlainText();
}

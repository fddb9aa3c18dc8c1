/*
 * Builds the window that tells the user a laboratory sent an order back, and hooks it into
 * CloudRefresh. The constructor lays out the whole content once from the Rejection it is given,
 * and install registers two callbacks through which the refresh shows its windows without knowing
 * their classes.
 */
#include "cloud/ui/rejectiondialog.h"

#include "widgets/qmessageboxx.h"
#include "widgets/textedit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RejectionDialog::RejectionDialog(const CloudRefresh::Rejection& rejection, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("rejectionDialog"));
    setStyleSheet(QStringLiteral("background: rgb(93,93,93);color: white;"));
    // Replaces the default dialog flags, so the notice gets minimize and maximize buttons like an
    // ordinary window.
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(100, 100);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png")));
    setWindowTitle(tr("Rejet de commande"));
    auto* layout = new QVBoxLayout(this);

    // Names come from another company: shown as plain text only.
    auto* head = new QLabel(tr("La commande numéro : ") + QString::number(rejection.idFiche) + QLatin1Char('\n')
            + tr("concernant le patient: ") + rejection.nom + QLatin1Char(' ') + rejection.prenom + QLatin1Char('\n')
            + tr("a été rejetée par la société :  ") + rejection.nomSociete2,
        this);
    head->setObjectName(QStringLiteral("headLabel"));
    head->setTextFormat(Qt::PlainText);
    head->setWordWrap(true);
    layout->addWidget(head);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    // This case comes first: when the other computer has shown the reason, neither the note nor
    // the claim that none was given appears here, even if noteRealisation is empty.
    if (rejection.reasonTakenElsewhere) {
        auto* label = new QLabel(tr("Le motif de refus éventuel du laboratoire a été affiché sur l'autre ordinateur "
                                    "de votre société, qui a repris la commande."),
            this);
        label->setObjectName(QStringLiteral("reasonElsewhereLabel"));
        label->setWordWrap(true);
        layout->addWidget(label);
    } else if (!rejection.noteRealisation.isEmpty()) {
        auto* label = new QLabel(tr("Le laboratoire a indiqué le motif de refus suivant :"), this);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* note = new textEdit(this);
        note->setObjectName(QStringLiteral("reasonEdit"));
        // Set as plain text so that markup in the laboratory's note is shown literally and not
        // interpreted.
        note->setPlainText(rejection.noteRealisation);
        note->setReadOnly(true);
        layout->addWidget(note);
    } else {
        auto* label = new QLabel(tr("Le laboratoire n'a pas indiqué de motif de refus."), this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    auto* ok = new QPushButton(tr("Ok"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
}

RejectionDialog::~RejectionDialog() = default;

void CloudRefreshUi::install(CloudRefresh& refresh)
{
    // The callback captures nothing, so it depends on no object's lifetime. Each call builds a new
    // dialog on the stack, and exec returns to the refresh only once the user has closed it.
    refresh.setRejectionDialog([](const CloudRefresh::Rejection& rejection) {
        RejectionDialog dialog(rejection);
        dialog.setModal(true);
        dialog.exec();
    });
    refresh.setMessageBox([](const QString& title, const QString& text) {
        qmessageboxx box;
        box.setWindowTitle(title);
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    });
}

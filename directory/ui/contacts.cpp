#include "directory/ui/contacts.h"
#include "ui_contacts.h"

#include "core/logtext.h"
#include "directory/directorylogic.h"
#include "directory/ui/contactmenu.h"
#include "directory/ui/market.h"
#include "directory/ui/marketitem.h"
#include "store/contactrecord.h"
#include "store/societe.h"
#include "store/sql_tools.h"
#include "store/utilisateur.h"
#include "widgets/qmessageboxx.h"

#include <QAction>
#include <QDebug>
#include <QEventLoop>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace
{
const Qt::WindowFlags DialogFlags
    = Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
} // namespace

Contacts::Contacts(SQL_tools* tools, utilisateur* user, uint idCloudSociete, societe* company, QWidget* parent)
    : QDialog(parent)
    , m_tools(tools)
    , m_user(user)
    , m_idCloudSociete(idCloudSociete)
    , m_company(company)
    , ui(new Ui::Contacts)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/user2.png")));
    ui->ajoutCloud->setIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_cloud.png")));
    ui->ajoutManuel->setIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")));
    connect(ui->listContact, &QListWidget::customContextMenuRequested, this, &Contacts::showContextMenu);
    connect(ui->listContact, &QListWidget::itemClicked, this, &Contacts::sendContactInfo);
    GetContacts();
    setWindowFlags(DialogFlags);
}

Contacts::~Contacts()
{
    ui->listContact->clear();
    delete ui;
}

void Contacts::GetContacts()
{
    ui->listContact->clear();
    const bool refreshed = m_tools->refreshCloudContacts(uint(m_user->idUtilisateur));
    qDebug() << "updateAllContacts :" << (refreshed ? "true" : "false");
    const SqlRows rows = m_tools->getContacts(uint(m_user->idUtilisateur));
    if (rows.isEmpty()) {
        ui->listContact->addItem(tr("Liste de laboratoires vide."));
        ui->listContact->setEnabled(false);
        return;
    }
    ui->listContact->setEnabled(true);
    for (const QSqlRecord& record : rows) {
        const ContactRecord contact = ContactRecord::fromRecord(record);
        auto* item = new marketItem(ContactEntry::displayText(contact));
        item->nom = contact.colString();
        item->setIcon(QIcon(
            contact.isCloudCopy() ? QStringLiteral(":/Icon/icon/cloud.png") : QStringLiteral(":/Icon/icon/mail.png")));
        item->setTextAlignment(Qt::AlignTop);
        ui->listContact->addItem(item);
    }
}

void Contacts::sendContactInfo(QListWidgetItem* tmpItem)
{
    auto* item = dynamic_cast<marketItem*>(tmpItem);
    if (!item)
        return;
    const ContactEntry::Choice choice = ContactEntry::parse(item->nom);
    qDebug() << choice.idCloud << "  " << choice.idContact << "   " << logExcerpt(choice.name);
    emit contactClicked(item->nom);
    accept();
}

void Contacts::showBox(const QString& title, const QString& text)
{
    qmessageboxx box;
    box.setWindowTitle(title);
    box.setText(text);
    box.exec();
}

void Contacts::on_ajoutCloud_clicked()
{
    if (!m_tools->cloudAnswers(SQL_tools::CloudCheck::WithWebTest)) {
        showBox(tr("Erreur de connexion"),
            tr("Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de votre connexion "
               "internet."));
        return;
    }
    if (m_company->rawAdresseData.isEmpty()) {
        showBox(tr("Recherche sur le Cloud impossible"),
            tr("Impossible d'effectuer une recherche sur le Cloud car aucune adresse postale n'a été renseignée sur le "
               "logiciel. Veuillez vous rendre dans les paramètres, onglet société, pour renseigner une adresse."));
        return;
    }
    const QStringList logins = m_tools->getCollaborations(m_company->login);
    market finder(m_tools, m_company, m_user, logins, nullptr);
    QEventLoop wait;
    connect(&finder, &market::selectCloudCol, this, &Contacts::GetContacts, Qt::DirectConnection);
    connect(&finder, &market::quit, &wait, &QEventLoop::quit);
    finder.show();
    wait.exec();
}

void Contacts::on_ajoutManuel_clicked()
{
    manualContactForm(0);
}

void Contacts::editManualContact(uint idContact)
{
    manualContactForm(idContact);
}

void Contacts::manualContactForm(uint idContact)
{
    const bool edit = idContact != 0;
    struct Field {
        const char* label;
        const char* pattern;
        const char* objectName;
    };
    // In the form's order; stored as name, complement, postal code, town,
    // phone, mail, address.
    static const Field fields[] = {
        { QT_TR_NOOP("Nom"), ".{30}", "contactName" },
        { QT_TR_NOOP("Complément nom"), ".{30}", "contactCplName" },
        { QT_TR_NOOP("Adresse"), ".{50}", "adresse" },
        { QT_TR_NOOP("Code Postal"), ".{30}", "contactZip" },
        { QT_TR_NOOP("Ville"), ".{30}", "contactCity" },
        { QT_TR_NOOP("Téléphone"), "[0-9,+]{20}", "contactPhone" },
        { QT_TR_NOOP("Adresse Email"), ".{50}", "email" },
    };
    QDialog form;
    form.setObjectName(QStringLiteral("manualContactForm"));
    form.setWindowTitle(edit ? tr("Modifier un laboratoire") : tr("Ajouter un laboratoire"));
    form.setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")));
    form.setMinimumWidth(400);
    form.setStyleSheet(
        QStringLiteral("QWidget{background: rgb(93,93,93);color: white;}QLineEdit{color: black; background: white;}"));
    auto* layout = new QVBoxLayout(&form);
    QHash<QString, QLineEdit*> edits;
    for (const Field& f : fields) {
        layout->addWidget(new QLabel(tr(f.label), &form));
        auto* line = new QLineEdit(&form);
        line->setObjectName(QString::fromLatin1(f.objectName));
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(f.pattern)), line));
        layout->addWidget(line);
        edits.insert(line->objectName(), line);
    }
    auto* button = new QPushButton(edit ? tr("Modifier") : tr("Ajouter"), &form);
    button->setObjectName(QStringLiteral("validate"));
    layout->addWidget(button);
    auto typed = [&edits] {
        ContactRecord record;
        record.contactName = edits.value(QStringLiteral("contactName"))->text();
        record.contactCplName = edits.value(QStringLiteral("contactCplName"))->text();
        record.adresse = edits.value(QStringLiteral("adresse"))->text();
        record.contactZip = edits.value(QStringLiteral("contactZip"))->text();
        record.contactCity = edits.value(QStringLiteral("contactCity"))->text();
        record.contactPhone = edits.value(QStringLiteral("contactPhone"))->text();
        record.email = edits.value(QStringLiteral("email"))->text();
        return record;
    };
    // Checked while the form is open: a refused form keeps what was typed.
    connect(button, &QPushButton::clicked, &form, [this, &form, &edits, typed] {
        const QString refusal = ContactEntry::formRefusal(typed());
        if (refusal.isEmpty()) {
            form.accept();
            return;
        }
        showBox(tr("Saisie incorrecte"), refusal);
        edits.value(QStringLiteral("contactName"))->setFocus();
    });
    form.setWindowFlags(DialogFlags);

    if (edit) {
        const SqlRows rows = m_tools->getContactById(idContact);
        const ContactRecord contact = rows.isEmpty() ? ContactRecord() : ContactRecord::fromRecord(rows.first());
        edits.value(QStringLiteral("contactName"))->setText(contact.contactName);
        edits.value(QStringLiteral("contactCplName"))->setText(contact.contactCplName);
        edits.value(QStringLiteral("adresse"))->setText(contact.adresse);
        edits.value(QStringLiteral("contactZip"))->setText(contact.contactZip);
        edits.value(QStringLiteral("contactCity"))->setText(contact.contactCity);
        edits.value(QStringLiteral("contactPhone"))->setText(contact.contactPhone);
        edits.value(QStringLiteral("email"))->setText(contact.email);
    }
    if (form.exec() != QDialog::Accepted)
        return;
    const ContactRecord record = typed();
    const QStringList values { record.contactName, record.contactCplName, record.contactZip, record.contactCity,
        record.contactPhone, record.email, record.adresse };
    if (edit) {
        m_tools->updateManualContact(idContact, values);
        emit contactUpdated();
    } else {
        m_tools->addManualContact(uint(m_user->idUtilisateur), values);
    }
    GetContacts();
}

void Contacts::showContextMenu(QPoint point)
{
    Q_UNUSED(point)
    QMenu menu;
    QAction* remove = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Supprimer"));
    QAction* modify = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")), tr("Modifier"));
    QAction* chosen = ContactMenu::run(menu);
    if (!chosen)
        return;
    auto* item = dynamic_cast<marketItem*>(ui->listContact->currentItem());
    if (!item || ui->listContact->selectedItems().isEmpty())
        return;
    const ContactEntry::Choice choice = ContactEntry::parse(item->nom);
    if (chosen == remove) {
        int result = SQL_tools::ContactDeleteFailed;
        if (choice.idCloud != 0)
            result = m_tools->deleteCloudContact(choice.idContact, uint(m_user->idUtilisateur), choice.idCloud);
        else
            result = m_tools->deleteManualContact(choice.idContact, uint(m_user->idUtilisateur));
        if (result == SQL_tools::ContactDeleted) {
            delete item;
        } else if (result == SQL_tools::ContactDeleteRefused) {
            showBox(tr("Erreur"),
                tr("Impossible de supprimer ce contact car il est associé à une ou plusieurs de vos fiches en cours."));
        } else {
            // The store kept the row: so does the list.
            showBox(tr("Erreur"), tr("La suppression de ce contact a échoué."));
        }
    } else if (chosen == modify) {
        if (choice.idCloud != 0)
            showBox(tr("Erreur"), tr("Impossible de modifier un contact cloud."));
        else
            editManualContact(choice.idContact);
    }
}

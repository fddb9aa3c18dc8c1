/*
 * Lists the user's laboratories and handles picking, adding, editing and deleting them.
 * GetContacts() fills the list from the store, after bringing copies of cloud laboratories up to
 * date, and gives each laboratory's item its colString in nom. Clicks and the context menu work
 * from that string through ContactEntry::parse(), not from the text shown. The cloud steps wait
 * inside CloudRoad::run(), and the dialog may be gone when it returns, so a QPointer is checked
 * before members are touched again. Adding and editing both lead to a new fill.
 */
#include "directory/ui/contacts.h"
#include "ui_contacts.h"

#include "core/logtext.h"
#include "core/ownevents.h"
#include "core/threadpool.h"
#include "directory/directorylogic.h"
#include "directory/ui/contactmenu.h"
#include "directory/ui/market.h"
#include "directory/ui/marketitem.h"
#include "store/cloudroad.h"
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
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlRecord>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
const Qt::WindowFlags DialogFlags
    = Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

// The dialog's cloud roads: each refuses a second start while it runs.
const QString RefreshRoad = QStringLiteral("contacts-refresh");
const QString FinderRoad = QStringLiteral("contacts-finder");

// What the finder's road brings back: the collaboration logins, and whether
// the connectivity test answered (the map needs the web as well).
struct FinderStart {
    QStringList logins;
    bool webAnswers = false;
};
} // namespace

Contacts::Contacts(SQL_tools* tools, utilisateur* user, uint idCloudSociete, societe* company, QWidget* parent)
    : QDialog(parent)
    , m_tools(tools)
    , m_user(user)
    , m_idCloudSociete(idCloudSociete)
    , m_company(company)
    , ui(new Ui::Contacts)
{
    // setupUi() also connects on_ajoutCloud_clicked() and on_ajoutManuel_clicked() to their
    // buttons by name; a renamed slot would still compile but no longer be called.
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Icon/icon/user2.png")));
    ui->ajoutCloud->setIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_cloud.png")));
    ui->ajoutManuel->setIcon(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")));
    connect(ui->listContact, &QListWidget::customContextMenuRequested, this, &Contacts::showContextMenu);
    connect(ui->listContact, &QListWidget::itemClicked, this, &Contacts::sendContactInfo);
    // This first fill runs before the dialog is shown, so the constructor itself can wait for the
    // cloud and open the failure box.
    GetContacts();
    setWindowFlags(DialogFlags);
}

Contacts::~Contacts()
{
    // The items go while the list still exists. ui holds only pointers: the widgets are children
    // of the dialog and are destroyed later, by the base class.
    ui->listContact->clear();
    delete ui;
}

void Contacts::GetContacts()
{
    const uint idUser = uint(m_user->idUtilisateur);
    // Read once to see whether there are cloud copies, and again after a refresh that is done.
    // When the refresh fails, these first rows are the ones shown.
    SqlRows rows = m_tools->getContacts(idUser);
    const bool cloudCopies = std::any_of(
        rows.cbegin(), rows.cend(), [](const QSqlRecord& r) { return ContactRecord::fromRecord(r).isCloudCopy(); });
    // With no cloud copy there is nothing to refresh, which counts as refreshed. The value is only
    // logged; the message to the person comes from the road's outcome.
    bool refreshed = !cloudCopies;
    QString told;
    if (cloudCopies && !m_tools->getLogin().isEmpty()) {
        // The laboratories copied from the cloud are brought up to date on
        // the network pool; the dialog takes no input meanwhile. A refresh
        // already running (this fill nested in another) leaves them to it.
        SQL_tools* tools = m_tools;
        CloudRoad::Options options;
        options.barText = tr("Mise à jour des laboratoires du cloud…");
        // The job takes tools and idUser by value because the dialog can be destroyed during the
        // wait; self tells afterwards whether it was.
        const QPointer<Contacts> self(this);
        // The earlier state is put back, not simply true. With a fill nested in another, the outer
        // one saves true and disables the dialog, the inner one saves false and restores false,
        // and the dialog opens again only when the outer one ends.
        const bool wasEnabled = isEnabled();
        setEnabled(false);
        const auto refresh = CloudRoad::run(
            tools, RefreshRoad, [tools, idUser] { return tools->refreshCloudContacts(idUser); }, options);
        // self is tested before any member is used. An abandoned road also ends the fill here,
        // with the list as it was and the dialog still disabled.
        if (!self || refresh.outcome == CloudRoad::Outcome::Abandoned)
            return;
        setEnabled(wasEnabled);
        // A road that is done but brings back false still leads to the second read below; only the
        // log shows the difference.
        refreshed = refresh.done() && refresh.value;
        if (refresh.done())
            rows = m_tools->getContacts(idUser);
        told = CloudRoad::failureText(refresh.outcome,
            tr("les laboratoires du cloud n'ont pas été mis à jour, la liste est celle de cet ordinateur"),
            tr("Ils le seront à la prochaine ouverture de cette liste."));
    }
    qDebug() << "updateAllContacts :" << (refreshed ? "true" : "false");

    ui->listContact->clear();
    if (rows.isEmpty()) {
        // addItem() with a text makes a plain QListWidgetItem, so the casts to marketItem in
        // sendContactInfo() and showContextMenu() give null and this notice can be neither picked
        // nor deleted.
        ui->listContact->addItem(tr("Liste de laboratoires vide."));
        ui->listContact->setEnabled(false);
    } else {
        ui->listContact->setEnabled(true);
        for (const QSqlRecord& record : rows) {
            const ContactRecord contact = ContactRecord::fromRecord(record);
            auto* item = new marketItem(ContactEntry::displayText(contact));
            // The string that contactClicked() hands out and that ContactEntry::parse() takes
            // apart into cloud id, contact id and name.
            item->nom = contact.colString();
            item->setIcon(QIcon(contact.isCloudCopy() ? QStringLiteral(":/Icon/icon/cloud.png")
                                                      : QStringLiteral(":/Icon/icon/mail.png")));
            item->setTextAlignment(Qt::AlignTop);
            ui->listContact->addItem(item);
        }
    }
    // Told once per dialog: the fills after a local change say nothing new.
    if (!told.isEmpty() && !m_refreshFailureTold) {
        // Set before the box opens: the box runs its own event loop, and a fill started from there
        // must not tell it again.
        m_refreshFailureTold = true;
        showBox(tr("Cloud non joint"), told);
    }
}

void Contacts::sendContactInfo(QListWidgetItem* tmpItem)
{
    auto* item = dynamic_cast<marketItem*>(tmpItem);
    if (!item)
        return;
    const ContactEntry::Choice choice = ContactEntry::parse(item->nom);
    qDebug() << choice.idCloud << "  " << choice.idContact << "   " << logExcerpt(choice.name);
    // Emitted before accept(), so a directly connected receiver has the choice before the dialog
    // closes.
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
    if (m_company->rawAdresseData.isEmpty()) {
        showBox(tr("Recherche sur le Cloud impossible"),
            tr("Impossible d'effectuer une recherche sur le Cloud car aucune adresse postale n'a été renseignée sur le "
               "logiciel. Veuillez vous rendre dans les paramètres, onglet société, pour renseigner une adresse."));
        return;
    }
    // The connectivity test beside the cloud's check, so that a silent cloud
    // database is told apart from a lost internet connection.
    const QFuture<bool> web = kvPoolRun("the web test", kvNetworkPool(), &SQL_tools::reachesConnectivityTest);
    SQL_tools* tools = m_tools;
    const QString login = m_company->login;
    const QPointer<Contacts> self(this);
    ui->ajoutCloud->setEnabled(false);
    // The job works on copies of tools, login and the future and never touches the dialog, which
    // may close while it runs.
    const auto road = CloudRoad::run(tools, FinderRoad, [tools, login, web] {
        FinderStart start;
        start.logins = tools->getCollaborations(login);
        // Blocks the job, not the dialog, until the connectivity test has answered, so a road that
        // is done always carries that answer.
        start.webAnswers = QFuture<bool>(web).result();
        return start;
    });
    if (road.outcome == CloudRoad::Outcome::Busy)
        return;
    // A check that failed at once may come before the connectivity test's
    // answer, which is bounded by its own time-out.
    bool abandoned = road.outcome == CloudRoad::Outcome::Abandoned;
    // Waits one second longer than the test's own time-out, so that a test running into it can
    // still report. The wait can be abandoned too, hence the shared flag.
    if (!road.done() && !abandoned)
        kvWaitAnswering(nullptr, web, SQL_tools::ConnectivityTimeoutMs + 1000, 100, nullptr, &abandoned);
    if (!self || abandoned)
        return;
    ui->ajoutCloud->setEnabled(true);
    // result() would block on an unfinished future, so isFinished() is asked first; a test still
    // without an answer counts as no internet.
    const bool webAnswers = road.done() ? road.value.webAnswers : web.isFinished() && web.result();
    // The internet is judged before the cloud. A failed road with web false blames the connection;
    // a failed road with web true goes on to the cloud message below.
    if (!webAnswers) {
        showBox(tr("Erreur de connexion"),
            tr("Connexion au service cloud impossible. Veuillez vérifier le bon fonctionnement de votre connexion "
               "internet."));
        return;
    }
    if (!road.done()) {
        showBox(tr("Erreur de connexion"),
            CloudRoad::failureText(road.outcome, tr("la recherche de laboratoires n'a pas été ouverte"),
                tr("Vous pourrez réessayer dans quelques instants.")));
        return;
    }
    // The finder lives on the stack and is shown, not executed: the local loop keeps this method,
    // and so the finder, alive until market::quit is emitted.
    market finder(m_tools, m_company, m_user, road.value.logins, nullptr);
    QEventLoop wait;
    // Direct, so the list is refilled before the finder's emit returns, while the finder is still
    // open.
    connect(&finder, &market::selectCloudCol, this, &Contacts::GetContacts, Qt::DirectConnection);
    connect(&finder, &market::quit, &wait, &QEventLoop::quit);
    finder.show();
    KvEvents::exec(wait);
}

void Contacts::on_ajoutManuel_clicked()
{
    manualContactForm(0);
}

void Contacts::editManualContact(uint idContact)
{
    manualContactForm(idContact);
}

// Builds the form in code from one table of fields, for adding and editing alike. The button
// checks the texts and accepts the form; only then does the method store them and refill the list.
void Contacts::manualContactForm(uint idContact)
{
    const bool edit = idContact != 0;
    struct Field {
        const char* label;
        // Works as a maximum length. A shorter text is a partial match, which QLineEdit lets
        // stand: with .{30}, 5 characters can be typed and read, and a 31st is refused. The phone
        // pattern also limits the characters to digits, comma and plus.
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
    // Keyed by the object names of the table. value() gives a null pointer for an unknown key, so
    // a name changed in the table must be changed in each lookup below.
    QHash<QString, QLineEdit*> edits;
    for (const Field& f : fields) {
        // The table is static and holds untranslated labels marked by QT_TR_NOOP; they are
        // translated here, each time the form is built.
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
    // Reads the fields at the moment of the call. It serves the check on each click and once more
    // after the form has closed, when the line edits still exist because form lives until the
    // method returns.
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
        // When the store has no row for this id, the fields are filled from a default record
        // instead of reading the first of no rows.
        const ContactRecord contact = rows.isEmpty() ? ContactRecord() : ContactRecord::fromRecord(rows.first());
        edits.value(QStringLiteral("contactName"))->setText(contact.contactName);
        edits.value(QStringLiteral("contactCplName"))->setText(contact.contactCplName);
        edits.value(QStringLiteral("adresse"))->setText(contact.adresse);
        edits.value(QStringLiteral("contactZip"))->setText(contact.contactZip);
        edits.value(QStringLiteral("contactCity"))->setText(contact.contactCity);
        edits.value(QStringLiteral("contactPhone"))->setText(contact.contactPhone);
        edits.value(QStringLiteral("email"))->setText(contact.email);
    }
    // Closing the window ends here, with nothing stored and the list untouched.
    if (form.exec() != QDialog::Accepted)
        return;
    const ContactRecord record = typed();
    // The list carries no field names, only positions: the address, third in the form, must go
    // last here.
    const QStringList values { record.contactName, record.contactCplName, record.contactZip, record.contactCity,
        record.contactPhone, record.email, record.adresse };
    if (edit) {
        m_tools->updateManualContact(idContact, values);
        // Sent for an edit only, after the store was updated and before this list is refilled; an
        // added laboratory sends nothing.
        emit contactUpdated();
    } else {
        m_tools->addManualContact(uint(m_user->idUtilisateur), values);
    }
    GetContacts();
}

void Contacts::showContextMenu(QPoint point)
{
    // The position is not needed: ContactMenu::run() opens the menu at the mouse cursor.
    Q_UNUSED(point)
    QMenu menu;
    QAction* remove = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/annuler.png")), tr("Supprimer"));
    QAction* modify = menu.addAction(QIcon(QStringLiteral(":/Icon/icon/Fiche_local2.png")), tr("Modifier"));
    QAction* chosen = ContactMenu::run(menu);
    if (!chosen)
        return;
    // Looked up after the menu has closed. The current item can outlast the selection, so both are
    // checked: without a selected laboratory neither action does anything.
    auto* item = dynamic_cast<marketItem*>(ui->listContact->currentItem());
    if (!item || ui->listContact->selectedItems().isEmpty())
        return;
    const ContactEntry::Choice choice = ContactEntry::parse(item->nom);
    if (chosen == remove) {
        int result = SQL_tools::ContactDeleteFailed;
        // A cloud id other than 0 marks a copy of a cloud laboratory, which is deleted by both
        // ids; 0 marks one entered by hand.
        if (choice.idCloud != 0)
            result = m_tools->deleteCloudContact(choice.idContact, uint(m_user->idUtilisateur), choice.idCloud);
        else
            result = m_tools->deleteManualContact(choice.idContact, uint(m_user->idUtilisateur));
        if (result == SQL_tools::ContactDeleted) {
            // Deleting a QListWidgetItem also takes it out of its list, so no refill follows.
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

/*
 * Gathers the texts printed with an order: the address lines of sender and recipient, the
 * patient's age, the order kind and the rows of the information view. Each address comes from the
 * local company, a contact row or a cloud company row, and is first brought into a common set of
 * six values. These are then copied by position into the named output lines, so the sources must
 * agree on the order. When a cloud row gives no name, the name stored in the case is printed
 * alone.
 */
#include "editor/ficheprintdata.h"

#include "editor/fichedocument.h"
#include "store/cloudroad.h"
#include "store/societe.h"
#include "store/sql_tools.h"

#include <QCoreApplication>
#include <QThread>

namespace FichePrintData
{

namespace
{

// The positions are fixed: name, complement, address, postal code, town, telephone. Each source
// below fills them in this order.
struct Party {
    QString values[6];
};

Party fromCompany(const societe& company)
{
    return { { company.nom, company.complement_nom, company.adresse, company.code_postal, company.ville,
        company.telephone } };
}

// The first value of each column of a cloud company row; ok false without a name.
Party fromCloud(const QMap<QString, QVariantList>& row, bool* ok)
{
    static const char* const columns[6] = { "nom", "complement_nom", "adresse", "code_postal", "ville", "telephone" };
    Party party;
    for (int i = 0; i < 6; ++i) {
        // Each column maps to a list of values. An absent or empty list gives an empty text, so
        // first() is not called on an empty list.
        const QVariantList values = row.value(QString::fromLatin1(columns[i]));
        party.values[i] = values.isEmpty() ? QString() : values.first().toString();
    }
    *ok = !row.value(QStringLiteral("nom")).isEmpty();
    return party;
}

// A column the row does not have gives an invalid QVariant, which becomes an empty text.
Party fromContact(const QSqlRecord& row)
{
    static const char* const columns[6]
        = { "contactName", "contactCplName", "adresse", "contactZip", "contactCity", "contactPhone" };
    Party party;
    for (int i = 0; i < 6; ++i)
        party.values[i] = row.value(QString::fromLatin1(columns[i])).toString();
    return party;
}

// Without a database object, or when the row has no name column, the result holds the given name
// and five empty values.
Party cloudOrName(SQL_tools* sql, uint idCloudSociete, const QString& name)
{
    bool ok = false;
    Party party;
    if (sql && QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // On the window's thread the read runs on the network pool, the
        // window answering; without the cloud the name alone is printed.
        CloudRoad::Options options;
        options.showBar = false;
        const auto read = CloudRoad::run(sql, QStringLiteral("print-party-%1").arg(idCloudSociete),
            [sql, idCloudSociete] { return sql->getCloudSociete(idCloudSociete); }, options);
        party = fromCloud(read.value, &ok);
    } else if (sql) {
        // Off the window's thread, or without an application object, the call is made directly and
        // blocks only the calling thread.
        party = fromCloud(sql->getCloudSociete(idCloudSociete), &ok);
    }
    if (ok)
        return party;
    Party named;
    named.values[0] = name;
    return named;
}

// Translated under the namespace's name, where lupdate files these texts.
QString tr(const char* text)
{
    // Used with literal texts. The context given here must match the one in the translation files,
    // otherwise the French source text comes back unchanged.
    return QCoreApplication::translate("FichePrintData", text);
}

} // namespace

OrderAddressLines addressLines(SQL_tools* sql, const societe* company, const FicheDocument& doc,
    const QString& shadeGuideName, const QString& sexLabel, const QString& ageField)
{
    // 0 stands both for no company and for a company without a cloud account, so the tests below
    // must not take it as a match on its own.
    const uint own = company ? company->idCloud : 0;
    Party sender;
    // A case without a cloud id is treated as the company's own, so the local address is used
    // without a cloud read. The stored company name serves only as a fallback for cases sent by
    // another company.
    if (doc.idCloudFiche == 0 || doc.idCloudSociete == own)
        sender = company ? fromCompany(*company) : Party();
    else
        sender = cloudOrName(sql, doc.idCloudSociete, doc.nom_societe1);

    // A company without a cloud id (0) is never the recipient: a manual
    // contact has the cloud id 0 as well.
    Party recipient;
    if (company && own != 0 && doc.idCloudSociete2 == own) {
        recipient = fromCompany(*company);
    } else {
        // A recipient company id of 0 means a manual contact, found by the id kept in
        // idCloudUser2; otherwise the contact is looked up by the company's cloud id.
        const SqlRows contact = !sql   ? SqlRows()
            : doc.idCloudSociete2 == 0 ? sql->getContactById(doc.idCloudUser2)
                                       : sql->getContactByIdCloud(doc.idCloudSociete2);
        // A contact row on this machine comes before the cloud, which is asked only when no such
        // row was found.
        recipient = !contact.isEmpty() ? fromContact(contact.first())
                                       : cloudOrName(sql, doc.idCloudSociete2, doc.nom_societe2);
    }

    OrderAddressLines lines;
    lines.shadeGuideName = shadeGuideName;
    lines.sexLabel = sexLabel;
    lines.ageText = ageText(ageField);
    // Pointers in the order of Party's values, so that one loop fills both addresses. Moving an
    // entry here would print a value on the wrong line.
    QString* senderFields[6] = { &lines.senderName, &lines.senderComplement, &lines.senderAddress, &lines.senderZip,
        &lines.senderTown, &lines.senderPhone };
    QString* recipientFields[6] = { &lines.recipientName, &lines.recipientComplement, &lines.recipientAddress,
        &lines.recipientZip, &lines.recipientTown, &lines.recipientPhone };
    for (int i = 0; i < 6; ++i) {
        *senderFields[i] = sender.values[i];
        *recipientFields[i] = recipient.values[i];
    }
    lines.orderNumber = doc.numBonCommande;
    return lines;
}

QString ageText(const QString& ageField)
{
    // Text that is not a whole decimal number, the empty field included, gives "0".
    bool ok = false;
    const int age = ageField.toInt(&ok, 10);
    return QString::number(ok ? age : 0);
}

QString commandeKindLabel(int orderKind)
{
    // Every value other than 1 gets the second label, not only 0.
    return orderKind == 1 ? tr("Adjointe") : tr("Conjointe");
}

Collaborateur parseColString(const QString& colString)
{
    Collaborateur chosen;
    // Two separators are the least that can hold both ids and a name; with fewer, the default
    // Collaborateur is returned.
    if (colString.count(QLatin1Char(';')) < 2)
        return chosen;
    bool idOk = false;
    bool contactOk = false;
    chosen.idCloudSociete = colString.section(QLatin1Char(';'), 0, 0).toUInt(&idOk);
    chosen.idContact = colString.section(QLatin1Char(';'), 1, 1).toUInt(&contactOk);
    // Takes everything from the third field on, so a name may contain semicolons: "12;7;Lab;North"
    // gives company 12, contact 7 and the name "Lab;North".
    chosen.name = colString.section(QLatin1Char(';'), 2);
    // Set only if both ids were numbers. The name is filled in either way, so callers have to test
    // ok before using the ids.
    chosen.ok = idOk && contactOk;
    return chosen;
}

QList<QPair<QString, QString>> infoRows(InfoView view, const QSqlRecord& row)
{
    // Columns are read by position, so the query behind the row must keep its column order. A
    // position past the end gives an empty text.
    const auto col = [&row](int i) { return i < row.count() ? row.value(i).toString() : QString(); };
    // Added after the postal code, which makes that value at least 32 characters long.
    const QString padding(32, QLatin1Char(' '));
    QList<QPair<QString, QString>> rows;
    if (view == InfoView::Sender) {
        // The sender's row has two name columns after the company, so its address starts at column
        // 3 and not at 2 as in the other views. Column 6 is not shown.
        rows << qMakePair(tr("Société : "), col(0)) << qMakePair(tr("Emmeteur : "), col(1) + QLatin1Char(' ') + col(2))
             << qMakePair(tr("Adresse : "), col(3)) << qMakePair(tr("Code postal : "), col(4) + padding)
             << qMakePair(tr("Ville : "), col(5)) << qMakePair(tr("Téléphone : "), col(7))
             << qMakePair(QString(), QString()) << qMakePair(tr("Activité :"), tr("Praticien"));
        return rows;
    }
    rows << qMakePair(tr("Société : "), col(0)) << qMakePair(tr("Complément : "), col(1))
         << qMakePair(tr("Adresse : "), col(2)) << qMakePair(tr("Code postal : "), col(3) + padding)
         << qMakePair(tr("Ville : "), col(4)) << qMakePair(tr("Téléphone : "), col(6))
         << qMakePair(QString(), QString()) << qMakePair(tr("Activité :"), tr("Prothésiste"));
    // The e-mail row is added for manual contacts alone, after the empty spacer row and the
    // activity.
    if (view == InfoView::ManualContact)
        rows << qMakePair(tr("Email :"), col(8));
    return rows;
}

} // namespace FichePrintData

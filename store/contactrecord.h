#pragma once

#include <QDateTime>
#include <QString>

class QSqlRecord;

// One row of table contact: a laboratory known to one local user, either a
// copy of a cloud company (contactIdCloud = its idSocieteCloud) or entered by
// hand (contactIdCloud 0). Columns in the table's order.
struct ContactRecord {
    // Number of columns of the contact table; readers take them by position.
    static constexpr int ColumnCount = 11;
    // Position of the mail address in a whole contact row.
    static constexpr int EmailColumn = 8;

    uint IdContact = 0;
    uint IdUser = 0;
    uint contactIdCloud = 0;
    QString contactName;
    QString contactCplName;
    QString contactZip;
    QString contactCity;
    QString contactPhone;
    QString email;
    QDateTime contactDateLastUse; // UTC
    QString adresse;

    // A contact read from a whole row ("SELECT * FROM contact"), by position.
    // A record with fewer columns gives a null contact.
    static ContactRecord fromRecord(const QSqlRecord& record);
    bool isNull() const { return IdContact == 0; }
    bool isCloudCopy() const { return contactIdCloud != 0; }

    // The text the contacts dialog hands to the case editor: contactIdCloud,
    // IdContact and contactName joined by ";".
    QString colString() const;
};

// The laboratory of a user's most recent case; 0 and an empty name when none.
struct LastCollaborateur {
    uint idSocieteCloud = 0;
    QString nom;

    bool isEmpty() const { return idSocieteCloud == 0 || nom.isEmpty(); }
};

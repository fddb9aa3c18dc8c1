#pragma once

// Stored cases of the editor's tests and reading their row back.

#include "tests/support/testdbserver.h"
#include "tools/synthetic/synthetic.h"

#include "store/sql_tools.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

namespace EditorCases
{

// A case row of the capture with the whole calibration, sent by company
// 700 and user 57, "Durand" of "Cabinet" for laboratory "Labo"; set (SQL
// assignments) is then applied to the row. Returns the id, 0 on failure.
inline uint storeCase(
    SQL_tools& sql, const synth::Capture& capture, const QString& set = QString(), bool intensity = true)
{
    const QVector<int> ints = { 0, 0, 1, 3, 700, 0, 0, 0, 57, intensity ? 1 : 0 };
    const QStringList strings = { QStringLiteral("Cabinet"), QStringLiteral("Durand"), QStringLiteral("Labo"),
        QString(), QString(), QString() };
    const uint id = sql.addFiche(ints, strings, { capture.storedPhotoDent(), capture.storedCarteDent() }, QDateTime(),
        synth::identityAlphaMatrix() + synth::defaultCalibrationBlock());
    if (id && !set.isEmpty())
        TestDbServer::execLocal(QStringLiteral("UPDATE fiche SET %1 WHERE idFiche = %2").arg(set).arg(id));
    return id;
}

// One column of the stored case (as the server has it).
inline QVariant column(uint id, const QString& name)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.exec(QStringLiteral("SELECT %1 FROM %2.fiche WHERE idFiche = %3")
                   .arg(name, TestDbServer::localDatabaseName())
                   .arg(id));
    return query.next() ? query.value(0) : QVariant();
}

// Every column of the stored case, in table order.
inline QVariantList row(uint id)
{
    QSqlQuery query(TestDbServer::adminDatabase());
    query.exec(
        QStringLiteral("SELECT * FROM %1.fiche WHERE idFiche = %2").arg(TestDbServer::localDatabaseName()).arg(id));
    QVariantList values;
    if (query.next())
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i);
    return values;
}

} // namespace EditorCases

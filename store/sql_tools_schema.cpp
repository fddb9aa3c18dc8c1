// Bringing a local database made by an earlier version up to the schema of sql/local_schema.sql.

#include "core/logtext.h"
#include "store/sql_tools.h"

#include <QDebug>
#include <QSqlError>
#include <QStringList>

namespace
{

struct AddedIndex {
    const char* table;
    const char* name;
    const char* columns;
};

// Indexes that the schema file has and older databases lack, with the schema file's definitions.
const AddedIndex AddedIndexes[] = {
    { "fiche", "idx_fiche_list",
        "date_modif DESC, idFiche ASC, avancement, idUser, idCloudUser1, idCloudUser2, idCloudSociete2, send" },
};

// Indexes that older databases have and the schema file no longer does: the added ones cover them.
struct RetiredIndex {
    const char* table;
    const char* name;
};
const RetiredIndex RetiredIndexes[] = {
    { "fiche", "idx_fiche_list_order" },
};

} // namespace

bool SQL_tools::upgradeLocalSchema()
{
    QSqlDatabase db = localDatabase();
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    // Table names and index names of the open schema, as "table.index".
    if (!execPrepared(query,
            QStringLiteral("SELECT DISTINCT table_name, index_name FROM information_schema.statistics"
                           " WHERE table_schema = DATABASE()")))
        return false;
    QStringList tables;
    QStringList indexes;
    while (query.next()) {
        const QString table = query.value(0).toString();
        if (!tables.contains(table))
            tables << table;
        indexes << table + QLatin1Char('.') + query.value(1).toString();
    }
    query.finish();

    bool ok = true;
    for (const QString& table : qAsConst(tables)) {
        QStringList changes;
        for (const RetiredIndex& index : RetiredIndexes) {
            if (table == QLatin1String(index.table)
                && indexes.contains(table + QLatin1Char('.') + QLatin1String(index.name)))
                changes << QStringLiteral("DROP INDEX %1").arg(QLatin1String(index.name));
        }
        for (const AddedIndex& index : AddedIndexes) {
            if (table == QLatin1String(index.table)
                && !indexes.contains(table + QLatin1Char('.') + QLatin1String(index.name)))
                changes
                    << QStringLiteral("ADD INDEX %1 (%2)").arg(QLatin1String(index.name), QLatin1String(index.columns));
        }
        if (changes.isEmpty())
            continue;
        // Every name in it is one of the constants above (the table's equals an entry's).
        const QString statement = QStringLiteral("ALTER TABLE `%1` ").arg(table) + changes.join(QStringLiteral(", "));
        if (execPrepared(query, statement))
            qDebug().noquote() << "-> db : Local schema upgraded:" << logExcerpt(statement, MaxLoggedTextChars);
        else
            ok = false;
    }
    return ok;
}

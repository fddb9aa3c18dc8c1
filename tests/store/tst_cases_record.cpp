/*
 * Tests how FicheRecord is built from a database row and how it packs several values into one
 * column. Rows are made in memory by wholeRow(), and the tests read the record's fields and the
 * accessors that unpack them. The tooth list is encoded and decoded both ways, then decoded from
 * damaged bytes. Packed numbers and the text items of VARCHAR1 are checked with small known
 * values.
 */
#include "store/ficherecord.h"

#include <QDataStream>
#include <QSqlField>
#include <QSqlRecord>
#include <QtTest>

// FicheRecord's encodings, without a database.
class TestCasesRecord : public QObject
{
    Q_OBJECT

private slots:
    void fromRecordTakesColumnsByPosition();
    void fromRecordOfAShortRowIsNull();
    void listeDentsRoundTrip_data();
    void listeDentsRoundTrip();
    void damagedListeDents_data();
    void damagedListeDents();
    void packedValues();
    void varchar1Items_data();
    void varchar1Items();
};

// Gives each value the column name of its position, with the field type taken from the value
// itself. The table has 38 names, indexes 0 to 37, so a longer vector would read past its end; a
// shorter one makes a truncated row.
static QSqlRecord wholeRow(const QVector<QVariant>& values)
{
    static const char* names[] = { "idFiche", "idCloudFiche", "send", "idUser", "idCloudUser2", "idCloudUser1",
        "nom_societe1", "nom_societe2", "idCloudSociete", "idCloudSociete2", "date_creation", "date_modif",
        "dateDeliver", "nom", "prenom", "avancement", "id_dent", "exigence", "exigenceTrans", "note_commande",
        "note_realisation", "sexe_age", "listeDents", "typeContour", "typeMoignon", "couleurMoignon", "photo_dent",
        "photo_prothese", "carte_dent", "matrice_calibration", "contexte1", "contexte2", "contexte3", "contexte4",
        "typeCommande", "version", "VARCHAR1", "isIntensityLambdas" };
    QSqlRecord record;
    for (int i = 0; i < values.size(); ++i) {
        QSqlField field(QString::fromLatin1(names[i]), values[i].type());
        field.setValue(values[i]);
        record.append(field);
    }
    return record;
}

void TestCasesRecord::fromRecordTakesColumnsByPosition()
{
    QVector<QVariant> values;
    // Filler such as "b22" carries its own index, so a blob read from the wrong column shows up as
    // a wrong number. Columns of another type are overwritten below.
    for (int i = 0; i < FicheRecord::ColumnCount; ++i)
        values << QVariant(QByteArray("b") + QByteArray::number(i));
    const QDateTime created(QDate(2021, 4, 2), QTime(9, 30, 5));
    values[0] = 17u;
    values[1] = 250u;
    values[2] = 1u;
    values[3] = 3u;
    values[4] = 41u;
    values[5] = 40u;
    values[6] = QStringLiteral("Cabinet Ölm");
    values[7] = QStringLiteral("Labo");
    values[8] = 9u;
    values[9] = 12u;
    values[10] = created;
    values[11] = created.addSecs(60);
    values[12] = QVariant(QVariant::DateTime); // NULL delivery date
    values[13] = QStringLiteral("O'Brien");
    values[14] = QStringLiteral("Anne");
    values[15] = 2u;
    values[16] = 1121u;
    // 1121 is 11 * 100 + 21: the reference tooth sits in the last two digits, the production tooth
    // above them.
    values[17] = 2u;
    values[18] = -21;
    values[19] = QStringLiteral("note");
    values[20] = QStringLiteral("retour");
    // 2045 is 2 * 1000 + 45, so sexe() gives 2 and age() gives 45.
    values[21] = 2045u;
    values[24] = QStringLiteral("inlay");
    values[25] = QStringLiteral("A2");
    values[35] = QVariant(QVariant::Double); // NULL version
    values[36] = QStringLiteral("numBonCommande:77;shadeComment:clair");
    values[37] = 1;

    const FicheRecord f = FicheRecord::fromRecord(wholeRow(values));
    QCOMPARE(f.idFiche, 17u);
    QCOMPARE(f.idCloudFiche, 250u);
    QCOMPARE(f.send, 1u);
    QCOMPARE(f.idUser, 3u);
    QCOMPARE(f.idCloudUser2, 41u);
    QCOMPARE(f.idCloudUser1, 40u);
    QCOMPARE(f.nom_societe1, QStringLiteral("Cabinet Ölm"));
    QCOMPARE(f.nom_societe2, QStringLiteral("Labo"));
    QCOMPARE(f.idCloudSociete, 9u);
    QCOMPARE(f.idCloudSociete2, 12u);
    // The row's 9:30:05 was built as local time; the record has the same clock reading marked as
    // UTC, not converted to it.
    QCOMPARE(f.date_creation, QDateTime(QDate(2021, 4, 2), QTime(9, 30, 5), Qt::UTC));
    QCOMPARE(f.date_modif.timeSpec(), Qt::UTC);
    QVERIFY(!f.dateDeliver.isValid());
    QCOMPARE(f.nom, QStringLiteral("O'Brien"));
    QCOMPARE(f.avancement, 2u);
    QCOMPARE(f.referenceTooth(), 21u);
    QCOMPARE(f.productionTooth(), 11u);
    QCOMPARE(f.exigenceTrans, -21);
    QCOMPARE(f.note_realisation, QStringLiteral("retour"));
    QCOMPARE(f.sexe(), 2u);
    QCOMPARE(f.age(), 45u);
    QCOMPARE(f.listeDents, QByteArray("b22"));
    QCOMPARE(f.typeContour, QByteArray("b23"));
    QCOMPARE(f.typeMoignon, QStringLiteral("inlay"));
    QCOMPARE(f.photo_dent, QByteArray("b26"));
    QCOMPARE(f.photo_prothese, QByteArray("b27"));
    QCOMPARE(f.carte_dent, QByteArray("b28"));
    QCOMPARE(f.matrice_calibration, QByteArray("b29"));
    QCOMPARE(f.contexte1, QByteArray("b30"));
    QCOMPARE(f.contexte4, QByteArray("b33"));
    QCOMPARE(f.typeCommande, QByteArray("b34"));
    QCOMPARE(f.version, 0.0f);
    QCOMPARE(f.numBonCommande(), QStringLiteral("77"));
    QCOMPARE(f.shadeComment(), QStringLiteral("clair"));
    QCOMPARE(f.isIntensityLambdas, 1);
}

void TestCasesRecord::fromRecordOfAShortRowIsNull()
{
    // Every value is a valid 5, so only the missing columns can make the record null.
    QVector<QVariant> values(10, QVariant(5u));
    QVERIFY(FicheRecord::fromRecord(wholeRow(values)).isNull());
    QVERIFY(FicheRecord::fromRecord(QSqlRecord()).isNull());
}

void TestCasesRecord::listeDentsRoundTrip_data()
{
    QTest::addColumn<QList<int>>("teeth");
    QTest::newRow("none") << QList<int>();
    QTest::newRow("one") << QList<int> { 11 };
    QTest::newRow("bridge") << QList<int> { 13, 12, 11, 21, 22 };
}

void TestCasesRecord::listeDentsRoundTrip()
{
    QFETCH(QList<int>, teeth);
    const QByteArray bytes = FicheRecord::encodeListeDents(teeth);
    // An empty list takes no bytes at all, not a zero count. Otherwise four bytes of count come
    // before four per tooth: the bridge of five gives 4 + 4 * 5 = 24.
    QCOMPARE(bytes.size(), teeth.isEmpty() ? 0 : 4 + 4 * teeth.size());
    // Starts false so that the check below passes only if decoding sets it, also for the empty
    // bytes.
    bool ok = false;
    QCOMPARE(FicheRecord::decodeListeDents(bytes, &ok), teeth);
    QVERIFY(ok);

    // The layout is QDataStream's qint32 count followed by qint32 numbers.
    if (!teeth.isEmpty()) {
        QDataStream in(bytes);
        qint32 count = 0;
        in >> count;
        QCOMPARE(count, teeth.size());
        qint32 first = 0;
        in >> first;
        QCOMPARE(first, teeth.first());
    }
}

void TestCasesRecord::damagedListeDents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two bytes") << QByteArray::fromHex("0001");
    QTest::newRow("negative count") << QByteArray::fromHex("ffffffff0000000b");
    // A count of 2147483647, which times four no longer fits in 32 bits, with just one tooth
    // behind it.
    QTest::newRow("huge count") << QByteArray::fromHex("7fffffff0000000b");
    // Two teeth are announced, but the second has just two of its four bytes. The complete 11 must
    // not come back as a partial list.
    QTest::newRow("count beyond the data") << QByteArray::fromHex("000000020000000b0000");
}

void TestCasesRecord::damagedListeDents()
{
    QFETCH(QByteArray, bytes);
    // Starts true, the reverse of the round trip, so decoding has to clear it.
    bool ok = true;
    QVERIFY(FicheRecord::decodeListeDents(bytes, &ok).isEmpty());
    QVERIFY(!ok);
}

void TestCasesRecord::packedValues()
{
    QCOMPARE(FicheRecord::packIdDent(21, 11), 1121u);
    QCOMPARE(FicheRecord::packIdDent(0, 0), 0u);
    QCOMPARE(FicheRecord::packSexeAge(1, 99), 1099u);
    FicheRecord f;
    f.id_dent = 36;
    QCOMPARE(f.referenceTooth(), 36u);
    QCOMPARE(f.productionTooth(), 0u);
}

void TestCasesRecord::varchar1Items_data()
{
    QTest::addColumn<QString>("varchar1");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("comment");
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("number only") << "numBonCommande:A-12"
                                 << "A-12"
                                 << "";
    QTest::newRow("both") << "numBonCommande:12;shadeComment:un peu plus clair"
                          << "12"
                          << "un peu plus clair";
    QTest::newRow("colon in value") << "numBonCommande:12:3"
                                    << "12:3"
                                    << "";
    QTest::newRow("empty number") << "numBonCommande:"
                                  << ""
                                  << "";
    // The comment runs to the end of the text, so its own semicolon does not start another item.
    QTest::newRow("comment with colon and semicolon") << "numBonCommande:12;shadeComment:Note: A1; A2"
                                                      << "12"
                                                      << "Note: A1; A2";
}

void TestCasesRecord::varchar1Items()
{
    QFETCH(QString, varchar1);
    QFETCH(QString, number);
    QFETCH(QString, comment);
    FicheRecord f;
    f.VARCHAR1 = varchar1;
    QCOMPARE(f.numBonCommande(), number);
    QCOMPARE(f.shadeComment(), comment);
}

// The moc output has to be included below because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestCasesRecord)
#include "tst_cases_record.moc"

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QSqlRecord;

// One row of table fiche, the case, in the table's column order.
struct FicheRecord {
    // Number of columns of the fiche table; readers take them by position.
    static constexpr int ColumnCount = 38;

    uint idFiche = 0;
    uint idCloudFiche = 0;
    uint send = 0;
    uint idUser = 0;
    uint idCloudUser2 = 0;
    uint idCloudUser1 = 0;
    QString nom_societe1;
    QString nom_societe2;
    uint idCloudSociete = 0;
    uint idCloudSociete2 = 0;
    QDateTime date_creation; // UTC
    QDateTime date_modif; // UTC
    QDateTime dateDeliver; // invalid while no delivery date is chosen
    QString nom;
    QString prenom;
    uint avancement = 0;
    uint id_dent = 0;
    uint exigence = 0;
    int exigenceTrans = 0;
    QString note_commande;
    QString note_realisation;
    uint sexe_age = 0;
    QByteArray listeDents;
    QByteArray typeContour;
    QString typeMoignon;
    QString couleurMoignon;
    QByteArray photo_dent;
    QByteArray photo_prothese;
    QByteArray carte_dent;
    QByteArray matrice_calibration;
    QByteArray contexte1;
    QByteArray contexte2;
    QByteArray contexte3;
    QByteArray contexte4;
    QByteArray typeCommande;
    float version = 0.0f; // 0 when the column is NULL
    QString VARCHAR1;
    int isIntensityLambdas = 0;

    // A case read from a whole row ("SELECT * FROM fiche"): columns 0 to 35 by position,
    // VARCHAR1 and isIntensityLambdas by name. A record with fewer columns gives a null case.
    static FicheRecord fromRecord(const QSqlRecord& record);
    bool isNull() const { return idFiche == 0; }

    // id_dent = reference tooth + 100 x production tooth (FDI numbers, 0 when not chosen).
    uint referenceTooth() const { return id_dent % 100; }
    uint productionTooth() const { return id_dent / 100; }
    static uint packIdDent(uint referenceTooth, uint productionTooth);

    // sexe_age = sex x 1000 + age; sex 0 not given, 1 female, 2 male; age 0 not given.
    uint sexe() const { return sexe_age / 1000; }
    uint age() const { return sexe_age % 1000; }
    static uint packSexeAge(uint sexe, uint age);

    // listeDents: a qint32 count then one qint32 FDI number per tooth; empty when none.
    QList<int> productionTeeth(bool* ok = nullptr) const { return decodeListeDents(listeDents, ok); }
    static QByteArray encodeListeDents(const QList<int>& teeth);
    // Damaged bytes give an empty list (logged) and *ok false; empty bytes are no teeth.
    static QList<int> decodeListeDents(const QByteArray& bytes, bool* ok = nullptr);

    // VARCHAR1 as the send writes it: "numBonCommande:N;shadeComment:TEXT".
    // The comment comes last and may hold ":" and ";": it is everything
    // after ";shadeComment:" (or after "shadeComment:" at the start). Before
    // it, items are separated by ";" and an item's key is the text before its
    // first ":" (keys are case-sensitive); the last "numBonCommande" counts.
    struct Varchar1 {
        bool hasNumBonCommande = false;
        QString numBonCommande;
        bool hasShadeComment = false;
        QString shadeComment;
    };
    static Varchar1 readVarchar1(const QString& varchar1);
    QString numBonCommande() const { return readVarchar1(VARCHAR1).numBonCommande; }
    QString shadeComment() const { return readVarchar1(VARCHAR1).shadeComment; }

    bool operator==(const FicheRecord& other) const;
    bool operator!=(const FicheRecord& other) const { return !(*this == other); }
};

// The case states (column avancement).
namespace Avancement
{
constexpr uint Preparation = 0; // in preparation, returned or imported
constexpr uint Envoyee = 1; // sent through the cloud, waiting at the laboratory
constexpr uint Expediee = 2; // shipped by the laboratory with a delivery date
constexpr uint Terminee = 3; // finished, cloud copy gone
constexpr uint Validee = 4; // validated without the cloud (mail or PDF)
} // namespace Avancement

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// The packed case that the case editor hands to the cloud send: four vectors
// whose elements are named by the enums below.
struct CloudSendParams {
    enum Int {
        Avancement, // the case's state when packed (not read by the send)
        Exigence, // stratification 0/1/2
        ExigenceTrans,
        IdCloudUser1, // sending user
        IdCloudSociete, // sending company
        IdCloudSociete2, // receiving laboratory; the send needs it above 0
        IdDent, // reference tooth + 100 x production tooth
        IdFiche, // the local case
        SexeAge, // sex x 1000 + age
        IntCount
    };
    enum DateTime { DateCreation, DateDeliver, DateTimeCount };
    enum Bytes {
        PhotoDent, // compressed; object "_pd"
        CarteDent, // compressed; object "_cd"
        Contexte1, // compressed, or empty without the patient's consent; "_ct1" to "_ct4"
        Contexte2,
        Contexte3,
        Contexte4,
        TypeCommande, // the serialised order
        ListeDents, // production teeth
        MatriceCalibration,
        TypeContour,
        BytesCount
    };
    enum String {
        Nom, // patient, or the local case id when both names are withheld
        Prenom,
        NomSociete1, // sending company
        NomSociete2, // laboratory
        NoteCommande,
        Unused,
        TypeMoignon,
        CouleurMoignon,
        NumBonCommande,
        SendMail, // "sendMail" when the laboratory wants a mail
        IsIntensityLambdas, // "isIntensityLambdas" for an intensity capture
        PraticienName, // title, last name and first name of the sending user
        SendCommandByMail, // "sendCommandByMail" when the mail carries the order details
        ShadeComment,
        StringCount
    };

    QVector<int> ints = QVector<int>(IntCount);
    QVector<QDateTime> dates = QVector<QDateTime>(DateTimeCount);
    QVector<QByteArray> bytes = QVector<QByteArray>(BytesCount);
    QVector<QString> strings = QVector<QString>(StringCount);

    CloudSendParams() = default;
    CloudSendParams(QVector<int> i, QVector<QDateTime> d, QVector<QByteArray> b, QVector<QString> s)
        : ints(std::move(i))
        , dates(std::move(d))
        , bytes(std::move(b))
        , strings(std::move(s))
    {
    }

    // Every vector has its full size.
    bool isComplete() const
    {
        return ints.size() == IntCount && dates.size() == DateTimeCount && bytes.size() == BytesCount
            && strings.size() == StringCount;
    }

    // The VARCHAR1 text of the case: "numBonCommande:" + number, then
    // ";shadeComment:" + comment when there is one.
    QString varchar1() const
    {
        QString text = QStringLiteral("numBonCommande:") + strings.value(NumBonCommande);
        if (!strings.value(ShadeComment).isEmpty())
            text += QStringLiteral(";shadeComment:") + strings.value(ShadeComment);
        return text;
    }
};

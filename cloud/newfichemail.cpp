/*
 * Turns the stored values of one cloud send into the subject and HTML body of a notification mail.
 * body() starts from a fixed template and puts a translated label, with its value, over each
 * marker. The order kind and the tooth list arrive as raw bytes, which prosthesisType() and
 * teeth() decode; input they cannot decode becomes empty text, so the mail is still built. Nothing
 * is kept between calls: each result depends on the arguments and the installed translation.
 */
#include "cloud/newfichemail.h"

#include "core/logtext.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QStringList>
#include <QtEndian>

namespace
{
// Free functions have no class to give a translation context, so it is fixed here; changing it
// cuts these texts from their entries in the translation files.
QString tr(const char* text)
{
    return QCoreApplication::translate("NewFicheMail", text);
}

// The #...# markers are matched by exact spelling in body(). One added here without a replace()
// there would reach the reader as it stands.
const char* const Template
    = "<div class=\"parent\">    <div class=\"child\">        <br/>        <center>            <p style=\"font-size: "
      "25; font-family: 'Gotham-Bold'; color: rgb(0, 159, 227);\">#SOC_TITLE_NAME#</p>            <p "
      "style=\"font-size: 20; font-family: 'Gotham-Bold'; margin-bottom: 20\">#HAS_SENT_KV_FILE#</p>            "
      "<p>#PLEASE_CONNECT_KV_SOFT#</p>        </center>        <p style=\"margin-top: 30;\">            "
      "<b>#INFORMATIONS#</b>            <ul style=\"font-family: 'Gotham-Bold';\">                "
      "<li>#INFO_SOC#</li>                <li>#INFO_PRATICIEN#</li>                <li>#INFO_DELIVERY_DATE#</li>  "
      "              <li>#INFO_PROSTESIS_TYPE#</li>                <li>#INFO_TEETH#</li>                "
      "<li>#INFO_ASKED_STRATIFICATION#</li>            </ul>        </p>        <br/>        <br/>        <i "
      "style=\"font-size: 15; font-family: 'Gotham-Bold';\">#FOOTER_DISCLAIMER#</i>    </div></div>";
} // namespace

namespace NewFicheMail
{

QString subject(const QDate& today)
{
    // The numeric pattern keeps the date the same in every language: 5 March 2024 gives
    // 2024.03.05.
    return tr("Kelvorante™ Cloud") + QStringLiteral(" - ") + today.toString(QStringLiteral("yyyy.MM.dd"));
}

QString prosthesisType(const QByteArray& typeCommande)
{
    if (typeCommande.isEmpty())
        return QString();
    QDataStream stream(typeCommande);
    // The stream version is pinned so that the bytes are decoded alike whichever Qt the program is
    // built with.
    stream.setVersion(QDataStream::Qt_5_0);
    QStringList order;
    stream >> order;
    // A list cut short may have left some entries behind; clearing it makes damaged bytes count as
    // no order at all.
    if (stream.status() != QDataStream::Ok)
        order.clear();
    qDebug().noquote() << "type commande : " << logExcerpt(order.join(QLatin1Char(' ')));
    // Only the first entry decides. toInt() gives 0 for text that is not a number, which matches
    // neither pair below and ends in the empty result.
    const int kind = order.isEmpty() ? 0 : order.first().toInt();
    if (kind == 1 || kind == 11)
        return tr("Prothèse conjointe");
    if (kind == 2 || kind == 22)
        return tr("Prothèse adjointe");
    return QString();
}

QString teeth(const QByteArray& listeDents, int idDent)
{
    // Integer division drops the last two digits: 1102 gives "11". An id below 100 gives "0", not
    // an empty text.
    if (listeDents.isEmpty())
        return QString::number(idDent / 100);
    // A count, then the FDI numbers, as big-endian 32-bit integers.
    const auto* data = reinterpret_cast<const uchar*>(listeDents.constData());
    // Fewer than four bytes cannot hold the count, so -1 stands for that and is rejected below
    // before any tooth is read. The 64-bit type keeps 4 + 4 * count from overflowing on a huge
    // count.
    const qint64 count = listeDents.size() >= 4 ? qFromBigEndian<qint32>(data) : -1;
    // The size must match exactly, which keeps the loop inside the buffer: a count of 2 needs 12
    // bytes, and 11 or 16 give an empty text. A count of 0 with 4 bytes passes and gives an empty
    // text too.
    if (count < 0 || listeDents.size() != 4 + 4 * count)
        return QString();
    QString text;
    for (qint64 i = 0; i < count; ++i)
        text += QString::number(qFromBigEndian<qint32>(data + 4 + 4 * i)) + QLatin1Char(' ');
    return text;
}

QString stratification(int exigence)
{
    switch (exigence) {
    case 0:
        return tr("Faible");
    case 1:
        return tr("Standard");
    case 2:
        return tr("Forte");
    default:
        return QString();
    }
}

QString body(const CloudSendParams& params, const QString& dateFormat)
{
    // Escaped once here because the name goes into the HTML twice, as title and in the list; a
    // name with & or < would otherwise be read as markup.
    const QString company = params.strings.value(CloudSendParams::NomSociete1).toHtmlEscaped();
    // The option counts as set only when its value is this exact word; any other text, or none,
    // leaves the order's details out.
    const bool details = params.strings.value(CloudSendParams::SendCommandByMail) == QLatin1String("sendCommandByMail");
    QString delivery, type, teethText, strat;
    // Without the details the four values stay empty, but their labels are still written below, so
    // the list keeps its lines.
    if (details) {
        delivery = params.dates.value(CloudSendParams::DateDeliver).toString(dateFormat);
        type = prosthesisType(params.bytes.value(CloudSendParams::TypeCommande));
        teethText = teeth(params.bytes.value(CloudSendParams::ListeDents), params.ints.value(CloudSendParams::IdDent));
        strat = stratification(params.ints.value(CloudSendParams::Exigence));
    }
    QString html = QString::fromUtf8(Template);
    html.replace(QStringLiteral("#SOC_TITLE_NAME#"), company);
    html.replace(QStringLiteral("#HAS_SENT_KV_FILE#"), tr("vous a envoyé un fichier Kelvorante™"));
    html.replace(QStringLiteral("#PLEASE_CONNECT_KV_SOFT#"),
        tr("Veuillez vous connecter à votre logiciel Kelvorante™ pour visualiser ce fichier."));
    html.replace(QStringLiteral("#INFORMATIONS#"), tr("Informations :"));
    html.replace(QStringLiteral("#INFO_SOC#"), tr("Société : ") + company);
    html.replace(QStringLiteral("#INFO_PRATICIEN#"),
        tr("Praticien : ") + params.strings.value(CloudSendParams::PraticienName).toHtmlEscaped());
    html.replace(QStringLiteral("#FOOTER_DISCLAIMER#"),
        tr("Ce mail vous a été envoyé automatiquement par le logiciel Kelvorante. Pour ne plus recevoir ces "
           "notifications par e-mail, veuillez vous connecter à votre logiciel Kelvorante et modifier vos "
           "préférences dans l’onglet Paramètres > Société > Préférences."));
    html.replace(QStringLiteral("#INFO_DELIVERY_DATE#"), tr("Date de livraison : ") + delivery);
    html.replace(QStringLiteral("#INFO_PROSTESIS_TYPE#"), tr("Type de prothèse : ") + type);
    html.replace(QStringLiteral("#INFO_TEETH#"), tr("Dent(s) : ") + teethText);
    html.replace(QStringLiteral("#INFO_ASKED_STRATIFICATION#"), tr("Stratification demandée : ") + strat);
    return html;
}

} // namespace NewFicheMail

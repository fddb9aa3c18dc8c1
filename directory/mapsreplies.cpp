/*
 * Extracts country names, formatted addresses and validated address data from the XML replies of a
 * maps service. A reply is read into a tree of Node elements, which the public functions then walk
 * by element name. A chosen result travels as its raw XML fragment: findResult() selects it, and
 * parseLocation() and validatedAddress() parse it again. No state is kept between calls, and XML
 * that cannot be read gives empty or false results.
 */
#include "directory/mapsreplies.h"

#include <QXmlStreamReader>

namespace MapsReplies
{

namespace
{

// A small element tree of a reply: enough to walk results and components.
struct Node {
    QString name;
    QString text;
    QList<Node> children;

    // Looks at direct children only and returns the first match. The pointer leads into this tree,
    // so it is valid only while the tree lives and its lists are unchanged.
    const Node* child(const QString& childName) const
    {
        for (const Node& c : children)
            if (c.name == childName)
                return &c;
        return nullptr;
    }
    QString childText(const QString& childName) const
    {
        const Node* c = child(childName);
        return c ? c->text : QString();
    }
    // Collects matches at any depth in document order, without the node itself. It searches below
    // a match too, so nested elements of the same name are all found. The pointers are as
    // short-lived as those of child().
    void descendants(const QString& wanted, QList<const Node*>* out) const
    {
        for (const Node& c : children) {
            if (c.name == wanted)
                out->append(&c);
            c.descendants(wanted, out);
        }
    }
};

// Expects the reader on a start tag and consumes everything up to the matching end tag. Nested
// elements are read by recursion and take their own end tags, so an end tag seen in this loop
// belongs to this node. False means the input ended or broke before that tag.
bool readNode(QXmlStreamReader& xml, Node* node)
{
    node->name = xml.name().toString();
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            Node child;
            if (!readNode(xml, &child))
                return false;
            node->children.append(child);
        } else if (token == QXmlStreamReader::Characters) {
            // Text can arrive in several pieces, for instance around child elements, so it is
            // appended here and trimmed only at the end tag.
            node->text += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            node->text = node->text.trimmed();
            return true;
        }
    }
    return false;
}

// The root element of a document; false when the text is not well-formed XML.
bool parse(const QString& text, Node* root)
{
    QXmlStreamReader xml(text);
    // Skips what precedes the root, such as the XML declaration or comments. Input without any
    // element ends the loop and gives false.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return readNode(xml, root) && !xml.hasError();
    }
    return false;
}

bool parse(const QByteArray& reply, Node* root)
{
    return parse(QString::fromUtf8(reply), root);
}

// An element can carry several type children; one whose text contains the word is enough.
bool hasType(const Node& node, const QString& word)
{
    for (const Node& c : node.children)
        if (c.name == QLatin1String("type") && c.text.contains(word))
            return true;
    return false;
}

// A fragment as the single result element it was cut from.
bool parseFragment(const QString& fragment, Node* result)
{
    return parse(QStringLiteral("<result>") + fragment + QStringLiteral("</result>"), result);
}

} // namespace

// Lists the first term of each prediction typed as a country, in reply order. Predictions of other
// kinds, such as towns, are left out.
QStringList countryPredictions(const QByteArray& reply)
{
    Node root;
    QStringList list;
    if (!parse(reply, &root))
        return list;
    for (const Node& prediction : root.children) {
        if (prediction.name != QLatin1String("prediction"))
            continue;
        const Node* term = prediction.child(QStringLiteral("term"));
        const QString value = term ? term->childText(QStringLiteral("value")) : QString();
        QList<const Node*> types;
        prediction.descendants(QStringLiteral("type"), &types);
        for (const Node* type : qAsConst(types)) {
            if (type->text == QLatin1String("country")) {
                list << value;
                // One match is enough; going on could list the same prediction twice.
                break;
            }
        }
    }
    return list;
}

QStringList formattedAddresses(const QByteArray& reply)
{
    Node root;
    QStringList list;
    if (!parse(reply, &root))
        return list;
    for (const Node& result : root.children) {
        if (result.name != QLatin1String("result"))
            continue;
        QList<const Node*> components;
        result.descendants(QStringLiteral("address_component"), &components);
        // Results without address components are passed over.
        if (!components.isEmpty())
            list << result.childText(QStringLiteral("formatted_address"));
    }
    return list;
}

// Cuts the raw text instead of using the tree, so that each fragment keeps its exact markup. It
// relies on a plain opening tag without attributes and on results not being nested. An unclosed
// last result is dropped: "<result>a</result><result>b" gives only "a".
QStringList resultFragments(const QByteArray& reply)
{
    const QString text = QString::fromUtf8(reply);
    const QString open = QStringLiteral("<result>");
    const QString close = QStringLiteral("</result>");
    QStringList fragments;
    int from = 0;
    while ((from = text.indexOf(open, from)) >= 0) {
        from += open.size();
        const int end = text.indexOf(close, from);
        if (end < 0)
            break;
        fragments << text.mid(from, end - from);
        from = end + close.size();
    }
    return fragments;
}

// The address must equal formatted_address exactly, as listed by formattedAddresses(). If several
// results share it the last one wins; without a match the fragment is empty.
QString findResult(const QByteArray& reply, const QString& address)
{
    QString selected;
    const QStringList fragments = resultFragments(reply);
    for (const QString& fragment : fragments) {
        Node result;
        if (parseFragment(fragment, &result) && result.childText(QStringLiteral("formatted_address")) == address)
            selected = fragment;
    }
    return selected;
}

// Uses the first location element at any depth. Both numbers are converted before either output is
// set, so a failure leaves 0 and 0 and not half a position.
bool parseLocation(const QString& fragment, double* lat, double* lng)
{
    *lat = 0;
    *lng = 0;
    Node result;
    if (!parseFragment(fragment, &result))
        return false;
    QList<const Node*> locations;
    result.descendants(QStringLiteral("location"), &locations);
    if (locations.isEmpty())
        return false;
    bool okLat = false;
    bool okLng = false;
    const double a = locations.first()->childText(QStringLiteral("lat")).toDouble(&okLat);
    const double b = locations.first()->childText(QStringLiteral("lng")).toDouble(&okLng);
    if (!okLat || !okLng)
        return false;
    *lat = a;
    *lng = b;
    return true;
}

// Returns eight items even for an empty or unreadable fragment. Latitude and longitude are then
// empty texts, which CompanyAddress::position() refuses as not being numbers.
AdresseData validatedAddress(const QString& fragment)
{
    QString street;
    QString locality;
    QString country;
    QString postalCode;
    QString lat;
    QString lng;
    QString placeId;
    Node result;
    if (!fragment.isEmpty() && parseFragment(fragment, &result)) {
        for (const Node& component : qAsConst(result.children)) {
            if (component.name != QLatin1String("address_component"))
                continue;
            const QString name = component.childText(QStringLiteral("long_name"));
            // The number starts the street and the route is appended to it: "12" followed by "Rue
            // Haute" gives "12 Rue Haute". This depends on the number coming before the route in
            // the reply.
            if (hasType(component, QStringLiteral("street_number")))
                street = name + QLatin1Char(' ');
            if (hasType(component, QStringLiteral("route")))
                street += name;
            if (hasType(component, QStringLiteral("locality")))
                locality = name;
            if (hasType(component, QStringLiteral("country")))
                country = name;
            if (hasType(component, QStringLiteral("postal_code")))
                postalCode = name;
        }
        if (const Node* geometry = result.child(QStringLiteral("geometry"))) {
            if (const Node* location = geometry->child(QStringLiteral("location"))) {
                lat = location->childText(QStringLiteral("lat"));
                lng = location->childText(QStringLiteral("lng"));
            }
        }
        placeId = result.childText(QStringLiteral("place_id"));
    }
    // The order is a contract: CompanyAddress::apply() reads these items through the AdresseField
    // indices. The fragment goes along unchanged as the first item.
    return AdresseData { fragment, country, locality, postalCode, street, lat, lng, placeId };
}

} // namespace MapsReplies

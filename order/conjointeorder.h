#pragma once

#include "order/listchoice.h"

#include <QString>
#include <QStringList>

// The values of the fixed prosthesis form, as its record stores them (kinds 1 and 11,
// thirteen items), and the rules that tie its controls together.
struct ConjointeOrder {
    enum Type {
        CeramoCeramique = 0,
        CeramoMetallique = 1,
        DentDuCommerce = 2,
        EmaxMonolithique = 3,
        EmaxStratifiee = 4,
        Zircone = 5,
    };
    static constexpr int TypeCount = 7;
    static constexpr int AlliageCount = 4;
    static constexpr int MoignonCount = 5;
    static constexpr int MoignonNaturel = 3;
    static constexpr int FormeInterCount = 5;
    static constexpr int BandeauCount = 6;
    static constexpr int ItemCount = 13;
    // Limits of the free texts: restored or left by initialize, and typed after a choice.
    static constexpr int StoredFreeTextLimit = 35;
    static constexpr int TypedFreeTextLimit = 20;
    static constexpr int MoignonColourLimit = 15;
    static constexpr int ImplantCountLimit = 25;
    static constexpr int ImplantTypeLimit = 20;

    bool complete = false;
    // The three required choices start on an empty free text.
    ListChoice type = ListChoice::other();
    ListChoice alliage = ListChoice::other();
    ListChoice moignon = ListChoice::other();
    QString moignonColour;
    ListChoice formeInter;
    ListChoice bandeau;
    int occlusion = 0;
    int contact = 0;
    bool implants = false;
    bool bar = false; // screw-retained bar
    bool abutment = false; // custom abutment
    QString implantCount;
    QString implantType;
    bool decontamin = false;

    QStringList toStringList() const;
    // The values a thirteen-item list names (fewer items: false, *out untouched). The alloy is
    // read only beside a free or metal-ceramic type; elsewhere it is an empty free text. A list
    // choice whose index lies outside its list keeps the value *out had.
    static bool fromStringList(const QStringList& items, ConjointeOrder* out);

    // Type, alloy for a metal-ceramic type, and a stump unless the prosthesis rests on implants.
    bool requiredFieldsFilled() const;

    // Rules of the type over its neighbours (type index -1: a free type).
    static bool alloyEnabled(int type) { return type == CeramoMetallique || type < 0; }
    // Whether a stored type item lets the alloy item be read: "-1" or "1" as text.
    static bool alloyStoredWith(const QString& typeItem);
    static bool barAllowed(int type) { return type < EmaxMonolithique || type > Zircone; }
    static bool abutmentAllowed(int type) { return type != DentDuCommerce; }
    static bool showsMoignonColour(int moignon) { return moignon == MoignonNaturel; }
};

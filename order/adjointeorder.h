#pragma once

#include "order/listchoice.h"

#include <QString>
#include <QStringList>

// The values of the removable prosthesis form, as its record stores them (kinds 2 and 22,
// eleven items).
struct AdjointeOrder {
    enum Appliance { NoAppliance = 0, Resine = 1, Metal = 2, Provisoire = 3 };
    // Both lists: three entries and "Autres...".
    static constexpr int TypeDentsCount = 4;
    static constexpr int AlliageCount = 4;
    static constexpr int ItemCount = 11;
    static constexpr int FreeTextLimit = 35;
    static constexpr int CounterplateLimit = 35;
    static constexpr int TrayRemarkLimit = 15;
    static constexpr int AppointmentLimit = 30;

    bool complete = false;
    Appliance appliance = NoAppliance;
    bool counterplate = false; // only with a metal plate
    QString counterplateTeeth; // only with a counterplate
    ListChoice typeDents;
    ListChoice alliage;
    bool tray = false;
    bool trayUpper = false;
    QString trayRemark;
    int occlusion = 0;
    QString ess1, ess2, ess3, fini; // appointments
    bool decontamin = false;

    // The eleven items; every free text bound for an item of several parts is cleaned of ";".
    QStringList toStringList() const;
    // The values an eleven-item list names. Fewer items give nothing (false, *out untouched).
    // A list choice whose index lies outside its list keeps the value *out had.
    static bool fromStringList(const QStringList& items, AdjointeOrder* out);

    // The appliance is the form's only required field.
    bool requiredFieldsFilled() const { return appliance != NoAppliance; }
};

/*
 * Answers two yes-or-no questions for the case editor: whether distances are in inches and whether
 * export is offered.
 */
#include "editor/fichepreferences.h"

#include "store/prosthesistpreferences.h"

namespace FichePreferences
{

bool measureInInches(const QString& preferences)
{
    return ProsthesistPreferences::hasPair(preferences, MeasureUnitKey, MeasureUnitInch);
}

bool caseFileExportEnabled(bool readOnly, quint8 send)
{
    return !readOnly && send != 2;
}

} // namespace FichePreferences

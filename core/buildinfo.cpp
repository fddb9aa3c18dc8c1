/*
 * Fixes the moment this source was compiled as literal text.
 */
#include "core/buildinfo.h"

QString kvCompileTime()
{
    return QStringLiteral(__DATE__ " " __TIME__);
}

#pragma once

#include <QString>

class SQL_tools;

// The start-up's shade-guide update: the guide files of new cases brought up
// to date with the cloud; the banner notice of what changed, empty when
// nothing did.
QString kvStartupShadeGuideUpdate(SQL_tools* tools);

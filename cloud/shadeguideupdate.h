#pragma once

#include "cloud/cloudrecords.h"

#include <QList>
#include <QString>

#include <functional>

class CloudExchange;
class image;

// What a shade-guide update did.
struct ShadeGuideUpdateResult {
    int updated = 0; // local guide files replaced by a newer cloud guide
    int added = 0; // new guide files written into the guide folder
};

// Brings the guide files of an analysis object up to date with the cloud
// list: a loaded guide of the same name (line ends ignored, first one only)
// with an older date has its file replaced whole; a guide that none of the
// loaded ones names is written into analysis.dossierTeintes as
// "<nom>_<date>.shade_NORVA" (reduced to a plain file name of that folder).
// The data comes from fetch(idShadeGuide); empty data writes nothing.
ShadeGuideUpdateResult kvUpdateShadeGuideFiles(
    const image& analysis, const QList<CloudShadeGuideRow>& cloudGuides, const std::function<QByteArray(uint)>& fetch);
// The same, fetching through the cloud exchange.
ShadeGuideUpdateResult kvUpdateShadeGuideFiles(
    const image& analysis, CloudExchange& exchange, const QList<CloudShadeGuideRow>& cloudGuides);

// The start-up's update: the cloud list against the guides of folder
// (loaded as new cases load them); new guides go into folder. Nothing is
// loaded when the cloud lists no guide.
ShadeGuideUpdateResult kvUpdateShadeGuideFolder(CloudExchange& exchange, const QString& folder);

// The banner notice of an update; empty when nothing changed.
QString kvShadeGuideNotice(const ShadeGuideUpdateResult& result);

// The file name a new cloud guide is written under inside its folder.
QString kvShadeGuideFileName(const QString& nom, const QString& date);

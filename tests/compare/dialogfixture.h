#pragma once

// The comparison window over stored synthetic cases: a test server, guides in
// shade_data of a temporary folder set as the guide folder, three cases of
// different shades.

#include "tests/compare/comparefixture.h"

#include "compare/ui/comparatordialog.h"
#include "core/config.h"
#include "resources/resources.h"

#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace CompareFixture
{

// Captures whose teeth carry other shades, so that the acquisitions differ.
inline const synth::Capture& shadedCapture(int i)
{
    static const synth::Capture captures[3] = {
        synth::makeToothCapture(synth::ToothScene()),
        [] {
            synth::ToothScene scene;
            scene.bandShades = QStringList { QStringLiteral("A4"), QStringLiteral("A3.5"), QStringLiteral("A3") };
            return synth::makeToothCapture(scene);
        }(),
        [] {
            synth::ToothScene scene;
            scene.bandShades = QStringList { QStringLiteral("B1"), QStringLiteral("B1"), QStringLiteral("B2") };
            return synth::makeToothCapture(scene);
        }(),
    };
    return captures[i];
}

class DialogFixture
{
public:
    // Starts the server and points the guide folder of the settings at the given guides.
    bool setUp(const QVector<synth::Guide>& guides)
    {
        if (!TestDbServer::start() || !folder.isValid())
            return false;
        kvInitResources();
        if (!writeShadeData(folder.path(), guides))
            return false;
        KvConfig::set(KvConfig::Key::ShadeGuideBaseDir, folder.path());
        return true;
    }

    // Empty tables and three stored cases (ids in ids).
    bool reset()
    {
        sql.reset();
        TestDbServer::applySettings();
        if (!TestDbServer::resetLocal())
            return false;
        sql.reset(new SQL_tools);
        sql->setVersion(2.9f);
        if (!sql->isLocalOpen() || !addOwner())
            return false;
        ids.clear();
        for (int i = 0; i < 3; ++i)
            ids << storeCase(shadedCapture(i), { { QStringLiteral("nom"), QStringLiteral("Patient %1").arg(i + 1) } });
        return !ids.contains(0u);
    }

    ComparatorDialog* open(const QList<uint>& which)
    {
        return new ComparatorDialog(nullptr, sql.data(), which, nullptr);
    }

    QTemporaryDir folder;
    QScopedPointer<SQL_tools> sql;
    QList<uint> ids;
};

inline QToolButton* button(QWidget* dialog, const QString& name)
{
    return dialog->findChild<QToolButton*>(name);
}

inline QStringList tabTitles(QWidget* dialog)
{
    QStringList titles;
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("qtwValueTables"));
    for (int i = 0; tabs && i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

// The scene rectangles of a scene's zones, topmost first.
inline QList<QRectF> zoneRects(QGraphicsScene* scene)
{
    QList<QRectF> rects;
    for (QGraphicsItem* item : ComparatorDialog::zoneItems(scene))
        rects << item->mapRectToScene(item->boundingRect().adjusted(1, 1, -1, -1));
    return rects;
}

} // namespace CompareFixture

#pragma once

#include "order/commanderecord.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// Drives an order form by object names, as a user would, and reads what it emits.
namespace FormDriver
{

template <typename T> T* child(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Lays out what was just shown, so a click lands on the box and not beside it.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

inline void click(QWidget* form, const char* name)
{
    settle();
    // On the box itself: a check box takes clicks on its box and text only, not on the
    // empty width a layout gives it.
    auto* button = child<QAbstractButton>(form, name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(qMin(8, button->width() / 2), button->height() / 2));
}

inline void type(QWidget* form, const char* name, const QString& text)
{
    QTest::keyClicks(child<QLineEdit>(form, name), text);
}

// A list choice as the user makes it: current entry, then `activated`.
inline void choose(QWidget* form, const char* name, int index)
{
    auto* combo = child<QComboBox>(form, name);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

inline void typeInList(QWidget* form, const char* name, const QString& text)
{
    auto* combo = child<QComboBox>(form, name);
    if (!combo->lineEdit())
        qFatal("%s is not editable", name);
    QTest::keyClicks(combo->lineEdit(), text);
}

inline QStringList items(const QByteArray& bytes)
{
    bool ok = false;
    const CommandeRecord record = CommandeRecord::fromBytes(bytes, &ok);
    if (!ok)
        qFatal("damaged record emitted");
    return record.items();
}

// The record of the last emission.
inline QStringList last(const QSignalSpy& spy)
{
    if (spy.isEmpty())
        return {};
    return items(spy.last().first().toByteArray());
}

// A stored record goes through a new form as the case editor restores it (the list, then the
// version slot) and comes out as the same bytes, from the version slot and from commandeChange.
template <typename Form> void roundTrip(const QStringList& record, bool complete)
{
    const QByteArray bytes = CommandeRecord(record).toBytes();
    Form form;
    form.fromStringList(CommandeRecord::fromBytes(bytes).items());
    QSignalSpy spy(&form, &Form::sendCommandeChange);
    if (complete)
        form.setComplete();
    else
        form.setMinimum();
    QCOMPARE(last(spy), record);
    form.commandeChange();
    QCOMPARE(spy.last().first().toByteArray(), bytes);
}

// The complete version of a filled form as a picture, saved into $KV_GRAB_DIR when it is set
// so the look can be checked by eye.
template <typename Form> void grabComplete(const QStringList& record, const QString& fileName)
{
    Form form;
    form.fromStringList(record);
    form.setComplete();
    form.show();
    const QImage picture = form.grab().toImage();
    QVERIFY(!picture.isNull());
    const QString folder = qEnvironmentVariable("KV_GRAB_DIR");
    if (!folder.isEmpty())
        QVERIFY(picture.save(folder + QLatin1Char('/') + fileName));
}

} // namespace FormDriver

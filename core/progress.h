#pragma once

#include <QObject>
#include <QString>

// The progress of long work, reported by logic objects that share one
// reporter and shown by the window's loading bar, which listens to it.
// Emitted on the GUI thread: the bar runs events while it advances.
class KvProgress : public QObject
{
    Q_OBJECT
public:
    explicit KvProgress(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

signals:
    void loadingStart();
    void loadingInc(int step);
    void loadingSet(int value);
    void loadingText(QString text);
    void loadingStop();
};

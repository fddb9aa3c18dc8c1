#pragma once

#include <QMetaType>
#include <QString>

// Something a person must be told, returned or emitted by logic that has no
// window of its own; the window that called shows it as a box or a banner.
struct Notice {
    enum class Kind { None, Information, Warning, Error };

    Kind kind = Kind::None;
    QString title; // "Erreur", "Attention", "Information" (already translated)
    QString text;

    bool isNull() const { return kind == Kind::None; }

    static Notice information(const QString& title, const QString& text) { return { Kind::Information, title, text }; }
    static Notice warning(const QString& title, const QString& text) { return { Kind::Warning, title, text }; }
    static Notice error(const QString& title, const QString& text) { return { Kind::Error, title, text }; }
};

// Notices cross threads in queued signals.
Q_DECLARE_METATYPE(Notice)

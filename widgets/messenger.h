#pragma once

#include <QMap>
#include <QTimer>
#include <QWidget>

namespace Ui
{
class messenger;
}

// The notice banner of the main page: one line, one notice at a time, each
// with its icon and a marquee text; several notices take turns every 10 s and
// a left click dismisses the one shown. Notices carry a type (table below) so
// that a component can withdraw its own before posting fresh ones.
//   0 "root" (the empty first page), 1 "aucun", 2 "maj", 4 "ficheTime",
//   5 "majTeintier", 6 "transfertFiche", 7 "cloudHorsLigne"
class messenger : public QWidget
{
    Q_OBJECT
public:
    explicit messenger(QWidget* parent = nullptr);
    ~messenger() override;

    // The notice types of the table above.
    static constexpr int RootMessages = 0;
    static constexpr int NoMessages = 1;
    static constexpr int MajMessages = 2;
    static constexpr int FicheTimeMessages = 4;
    static constexpr int ShadeGuideMessages = 5;
    static constexpr int TransferMessages = 6;
    // The cloud could not be reached: the cases shown are this computer's.
    static constexpr int CloudOfflineMessages = 7;

    static constexpr int rotationInterval = 10000;
    static constexpr int maxMessagePages = 50;

    // Name of a message type; empty for a number that has none.
    QString typeName(int numType) const;
    bool isRotating() const { return rotationTimer.isActive(); }

public slots:
    void addMessage(QString message, int numType);
    void addMessageWarning(QString message, int numType);
    void messageSwitcher();
    void deleteMessages();
    void deleteMessagesType(int numType);
    // Withdraws the notice whose text is message, whatever its type.
    void deleteMessage(QString message);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    enum class Kind { Information, Warning };
    void post(const QString& message, int numType, Kind kind);
    QWidget* makePage(const QString& message, int numType, Kind kind);
    QString pageType(QWidget* page) const;

    Ui::messenger* ui;
    QMap<int, QString> typeNames;
    QTimer rotationTimer;
};

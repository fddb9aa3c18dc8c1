#pragma once

#include <QCommandLinkButton>

// A user of the user page; each release asks to log that user in.
class userButton : public QCommandLinkButton
{
    Q_OBJECT
public:
    userButton();
    ~userButton() override;

    void setId(uint id);
    uint id() const;

public slots:
    void signalActivator();

signals:
    void sendId(uint id);

private:
    uint userId = 0;
};

/*
 * Turns each release of the button into sendId, carrying the id last set, or 0 if none was.
 */
#include "widgets/userbutton.h"

userButton::userButton()
    : QCommandLinkButton(nullptr)
{
    connect(this, &QAbstractButton::released, this, &userButton::signalActivator);
}

userButton::~userButton() = default;

void userButton::setId(uint id)
{
    userId = id;
}

uint userButton::id() const
{
    return userId;
}

void userButton::signalActivator()
{
    emit sendId(userId);
}

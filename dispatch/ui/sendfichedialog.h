#pragma once

#include "dispatch/sendrules.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>

class QAction;
class QCheckBox;
class QMenu;
class qCalendarNorva;

namespace Ui
{
class SendFicheDialog;
}

// The practice's send dialog of a case in preparation: delivery date, the
// patient's consent for the name and the photos, the sending mode (cloud,
// mail, PDF simple or detailed), a comment and, when the laboratory does not
// want the order part, its order number. Writes nothing itself; the caller
// reads the choices after exec().
class SendFicheDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { None, Cloud, Mail, Pdf };

    explicit SendFicheDialog(QWidget* parent = nullptr);
    ~SendFicheDialog() override;

    // Calendar range tomorrow ... today + 200 days around deliverDate.
    void setDeliverDate(const QDate& deliverDate);
    void setModes(const SendRules::SendModes& modes);
    // Shows the order-number line, mandatory, when the order is not required.
    void setOrderRequired(bool required);
    bool orderRequired() const { return mOrderRequired; }

    Mode mode() const;
    bool detailed() const;
    bool sendName() const;
    bool sendPhotos() const;
    bool mailEnabled() const;
    QString comment() const;
    QString numBonCommande() const;
    QDate selectedDate() const;
    qCalendarNorva* calendar() const;

    Ui::SendFicheDialog* ui = nullptr;
    QMenu* pdfMenu = nullptr;
    QAction* actionSimple = nullptr;
    QAction* actionDetaille = nullptr;

private:
    void validate();
    void limitComment();
    void cloudToggled(bool on);

    QString mAcceptedComment;
    bool mOrderRequired = true;
};

// The laboratory's ship-date dialog: a calendar (today - 30 ... today + 200
// days) and "Renseigner une date d'envoi"; unticked, the shipping date is null.
class ShipDateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ShipDateDialog(QWidget* parent = nullptr);

    // Null when the box is unticked, else the calendar's date at midnight UTC.
    QDateTime shipDate() const;

    qCalendarNorva* calendar = nullptr;
    QCheckBox* boxDate = nullptr;
};

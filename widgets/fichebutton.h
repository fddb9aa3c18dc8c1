#pragma once

#include <QIcon>
#include <QPushButton>

class QCheckBox;
class QLabel;

// One case of the main window's case list: status icon, header, body and a
// "Comparer" box. The case id is kept as the decimal text of the accessible
// description; the button never reads the database.
class FicheButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr uint NoCase = 4294967295u;

    explicit FicheButton(bool compareEnabled);
    ~FicheButton() override;

    void setId(uint id);
    // 0 when the description is not a number.
    uint id() const;
    void setHeaderText(QString text);
    void setBodyText(QString text);
    void setStatusIcon(QIcon icon);
    // Text colour of the case state; in state 1 also whether the case may be
    // compared (not while it is locked).
    void setAvancement(int avancement, bool locked);
    bool isCompareChecked() const;
    void setCompareChecked(bool checked);

    // Text colour used for a state ("" keeps the style's colour).
    static QString stateColour(int avancement, bool locked);

public slots:
    void signalActivator();

signals:
    void sendId(uint idFiche);
    void compareToggled(FicheButton* buttonChecked);

private:
    QLabel* statusLabel;
    QLabel* headerLabel;
    QLabel* bodyLabel;
    QCheckBox* compareBox;
};

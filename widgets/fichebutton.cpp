/*
 * Builds a card with an icon, a header, a body and a check box, and turns user actions into
 * signals. A click runs signalActivator, which reads the id back from the accessible description
 * and emits it with sendId; a change of the box emits compareToggled with the button itself. The
 * child widgets belong to the button through its layout.
 */
#include "widgets/fichebutton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FicheButton::FicheButton(bool compareEnabled)
    : QPushButton(nullptr)
{
    connect(this, &QPushButton::clicked, this, &FicheButton::signalActivator);
    // Gives id() a value to return before a real id is set: an empty description would read back
    // as 0.
    setId(NoCase);

    statusLabel = new QLabel;
    headerLabel = new QLabel;
    bodyLabel = new QLabel;
    compareBox = new QCheckBox(tr("Comparer"));
    // Names and companies come from users and from other companies: shown as typed.
    headerLabel->setTextFormat(Qt::PlainText);
    bodyLabel->setTextFormat(Qt::PlainText);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(statusLabel);
    rowLayout->addWidget(headerLabel);
    rowLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(row);
    layout->addWidget(bodyLabel);
    layout->addStretch();
    layout->addWidget(compareBox);

    compareBox->setEnabled(compareEnabled);
    // toggled also fires when setCompareChecked changes the state, so listeners hear changes made
    // by code as well as by the user.
    connect(compareBox, &QCheckBox::toggled, this, [this](bool) { emit compareToggled(this); });
}

FicheButton::~FicheButton() = default;

void FicheButton::setId(uint id)
{
    setAccessibleDescription(QString::number(id));
}

uint FicheButton::id() const
{
    return accessibleDescription().toUInt();
}

void FicheButton::setHeaderText(QString text)
{
    headerLabel->setText(text);
}

void FicheButton::setBodyText(QString text)
{
    bodyLabel->setText(text);
}

void FicheButton::setStatusIcon(QIcon icon)
{
    statusLabel->setPixmap(icon.pixmap(20, 20, QIcon::Normal, QIcon::Off));
}

QString FicheButton::stateColour(int avancement, bool locked)
{
    // locked counts only in state 1: (1, true) gives grey and (1, false) blue, while (2, true)
    // stays green.
    switch (avancement) {
    case 0:
        return QStringLiteral("black");
    case 1:
        return locked ? QStringLiteral("grey") : QStringLiteral("rgb(1,130,180)");
    case 2:
    case 4:
        return QStringLiteral("rgb(17,150,12)");
    default:
        return QString();
    }
}

void FicheButton::setAvancement(int avancement, bool locked)
{
    // Only state 1 touches the box; the other states leave it enabled or disabled as it was.
    if (avancement == 1)
        compareBox->setEnabled(!locked);
    setStyleSheet(QStringLiteral("QWidget{font: Gotham 75 9pt; color: %1; background: rgba(230,230,230,255);}"
                                 "QPushButton{border: 1px solid rgb(1,175,210);}")
                      .arg(stateColour(avancement, locked)));
}

bool FicheButton::isCompareChecked() const
{
    return compareBox->isChecked();
}

void FicheButton::setCompareChecked(bool checked)
{
    compareBox->setChecked(checked);
}

void FicheButton::signalActivator()
{
    emit sendId(id());
}

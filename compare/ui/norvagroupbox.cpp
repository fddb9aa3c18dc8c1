/*
 * Stacks a title bar over a frame that holds a layout supplied by the caller. The constructor
 * installs that layout on the content widget, and addContent later adds to it through the kept
 * pointer, so the layout must live as long as the box is used. Colours and borders come from one
 * style sheet that finds the parts by object name.
 */
#include "compare/ui/norvagroupbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

NorvaGroupBox::NorvaGroupBox(QString title, QLayout* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_title(new QLabel(title))
{
    auto* contentWidget = new QWidget;
    contentWidget->setObjectName(QStringLiteral("ngbContentWidget"));
    // content must not be null nor already belong to a widget: setLayout below makes contentWidget
    // its owner.
    content->setContentsMargins(1, 1, 1, 1);
    contentWidget->setLayout(content);

    auto* titleWidget = new QWidget;
    titleWidget->setObjectName(QStringLiteral("ngbTitleWidget"));
    auto* titleLayout = new QHBoxLayout(titleWidget);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_title->setObjectName(QStringLiteral("ngbTitleLabel"));
    // Plain text shows markup characters in a title as typed.
    m_title->setTextFormat(Qt::PlainText);
    titleLayout->addWidget(m_title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleWidget);
    layout->addWidget(contentWidget);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("#ngbContentWidget {   border: 1px solid rgb(0, 175, 209);   border-top: 1px solid "
                                 "rgb(107, 106, 106);}#ngbTitleWidget {   background-color: rgb(107, 106, 106);   "
                                 "padding: 2px;}#ngbTitleLabel {   background: transparent;   color: white;   "
                                 "margin-left: 16px;}"));
}

NorvaGroupBox::~NorvaGroupBox() = default;

void NorvaGroupBox::addContent(QWidget* widget)
{
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Replaces a style sheet the widget already had, and reaches its child widgets too.
    widget->setStyleSheet(QStringLiteral("background: transparent"));
    m_content->addWidget(widget);
}

QString NorvaGroupBox::title() const
{
    return m_title->text();
}

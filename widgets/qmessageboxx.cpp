#include "widgets/qmessageboxx.h"

#include "widgets/darkstyle.h"
#include "widgets/dialogseams.h"

#include <QIcon>

QString qmessageboxx::styleSheet()
{
    return darkDialogStyle()
        + QStringLiteral("QPushButton:!hover{ border:none; }"
                         "QPushButton {padding-top: 5px; padding-bottom: 5px; padding-left: 10px; padding-right: 10px;}"
                         "QPushButton:hover{padding:2px 2px 2px 2px;}");
}

const char* const qmessageboxx::IconPath = ":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png";

qmessageboxx::qmessageboxx()
    : QMessageBox()
{
    setWindowIcon(QIcon(QString::fromLatin1(IconPath)));
    setStyleSheet(styleSheet());
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

qmessageboxx::~qmessageboxx() = default;

int qmessageboxx::exec()
{
    return DialogSeams::execMessageBox(*this);
}

#include "widgets/qmessageboxx.h"

#include "widgets/darkstyle.h"
#include "widgets/dialogseams.h"

#include <QIcon>

QString qmessageboxx::styleSheet()
{
    return darkDialogStyle() + darkButtonStyle();
}

const char* const qmessageboxx::IconPath = ":/Icon/icon/LOGO KELVORANTE SOFT version b blanche.png";

qmessageboxx::qmessageboxx()
    : QMessageBox()
{
    setWindowIcon(QIcon(QString::fromLatin1(IconPath)));
    setStyleSheet(styleSheet());
    // Box texts carry names, comments and folders typed by users or sent by
    // peers: never read as markup.
    setTextFormat(Qt::PlainText);
    setWindowFlags(
        Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

qmessageboxx::~qmessageboxx() = default;

int qmessageboxx::exec()
{
    return DialogSeams::execMessageBox(*this);
}

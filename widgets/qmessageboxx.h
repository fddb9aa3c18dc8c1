#pragma once

#include <QMessageBox>

// The program's one message box: dark, French, with the program's icon and a
// title bar without help button. Build it on the stack without parent, set
// the title and text, then exec(); exec() goes through
// DialogSeams::execMessageBox so that tests can answer it.
class qmessageboxx : public QMessageBox {
public:
    qmessageboxx();
    ~qmessageboxx() override;

    int exec() override;

    static const char* const StyleSheet;
    static const char* const IconPath;
};

#pragma once

#include <QMessageBox>

// The program's one message box: dark, French, with the program's icon and a
// title bar without help button. Build it on the stack without parent, set
// the title and text, then exec(); exec() goes through
// DialogSeams::execMessageBox so that tests can answer it. The text is plain
// text: "\n" breaks lines, markup shows as typed.
class qmessageboxx : public QMessageBox
{
public:
    qmessageboxx();
    ~qmessageboxx() override;

    int exec() override;

    // The dark dialog look with the box's own button padding.
    static QString styleSheet();
    static const char* const IconPath;
};

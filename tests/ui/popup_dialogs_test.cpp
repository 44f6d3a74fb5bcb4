// The real Qt dialogs behind the program's pop-ups.

#include "platform/popup.h"
#include "ui/popup_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Runs with the real dialogs in place of the tests' script, and puts the script back.
class RealDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = SetPopupHandler({});
        InstallPopupDialogs();
    }
    void TearDown() override
    {
        SetPopupDialogs({});
        SetPopupHandler(script);
    }
    PopupHandler script;
};

// Presses Enter in the box once it is open; remembers whether No was its default.
void pressEnterInBox(bool *defaultIsNo)
{
    QTimer::singleShot(0, [defaultIsNo] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            pressEnterInBox(defaultIsNo);
            return;
        }
        *defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &enter);
    });
}
}

TEST_F(RealDialogs, EnterInAYesNoBoxAnswersNo)
{
    for (const char *question : {"Communication error - EXIT program?", "STOP online graph?"}) {
        bool defaultIsNo = false;
        pressEnterInBox(&defaultIsNo);
        EXPECT_EQ(ConfirmPopup("Error", question), 0) << question;
        EXPECT_TRUE(defaultIsNo) << question;
    }
}

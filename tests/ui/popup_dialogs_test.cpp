// The real Qt dialogs behind the program's pop-ups.

#include "platform/popup.h"
#include "ui/popup_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

namespace {
// Once a dialog is open: its width and what its title needs, then it is closed.
void measureWhenOpen(int *width, int *titleWidth)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            measureWhenOpen(width, titleWidth);
            return;
        }
        QFont bold = dialog->font();
        bold.setBold(true);
        *titleWidth = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
        *width = dialog->width();
        dialog->reject();
    });
}
}

// A title bar shows the icon and three buttons beside the title: a box as narrow as
// its text showed "Authe...quired".
TEST_F(RealDialogs, BoxesAreWideEnoughForTheirWholeTitle)
{
    constexpr int kTitleBarButtons = 110;
    struct Case {
        const char *name;
        std::function<void()> show;
    };
    std::string answer;
    const Case cases[] = {
        {"prompt", [&] { PromptPopup("Authentication required", "User password:", answer, 4, true); }},
        {"message", [] { MessagePopup("Communication settings", "OK"); }},
        {"question", [] { ConfirmPopup("Warning", "Do you really want to reset?"); }},
    };
    for (const Case &c : cases) {
        int width = 0, titleWidth = 0;
        measureWhenOpen(&width, &titleWidth);
        c.show();
        EXPECT_GT(titleWidth, 0) << c.name;
        EXPECT_GE(width, titleWidth + kTitleBarButtons) << c.name;
    }
}

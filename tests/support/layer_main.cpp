// The tests of one layer below the program: nothing of the program takes part.
// Where the layer reports through its links, what it tells goes to the test's
// pop-up script; a pop-up no script expects fails the test.
#include "platform/popup.h"

#ifdef TRM_TEST_LINK_REPORT
#include "support/told_report.h"
#endif

#ifdef TRM_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <csignal>

int main(int argc, char **argv)
{
    // A test run again as another user dies with the test that runs it: the change
    // of user cleared what that test asked for its children.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#ifdef TRM_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TRM_TEST_LINK_REPORT
    ToldAsPopups told;
    setLinkReport(&told);
#endif
    SetPopupHandler([](const PopupRequest &request) {
        ADD_FAILURE() << "pop-up without a script: " << request.title << " | " << request.text;
        return PopupAnswer{};
    });
    return RUN_ALL_TESTS();
}

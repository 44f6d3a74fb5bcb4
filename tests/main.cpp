#include "app/box_report.h"
#include "platform/popup.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The library reports as the program does, so the tests see its boxes.
    installBoxReport();
    // A pop-up that no test script expects fails the test instead of waiting for a click.
    SetPopupHandler([](const PopupRequest &request) {
        ADD_FAILURE() << "pop-up without a script: " << request.title << " | " << request.text;
        return PopupAnswer{};
    });
    return RUN_ALL_TESTS();
}

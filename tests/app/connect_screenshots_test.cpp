// Screenshots of a new user's first connection for the documentation, made against
// the simulator by scripts/screenshots.sh: the box of the first start, the address
// typed into IP / Name, and the program connected with its live view running. Not
// part of the test run (see screenshots_test.cpp).

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "doc_screenshots.h"
#include "link/link.h"
#include "online_program.h"
#include "ui/ui.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

TEST(DocScreenshots, DISABLED_ConnectFromTheFirstStart)
{
    AppHarness app;
    app.writeSiteConfig(kServiceSiteConfig);
    const std::string address = app.tcpController();
    PopupHandler script = SetPopupHandler([](const PopupRequest &request) {
        auto *box = new QMessageBox(QMessageBox::Information, QString::fromStdString(request.title),
                                    QString::fromStdString(request.text), QMessageBox::Ok);
        saveFramed(box, box->windowTitle(), "connect-1-first-start.png");
        return PopupAnswer{};
    });
    ASSERT_EQ(app.start(), 0);
    SetPopupHandler(script);

    app.chooseMenu(MENUBAR_COM);
    SetCtrlVal(panels.comset, COMSET_comMode, 0);
    auto *server = qobject_cast<QComboBox *>(ControlWidget(panels.comset, COMSET_serverIP));
    ASSERT_NE(server, nullptr);
    server->setFocus();
    QTest::keyClicks(server->lineEdit(), QString::fromStdString(address));
    QWidget *popup = PanelWidget(panels.comset)->window();
    QApplication::processEvents();
    auto *picture = new QLabel;
    picture->setPixmap(popup->grab());
    saveFramed(picture, popup->windowTitle(), "connect-2-typed-address.png");

    app.commit(panels.comset, COMSET_comOK);
    ASSERT_EQ(tcpConnected(), 1);
    // The controller pumps down while the live view polls.
    app.popups.expect(PopupKind::Prompt, "Authentication required", "User password:", 1, "1234");
    app.commit(panels.meas, MEAS_Start);
    app.popups.verify();
    for (int poll = 0; poll < 30; ++poll) {
        app.controller().advanceClock(0.5);
        app.tick(panels.meas, MEAS_TIMER, 5);
    }
    saveMainWindow("connect-3-connected.png");
}

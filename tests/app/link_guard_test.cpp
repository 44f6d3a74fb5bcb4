// With no link open, every button that talks to the controller does nothing: no
// exchange is tried and no box appears. The buttons come from the forms themselves,
// so a button added to a view is pressed here too.

#include "app/current_link.h"
#include "app/panels.h"
#include "app/uir.h"
#include "link/link.h"
#include "online_program.h"
#include "support/app_harness.h"
#include "ui/ui.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Form {
    int panel;
    const std::vector<std::string> *names;
    const char *title;
};

// Every view of the main window with its tab pages. The communication settings and
// the firmware update open a link of their own and are not views onto an open one.
std::vector<Form> viewForms()
{
    std::vector<Form> forms{
        {panels.panel, &kPanelControlNames, "PANEL"}, {panels.meas, &kMeasControlNames, "MEAS"},
        {panels.test, &kTestControlNames, "TEST"},    {panels.cal, &kCalControlNames, "CAL"},
        {panels.factory, &kFactoryControlNames, "FACTORY"},
        {panels.logfiles, &kLogfilesControlNames, "LOGFILES"},
    };
    const std::pair<const std::vector<std::string> *, const char *> pages[] = {
        {&kManutabControlNames, "MANUTAB"}, {&kAutotabControlNames, "AUTOTAB"}, {&kProgtabControlNames, "PROGTAB"},
        {&kMultitabControlNames, "MULTITAB"}, {&kCleantabControlNames, "CLEANTAB"},
    };
    for (int index = 0; index < int(std::size(pages)); ++index) {
        int page = 0;
        GetPanelHandleFromTabPage(panels.panel, PANEL_settingTabs, index, &page);
        forms.push_back({page, pages[index].first, pages[index].second});
    }
    return forms;
}
}

TEST(LinkGuard, EveryButtonOfEveryViewDoesNothingOffline)
{
    struct Setup {
        const char *name;
        Profile profile;
        bool testMode;
    };
    const Setup setups[] = {
        {"1.22", Profile::V1_22, false},
        {"1.22 test mode", Profile::V1_22, true},
        {"1.15", Profile::V1_15, false},
        {"1.15 test mode", Profile::V1_15, true},
    };
    for (const Setup &setup : setups) {
        SCOPED_TRACE(setup.name);
        AppHarness app;
        app.useProfile(setup.profile);
        OnlineStart how;
        how.testMode = setup.testMode;
        Simulator &sim = startOnSerial(app, how);
        app.popups.verify();
        sim.clearRequests();
        Link none;
        const LinkStandIn offline(none);
        int pressed = 0;
        for (const Form &form : viewForms())
            for (size_t i = 0; i < form.names->size(); ++i) {
                const int control = int(i) + 2;
                if (!qobject_cast<QAbstractButton *>(ControlWidget(form.panel, control)))
                    continue;
                const std::string name = std::string(form.title) + " " + (*form.names)[i];
                const size_t boxes = app.popups.shown().size();
                // The mouse press and the commit that the release (or a key) gives.
                for (int event : {EVENT_LEFT_CLICK, EVENT_COMMIT})
                    CallCtrlCallback(form.panel, control, event, 0, 0, nullptr);
                ++pressed;
                EXPECT_EQ(none.exchangesAsked(), 0) << name;
                EXPECT_EQ(app.popups.shown().size(), boxes) << name << " showed a box";
                EXPECT_EQ(sim.requestCount(), 0) << name;
            }
        EXPECT_GT(pressed, 40);
    }
}

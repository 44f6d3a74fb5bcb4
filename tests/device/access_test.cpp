// Access levels against the simulated controller, which knows the user code 1234
// and the admin code 5678 and starts its password delay after one wrong password.
#include "device/controller.h"
#include "device/access.h"

#include "device/commands.h"
#include "link/link.h"
#include "link/link_report.h"
#include "platform/profile.h"
#include "platform/tcp.h"
#include "support/popup_script.h"
#include "support/serial_sim.h"
#include "support/tcp_sim.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// Checks how Dive_SetAdmin raises the access level and what Dive_SetPassword puts on the wire.
// Dive_SetAdmin first asks the controller for its level and prompts for a code only when that
// level is too low. The tests script the dialogs, then compare the result, the command codes the
// simulator received and the level it reports afterwards. Controller, link and profile carry over
// from one call to the next, so a table row starts with a fresh controller and sets its own
// profile.
constexpr const char *kTitle = "Authentication required";
constexpr const char *kWrong = "Password wrong for requested level!";

// The prompts shown, as the dialog would have been told to show them.
class PromptRecorder {
public:
    PromptRecorder()
    {
        // The saved handler still answers every request; the recorder only listens in. The lambda
        // holds this, so the object must stay where it was built until its destructor puts the old
        // handler back.
        previous_ = SetPopupHandler([this](const PopupRequest &request) {
            if (request.kind == PopupKind::Prompt)
                prompts.push_back(request);
            return previous_(request);
        });
    }
    ~PromptRecorder() { SetPopupHandler(previous_); }

    std::vector<PopupRequest> prompts;

private:
    PopupHandler previous_;
};

class AccessTest : public TcpSimTest {
protected:
    void SetUp() override
    {
        TcpSimTest::SetUp();
        freshController();
    }

    // A controller that has granted nothing and knows no wrong password yet.
    void freshController()
    {
        link.reset();
        SimOptions options;
        options.tcpPort = 0;
        options.wrongPasswordsBeforeDelay = 1;
        sim = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim->start()) << sim->error();
        connectLink();
    }

    // Command codes of the requests the controller received, in order.
    std::vector<int> commands() const
    {
        std::vector<int> codes;
        // Bytes 3 and 4 hold the command with the low byte first: 0x09, 0x04 gives 0x0409. The
        // indexes are not checked, so a frame needs at least five bytes.
        for (const Bytes &frame : sim->requests())
            codes.push_back(frame[3] | frame[4] << 8);
        return codes;
    }

    int controllerLevel()
    {
        int level = -1;
        EXPECT_EQ(Controller(link).Dive_GetUserLevel(level), 0);
        return level;
    }
};

struct AdminCase {
    const char *name;
    Profile profile;
    int requested;
    const char *prompt;                    // nullptr: no prompt expected
    // An empty string counts as an answer: in profile 1.22 it gives result 3, while a cancelled
    // prompt gives 1.
    std::optional<std::string> answer;     // nothing: the prompt is cancelled
    std::vector<std::string> errors;       // error boxes, in order
    // Profile 1.22 tells failures apart: 1 cancelled, 2 delay, 3 wrong code. The failing 1.15 rows
    // all give 1.
    int result;
    // The level can rise although the call fails: 1234 entered for level 2 still grants level 1.
    int levelAfter;
    std::vector<int> commands;
};

// In profile 1.22 an empty or five-character answer is refused before anything is presented, so
// only 0x0408 goes out; 1.15 sends 0x0409 even after a cancel. The length is counted in
// characters: four letters of two bytes each pass the check.
const AdminCase kAdminCases[] = {
    {"admin code", Profile::V1_22, 2, "Admin password:", "5678", {}, 0, 2, {0x0408, 0x0409}},
    {"user code for user level", Profile::V1_22, 1, "User password:", "1234", {}, 0, 1, {0x0408, 0x0409}},
    {"user code for admin level", Profile::V1_22, 2, "Admin password:", "1234", {kWrong}, 3, 1, {0x0408, 0x0409}},
    {"wrong code starts the delay", Profile::V1_22, 2, "Admin password:", "0000", {"Password delay active!"}, 2, 0,
     {0x0408, 0x0409}},
    {"cancelled", Profile::V1_22, 1, "User password:", std::nullopt, {"No password entered"}, 1, 0, {0x0408}},
    {"five characters", Profile::V1_22, 2, "Admin password:", "56780", {kWrong}, 3, 0, {0x0408}},
    {"empty answer", Profile::V1_22, 2, "Admin password:", "", {kWrong}, 3, 0, {0x0408}},
    {"four characters of eight bytes are presented", Profile::V1_22, 2, "Admin password:",
     "\u00e4\u00f6\u00fc\u00df", {"Password delay active!"}, 2, 0, {0x0408, 0x0409}},
    {"1.15 admin code", Profile::V1_15, 2, "Password:", "5678", {}, 0, 2, {0x0408, 0x0409}},
    {"1.15 user code for admin level", Profile::V1_15, 2, "Password:", "1234",
     {"Password wrong for requested level"}, 1, 1, {0x0408, 0x0409}},
    {"1.15 cancelled is presented", Profile::V1_15, 1, "Password:", std::nullopt,
     {"Password wrong for requested level"}, 1, 0, {0x0408, 0x0409}},
    {"1.15 five characters are presented", Profile::V1_15, 1, "Password:", "12345",
     {"Password wrong for requested level"}, 1, 0, {0x0408, 0x0409}},
};

TEST_F(AccessTest, PromptAndOutcome)
{
    for (const AdminCase &c : kAdminCases) {
        SCOPED_TRACE(c.name);
        freshController();
        setProfile(c.profile);
        {
            PopupScript script;
            if (c.prompt)
                script.expect(PopupKind::Prompt, kTitle, c.prompt, c.answer ? 1 : 0, c.answer.value_or(""));
            for (const std::string &error : c.errors)
                script.expectMessage("Error", error);
            PromptRecorder recorder;
            EXPECT_EQ(Controller(link).Dive_SetAdmin(c.requested), c.result);
            for (const PopupRequest &prompt : recorder.prompts) {
                EXPECT_TRUE(prompt.masked);
                EXPECT_EQ(prompt.maxLength, 20);
            }
        }
        EXPECT_EQ(commands(), c.commands);
        EXPECT_EQ(controllerLevel(), c.levelAfter);
    }
}

// The password is asked of the report of the controller's own link: a front end
// without boxes answers it its own way, and no pop-up appears.
TEST_F(AccessTest, PasswordIsAskedOfTheLinksOwnReport)
{
    class Answering : public LinkReport {
    public:
        void exchangeFailed(const ExchangeFailure &) override { ADD_FAILURE() << "no exchange should fail"; }
        void message(const std::string &title, const std::string &text) override { told.push_back(title + "|" + text); }
        void peerClosed() override {}
        std::optional<std::string> password(const std::string &prompt) override
        {
            prompts.push_back(prompt);
            return answers.empty() ? std::nullopt : std::optional<std::string>(answers[prompts.size() - 1]);
        }
        std::vector<std::string> answers, prompts, told;
    };
    PopupScript noPopups;
    const struct {
        Profile profile;
        int requested;
        std::vector<std::string> answers;
        int result;
        std::vector<std::string> prompts, told;
    } cases[] = {
        {Profile::V1_22, 1, {"1234"}, 0, {"User password:"}, {}},
        {Profile::V1_22, 2, {"5678"}, 0, {"Admin password:"}, {}},
        {Profile::V1_22, 1, {}, 1, {"User password:"}, {"Error|No password entered"}},
        {Profile::V1_15, 1, {"1234"}, 0, {"Password:"}, {}},
    };
    for (const auto &c : cases) {
        freshController();
        setProfile(c.profile);
        Answering report;
        report.answers = c.answers;
        link.setReport(&report);
        EXPECT_EQ(Controller(link).Dive_SetAdmin(c.requested), c.result);
        EXPECT_EQ(report.prompts, c.prompts);
        EXPECT_EQ(report.told, c.told);
        link.setReport(nullptr);
    }
    EXPECT_TRUE(noPopups.shown().empty());
}

TEST_F(AccessTest, LevelHeldAlreadyAsksNothing)
{
    PopupScript noPopups;
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        sim->setReplyOverride(0x0408, {2});
        sim->clearRequests();
        EXPECT_EQ(Controller(link).Dive_SetAdmin(2), 0);
        EXPECT_EQ(Controller(link).Dive_SetAdmin(1), 0);
        EXPECT_EQ(commands(), (std::vector<int>{0x0408, 0x0408}));
    }
}

TEST_F(AccessTest, DelayReplyIsNoGrantInEitherProfile)
{
    sim->setReplyOverride(0x0409, {255});
    {
        PopupScript script;
        script.expect(PopupKind::Prompt, kTitle, "Admin password:", 1, "5678");
        script.expectMessage("Error", "Password delay active!");
        EXPECT_EQ(Controller(link).Dive_SetAdmin(2), 2);
    }
    setProfile(Profile::V1_15);
    PopupScript script;
    script.expect(PopupKind::Prompt, kTitle, "Password:", 1, "5678");
    script.expectMessage("Error", "Password wrong for requested level");
    EXPECT_EQ(Controller(link).Dive_SetAdmin(2), 1);
}

TEST_F(AccessTest, FailedPresentationGrantsNothing)
{
    SimFaults faults;
    faults.errorReplyCmd = 0x0409;
    faults.errorCode = 7;
    sim->setFaults(faults);
    {
        PopupScript script;
        script.expect(PopupKind::Prompt, kTitle, "User password:", 1, "1234");
        script.expectConfirm("Error", "Communication error - EXIT program?", false);
        script.expectMessage("Error", kWrong);
        EXPECT_EQ(Controller(link).Dive_SetAdmin(1), 3);
    }
    setProfile(Profile::V1_15);
    PopupScript script;
    script.expect(PopupKind::Prompt, kTitle, "Password:", 1, "1234");
    script.expectConfirm("Error", "Communication error - EXIT program?", false);
    script.expectMessage("Error", "Password wrong for requested level");
    EXPECT_EQ(Controller(link).Dive_SetAdmin(1), 1);
}

// The code goes out transformed with the site's constants, in 32-bit arithmetic;
// profile 1.15 leaves the level out.
class PasswordTransformTest : public AccessTest {
protected:
    void useConfig(const std::string &text)
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath("site.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.c_str());
        file.close();
        env.set("TRM440_CONFIG", file.fileName().toStdString());
    }

    // The directory is deleted with this object, so it has to live as long as the test that reads
    // the file.
    QTemporaryDir dir;
    ScopedEnv env;
};

TEST_F(PasswordTransformTest, CodeIsTransformedBeforeItIsSent)
{
    PopupScript noPopups;
    useConfig("[password]\nTransformMultiplier=0x10000001\nTransformAddend=0xFFFFFFFF\n");
    sim->setReplyOverride(0x0409, {2});
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        setProfile(profile);
        sim->clearRequests();
        int level = 2;
        EXPECT_EQ(Controller(link).Dive_SetPassword(1234, level), 0);
        EXPECT_EQ(level, 2);
        const Bytes frame = sim->requests().at(0);
        const Bytes request(frame.begin(), frame.end() - 2);
        // 1234 * 0x10000001 + 0xFFFFFFFF = 0x200004D1 (mod 2^32)
        const Bytes expected = profile == Profile::V1_22 ? Bytes{0x02, 16, 0, 0x09, 0x04, 5, 0, 0xD1, 0x04, 0x00, 0x20, 2}
                                                         : Bytes{0x02, 16, 0, 0x09, 0x04, 4, 0, 0xD1, 0x04, 0x00, 0x20};
        EXPECT_EQ(request, expected);
    }
}

TEST_F(PasswordTransformTest, MissingConstantSendsNothing)
{
    useConfig("[password]\nTransformMultiplier=0x10000001\n");
    {
        PopupScript script;
        script.expectMessage("Error", "Password transform missing in the site configuration!");
        int level = 1;
        EXPECT_EQ(Controller(link).Dive_SetPassword(1234, level), kPasswordNotConfigured);
        EXPECT_EQ(level, 1);
    }
    PopupScript script;
    script.expect(PopupKind::Prompt, kTitle, "User password:", 1, "1234");
    script.expectMessage("Error", "Password transform missing in the site configuration!");
    sim->clearRequests();
    EXPECT_EQ(Controller(link).Dive_SetAdmin(1), 3);
    EXPECT_EQ(commands(), std::vector<int>{0x0408});
}
}

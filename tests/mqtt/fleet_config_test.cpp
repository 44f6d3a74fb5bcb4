// The MQTT service's configuration file and its credentials file.
#include "mqtt/credentials.h"
#include "mqtt/fleet_config.h"
#include "support/refused_files.h"
#include "mqtt/readings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
std::optional<FleetConfig> parse(const std::string &text, std::string &error)
{
    // The text is parsed without a file on disk; the name given here appears at the front of the
    // error messages.
    return parseFleetConfig(text, "fleet.ini", error);
}
}

TEST(FleetConfig, BrokerAndControllersOfEveryKind)
{
    std::string error;
    // The text after the semicolon on the host line is a comment, so the host ends before the
    // blank in front of it.
    const auto config = parse("[broker]\nhost=broker.lab ; the lab's broker\nport=8883\nca_file=/etc/ca.crt\n"
                              "queue=5\n\n"
                              "[controller pump-1]\nhost=127.0.0.2\n\n"
                              "[controller line_3]\nserial=3\nprofile=1.15\ninterval=2.5\n\n"
                              "; a comment\n[controller usb.a]\nserial=/dev/ttyUSB0\n",
                              error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->broker.host, "broker.lab");
    EXPECT_EQ(config->broker.port, 8883u);
    EXPECT_EQ(config->broker.caFile, "/etc/ca.crt");
    EXPECT_EQ(config->broker.queue, 5);
    ASSERT_EQ(config->controllers.size(), 3u);
    // Controllers keep the order of their sections. This one gives just a host, so port 4000,
    // interval 1.0 and profile 1.22 are the defaults.
    const ControllerConfig &tcp = config->controllers[0];
    EXPECT_EQ(tcp.name, "pump-1");
    EXPECT_EQ(tcp.where(), "127.0.0.2:4000");
    EXPECT_EQ(tcp.interval, 1.0);
    EXPECT_EQ(tcp.profile, Profile::V1_22);
    const ControllerConfig &numbered = config->controllers[1];
    // A bare number becomes a COM name, so serial=3 gives COM3, while a device path is kept as
    // written.
    EXPECT_EQ(numbered.where(), "COM3");
    EXPECT_EQ(numbered.profile, Profile::V1_15);
    EXPECT_EQ(numbered.interval, 2.5);
    EXPECT_EQ(config->controllers[2].where(), "/dev/ttyUSB0");
}

TEST(FleetConfig, WrongFilesAreRefusedNamingTheLine)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"[broker]\nhost=x\n", "fleet.ini: no [controller NAME] section (nor [discover])"},
        {"[controller a/b]\nhost=x\n", "fleet.ini:1: a controller's name is letters, digits, '-', '_' or '.'"},
        {"[controller #]\nhost=x\n", "fleet.ini:1: a controller's name is letters, digits, '-', '_' or '.'"},
        {"[controller a]\nhost=x\n[controller a]\nhost=y\n", "fleet.ini:3: controller a is named twice"},
        {"[controller bridge]\nhost=x\n", "fleet.ini:1: the name bridge is the service's own (trm440/bridge/state)"},
        {"[controller a]\nhost=x\nserial=2\n", "fleet.ini:1: give either host or serial"},
        {"[controller a]\ninterval=1\n", "fleet.ini:1: give either host or serial"},
        {"[controller a]\nhost=x\ninterval=0\n", "fleet.ini:1: \"0\" is not a valid interval"},
        {"[controller a]\nhost=x\nprofile=2.0\n", "fleet.ini:1: \"2.0\" is not a valid profile"},
        {"[controller a]\nserial=COM3\n", "fleet.ini:1: \"COM3\" is not a valid serial"},
        {"[controller a]\nhost=x\ncolour=red\n", "fleet.ini:1: unknown key \"colour\""},
        {"[broker]\nport=70000\n[controller a]\nhost=x\n", "fleet.ini:1: \"70000\" is not a valid port"},
        {"[broker]\ndiscovery=Homeassistant\n[controller a]\nhost=x\n",
         "fleet.ini:1: \"Homeassistant\" is not a valid discovery"},
        {"[broker]\ncert_file=c.crt\n[controller a]\nhost=x\n", "fleet.ini: cert_file and key_file go together"},
        {"[brokers]\n", "fleet.ini:1: unknown section [brokers]"},
        {"host=x\n", "fleet.ini:1: expected key=value inside a section"},
    };
    for (const auto &c : cases) {
        // A fresh string for each case keeps a message from the case before from passing as this
        // one's.
        std::string error;
        EXPECT_FALSE(parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(FleetConfig, RelativeFilesAreFoundBesideTheConfiguration)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/fleet.ini";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[broker]\nca_file=ca.crt\ncredentials=/etc/trm440/mqtt\n[controller a]\nhost=x\n");
    // Closing writes out what is buffered; the loader opens the file by its path and would
    // otherwise find it empty.
    file.close();
    // A value inherited from the environment that runs the tests must not affect where the
    // credentials are looked for.
    unsetenv("CREDENTIALS_DIRECTORY");
    std::string error;
    const auto config = loadFleetConfig(path.toStdString(), error);
    ASSERT_TRUE(config) << error;
    // The relative name is joined to the directory of the configuration file, not to the working
    // directory; the absolute path below stays as it is.
    EXPECT_EQ(config->broker.caFile, (dir.path() + "/ca.crt").toStdString());
    EXPECT_EQ(config->broker.credentials, "/etc/trm440/mqtt");
}

// Only the owner may read the credentials; anything else is refused before the broker is involved.
TEST(FleetConfig, CredentialsOnlyFromAFileOfTheOwnerAlone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/credentials";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One line ends in CR LF and the other in LF, and neither ending may become part of the user
    // name or password.
    file.write("lab-user\r\ns3cret\n");
    file.close();
    const struct {
        // Each refused mode adds one permission to 0600: 0640 lets the group read, 0604 lets
        // others read, 0620 lets the group write.
        mode_t mode;
        bool accepted;
    } cases[] = {{0600, true}, {0400, true}, {0640, false}, {0604, false}, {0620, false}};
    for (const auto &c : cases) {
        // If the change failed, the mode of the round before would be tested, so the test stops
        // here.
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), c.mode), 0);
        std::string error;
        const auto credentials = readCredentials(path.toStdString(), error);
        EXPECT_EQ(bool(credentials), c.accepted) << std::oct << c.mode;
        if (credentials) {
            EXPECT_EQ(credentials->user, "lab-user");
            EXPECT_EQ(credentials->password, "s3cret");
        } else {
            EXPECT_EQ(error, path.toStdString() +
                                 ": other users may read or change it; allow only its owner (chmod 600)");
        }
    }
    std::string error;
    EXPECT_FALSE(readCredentials((dir.path() + "/missing").toStdString(), error));
    EXPECT_EQ(error, (dir.path() + "/missing").toStdString() + ": cannot be read (No such file or directory)");
    // The target still has mode 0620 from the last round, which is refused too. That the message
    // names the link shows that this is checked before the permissions.
    const QString link = dir.path() + "/link";
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_FALSE(readCredentials(link.toStdString(), error));
    EXPECT_EQ(error, link.toStdString() + ": is a symbolic link");
}

TEST(FleetConfig, StateAndInfoPayloads)
{
    StateSample sample;
    // The value is in milliseconds since 1970; its last three digits, 123, become the fraction of
    // the timestamp.
    sample.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797361200123));
    sample.pressure = 12.345f;
    sample.setpoint = 10.0f;
    sample.state = 2;
    // The text is compared as a whole, so the order of the keys counts too. The pressure 12.345
    // appears as 12.35 and the setpoint 10.0 as 10, without trailing zeros.
    EXPECT_EQ(stateJson(sample), R"({"mode":"automatic","pressure":12.35,"setpoint":10,"state":2,)"
                                 R"("timestamp":"2026-12-15T19:00:00.123Z"})");
    // Missing values stay in the payload as null instead of being left out. The mode is derived
    // from the state, so it becomes null with it.
    sample.setpoint.reset();
    sample.state.reset();
    EXPECT_EQ(stateJson(sample), R"({"mode":null,"pressure":12.35,"setpoint":null,"state":null,)"
                                 R"("timestamp":"2026-12-15T19:00:00.123Z"})");
    InfoSample info;
    info.time = sample.time;
    info.version = "TR441 SVV1.22 HVHW2.0 BVBL1.3";
    info.mac = "02:54:52:4A:00:1F";
    // 3723 s are 1 h, 2 min and 3 s, sent both as 01:02:03 and as the plain number.
    info.operatingTime = 3723;
    // Errors are written as eight hex digits of their bit pattern: 17 becomes 0x00000011, and the
    // second, negative as int32_t, keeps its leading FF.
    info.errors = {17, int32_t(0xFF8B0001)};
    EXPECT_EQ(infoJson(info), R"({"errors":["0x00000011","0xFF8B0001"],"hardware":"","mac":"02:54:52:4A:00:1F",)"
                              R"("notice":"","operating_time":"01:02:03","operating_time_s":3723,)"
                              R"("timestamp":"2026-12-15T19:00:00.123Z","version":"TR441 SVV1.22 HVHW2.0 BVBL1.3"})");
}

// What is no configuration or credentials file ends the start at once, naming the
// file and the reason; the credentials, a secret, are refused as a symbolic link too.
TEST(FleetConfig, WhatIsNoFileIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const RefusedFile &file : refusedFiles(dir.path(), kFleetConfigLongest)) {
        // The trace adds the kind of file to a failure message, since the loop runs the same
        // checks for each.
        SCOPED_TRACE(file.kind);
        std::string error;
        EXPECT_FALSE(loadFleetConfig(file.path.toStdString(), error));
        EXPECT_EQ(error, file.path.toStdString() + file.reason);
    }
    // The credentials get a directory of their own, apart from the files made for the
    // configuration above.
    QTemporaryDir secrets;
    const QString good = secrets.filePath("credentials");
    QFile credentials(good);
    ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
    credentials.write("user\npassword\n");
    credentials.close();
    // The permissions are set explicitly, because a newly created file may be readable by others,
    // depending on the umask. The file is then acceptable in itself, so the refusal of a link to
    // it comes from the link.
    ASSERT_TRUE(credentials.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    for (const RefusedFile &file : refusedFiles(secrets.path(), 4096, {}, good)) {
        SCOPED_TRACE(file.kind);
        std::string error;
        EXPECT_FALSE(readCredentials(file.path.toStdString(), error));
        EXPECT_EQ(error, file.path.toStdString() + file.reason);
    }
}

// Device paths the user gives, and the numbers they get.

#include "platform/registry.h"
#include "platform/rs232.h"
#include "platform/serial_ports.h"
#include "support/scoped_env.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
// Each test starts with an empty settings store of its own and a known set of port numbers, so
// neither the user's stored paths nor the machine's serial devices affect which number is given.
class SerialPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("registry"));
        // An empty variable counts as an assignment to nothing: it hides the default device and
        // keeps the number from being given away.
        for (int port = 1; port <= 255; ++port)
            env.mapPort(port, "");
        // The numbers from 97 on are free unless a test takes them.
        for (int port = 97; port <= 255; ++port)
            unsetenv(("TRM440_COM" + std::to_string(port)).c_str());
    }
    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    ScopedEnv env;
};
}

TEST_F(SerialPorts, TypedPathsGetNumbersFrom97AndKeepThem)
{
    const std::string first = path("first");
    const std::string second = path("second");
    EXPECT_EQ(AssignSerialDevice(first), 97);
    EXPECT_EQ(AssignSerialDevice(second), 98);
    // The known path gets its old number back; without that lookup it would take 99.
    EXPECT_EQ(AssignSerialDevice(first), 97);
    EXPECT_EQ(SerialDeviceForPort(97), first);
    EXPECT_EQ(StoredSerialDevice(98), second);
    std::string stored;
    EXPECT_EQ(RegReadString(REGKEY_HKCU, "Software\\QW\\TRM440\\SerialPorts", "COM97", stored, 4096), 0);
    EXPECT_EQ(stored, first);
    // An empty path gets no number, and 0 says so.
    EXPECT_EQ(AssignSerialDevice(""), 0);
}

TEST_F(SerialPorts, APathToADeviceThatHasANumberGetsThatNumber)
{
    const std::string device = path("device");
    // A directory serves as the device, because only a path that exists can be reached through the
    // link.
    std::filesystem::create_directory(device);
    std::filesystem::create_symlink(device, path("link"));
    env.mapPort(40, device);
    EXPECT_EQ(AssignSerialDevice(device), 40);
    // The link is a different string, so the match has to come from what the path resolves to.
    EXPECT_EQ(AssignSerialDevice(path("link")), 40);
    // The number came from the environment, so nothing was written to the settings.
    EXPECT_EQ(StoredSerialDevice(40), "");
}

TEST_F(SerialPorts, TheEnvironmentDecidesBeforeAStoredPath)
{
    env.mapPort(97, "/dev/pts/99");
    env.mapPort(98, "");
    // 97 and 98 both have a variable, and the empty one counts as well, so the first free number
    // is 99.
    EXPECT_EQ(AssignSerialDevice(path("typed")), 99);
    // Stored directly, because assigning a path would skip 97.
    ASSERT_EQ(RegWriteString(REGKEY_HKCU, "Software\\QW\\TRM440\\SerialPorts", "COM97", "/stored"), 0);
    EXPECT_EQ(SerialDeviceForPort(97), "/dev/pts/99");
    EXPECT_EQ(SerialDeviceForPort(99), path("typed"));
}

TEST_F(SerialPorts, NothingIsGivenWhenThePathCannotBeStored)
{
    // No directory can be created under /proc, so the write fails. The caller must then get 0, not
    // a number that would lead to no device.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, "/proc/no-settings-here");
    EXPECT_EQ(AssignSerialDevice(path("typed")), 0);
}

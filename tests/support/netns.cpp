/*
 * Builds test networks by running the "ip" tool and moves threads into them. The constructors run
 * their commands in order and stop at the first failure, whose text in error_ makes ok() false.
 * The destructor deletes each namespace whose name was set, so a half-built network is removed
 * too. Names carry the process id, by which a later run finds what a dead process left behind.
 * InNamespace then switches only the calling thread, and must be destroyed on that same thread to
 * bring it back.
 */
#include "support/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
constexpr char kPrefix[] = "trm-";

// In process 1234 the first two names may be "trm-1234-0-pc" and "trm-1234-1-dev". The sequence is
// shared by all networks of the process, so several can exist at once. removeStaleNamespaces()
// depends on the id coming right after the prefix.
std::string uniqueName(const char *role)
{
    static std::atomic<int> sequence{0};
    return kPrefix + std::to_string(getpid()) + "-" + std::to_string(sequence++) + "-" + role;
}

// Namespaces left behind by test processes that died before cleaning up.
void removeStaleNamespaces()
{
    // With the error code, a missing /run/netns gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/run/netns", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        // sizeof counts the terminating zero, so the offset is 4: for "trm-1234-0-pc" atoi starts
        // at "1234" and stops at the dash.
        const pid_t owner = pid_t(std::atoi(name.c_str() + sizeof kPrefix - 1));
        // Signal 0 delivers nothing and only asks whether the process exists, so namespaces of
        // tests running at the same time stay. A name without a number gives 0 and is skipped.
        if (owner > 0 && kill(owner, 0) != 0)
            std::system(("ip netns del " + name + " >/dev/null 2>&1").c_str());
    }
}
}

TestNetwork::TestNetwork(bool linked)
{
    if (!addPc() || !linked)
        return;
    device_ = uniqueName("dev");
    const std::string pcIp = std::string(kPcAddress) + "/24";
    const std::string deviceIp = std::string(kDeviceAddress) + "/24";
    // The chain ends at the first failure, so error_ names the command that caused it. The device
    // namespace must exist before the veth peer is put into it, and both ends must be set up
    // before waiting, as neither is operational without the other.
    run("ip netns add " + device_) && run("ip -n " + device_ + " link set lo up") &&
        run("ip -n " + pc_ + " link add trm0 type veth peer name trm1 netns " + device_) &&
        run("ip -n " + pc_ + " addr add " + pcIp + " dev trm0") &&
        run("ip -n " + device_ + " addr add " + deviceIp + " dev trm1") &&
        run("ip -n " + pc_ + " link set trm0 up") && run("ip -n " + device_ + " link set trm1 up") &&
        waitUntilUp(pc_, "trm0") && waitUntilUp(device_, "trm1");
}

bool TestNetwork::addPc()
{
    if (geteuid() != 0) {
        error_ = "network namespaces need root";
        return false;
    }
    removeStaleNamespaces();
    // The name is stored before the namespace is created, so the destructor cleans up even when a
    // command after it fails.
    pc_ = uniqueName("pc");
    return run("ip netns add " + pc_) && run("ip -n " + pc_ + " link set lo up");
}

TestNetwork::TestNetwork(Bridged bridged)
{
    if (!addPc())
        return;
    const std::string pcIp = std::string(kPcAddress) + "/24";
    if (!run("ip -n " + pc_ + " link add br0 type bridge") || !run("ip -n " + pc_ + " addr add " + pcIp + " dev br0") ||
        !run("ip -n " + pc_ + " link set br0 up"))
        return;
    for (int i = 0; i < bridged.devices; ++i) {
        const std::string device = uniqueName("dev");
        const std::string port = "port" + std::to_string(i);
        devices_.push_back(device);
        if (!run("ip netns add " + device) || !run("ip -n " + device + " link set lo up") ||
            !run("ip -n " + pc_ + " link add " + port + " type veth peer name eth0 netns " + device) ||
            !run("ip -n " + pc_ + " link set " + port + " master br0") ||
            !run("ip -n " + pc_ + " link set " + port + " up") ||
            !run("ip -n " + device + " addr add " + deviceAddress(i) + "/24 dev eth0") ||
            !run("ip -n " + device + " link set eth0 up") || !waitUntilUp(device, "eth0"))
            return;
    }
    // Comes last because the bridge becomes operational only through a port that is up.
    waitUntilUp(pc_, "br0");
}

// The kernel drops what is sent before a new link is operational, which it
// becomes a moment after "link set up" returns.
bool TestNetwork::waitUntilUp(const std::string &ns, const std::string &link)
{
    const std::string command = "ip -n " + ns + " link show " + link + " | grep -q 'state UP'";
    // Up to 500 tries with 10 ms between them: about 5 s, plus the time the commands take.
    for (int i = 0; i < 500; ++i) {
        if (std::system(command.c_str()) == 0)
            return true;
        usleep(10000);
    }
    error_ = "link " + link + " in " + ns + " did not come up";
    return false;
}

TestNetwork::~TestNetwork()
{
    std::vector<std::string> names = devices_;
    names.push_back(pc_);
    names.push_back(device_);
    // Names never set are empty and skipped. Deleting a namespace also removes the veth ends in
    // it, and with them their peers.
    for (const std::string &name : names)
        if (!name.empty())
            std::system(("ip netns del " + name + " >/dev/null 2>&1").c_str());
}

bool TestNetwork::run(const std::string &command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0)
        return true;
    error_ = "cannot build a test network: \"" + command + "\" failed";
    return false;
}

InNamespace::InNamespace(const std::string &name)
{
    // A network namespace belongs to a thread, not to the process, so the way back is taken from
    // thread-self.
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    // Without a handle on the home namespace the thread is not moved, as it could not return.
    entered_ = home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    // The thread itself keeps the namespace in use from here on; the descriptor is no longer
    // needed.
    if (target >= 0)
        close(target);
}

InNamespace::~InNamespace()
{
    if (entered_)
        setns(home_, CLONE_NEWNET);
    if (home_ >= 0)
        close(home_);
}

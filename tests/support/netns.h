#pragma once

#include <string>
#include <vector>

// Network namespaces of a test's own, so that UDP broadcasts and test hosts never
// reach a real network. Needs root and the "ip" tool; ok() is false otherwise.
//
// With linked set, the namespace "pc" holds kPcAddress and "device" holds
// kDeviceAddress on the two ends of a veth pair; without it, "pc" has only its
// loopback interface and "device" is not created. Bridged: "pc" holds kPcAddress
// on a bridge, and each of the devices namespaces, device(i), holds
// deviceAddress(i) on a port of it, as PCs and controllers on one switch.
class TestNetwork {
public:
    static constexpr const char *kPcAddress = "10.44.0.1";
    static constexpr const char *kDeviceAddress = "10.44.0.2";
    struct Bridged {
        int devices;
    };

    explicit TestNetwork(bool linked = true);
    explicit TestNetwork(Bridged bridged);
    // 10.44.0.2, 10.44.0.3, …
    static std::string deviceAddress(int i) { return "10.44.0." + std::to_string(2 + i); }
    const std::string &device(int i) const { return devices_.at(size_t(i)); }
    ~TestNetwork();
    TestNetwork(const TestNetwork &) = delete;
    TestNetwork &operator=(const TestNetwork &) = delete;

    bool ok() const { return error_.empty(); }
    // Why the network could not be built.
    const std::string &error() const { return error_; }
    // "ip netns" names.
    const std::string &pc() const { return pc_; }
    const std::string &device() const { return device_; }

private:
    bool run(const std::string &command);
    bool waitUntilUp(const std::string &ns, const std::string &link);
    bool addPc();

    std::string pc_;
    std::string device_;
    std::vector<std::string> devices_;
    std::string error_;
};

// While alive, the calling thread lives in the named namespace: sockets it creates
// (and threads it starts) belong there for good. The destructor returns the thread
// to the namespace it came from.
class InNamespace {
public:
    explicit InNamespace(const std::string &name);
    ~InNamespace();
    InNamespace(const InNamespace &) = delete;
    InNamespace &operator=(const InNamespace &) = delete;

    bool ok() const { return entered_; }

private:
    int home_ = -1;
    bool entered_ = false;
};

// trm440-mqtt: publishes every configured controller to an MQTT broker.
// Read-only: nothing that arrives over MQTT is sent to a controller (the only
// subscription is the bridge's, to its own Home Assistant announcements). A broker is a space shared by every client that may
// connect to it; control from there would need an authorization model of its own.

#include "mqtt/broker_loop.h"
#include "mqtt/broker_session.h"
#include "mqtt/controller_poller.h"
#include "mqtt/credentials.h"
#include "mqtt/fleet_config.h"
#include "mqtt/fleet_discovery.h"
#include "mqtt/gateway.h"
#include "mqtt/service_log.h"

#include "platform/popup.h"

#include <QCoreApplication>

#include <mosquitto.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace {
constexpr const char *kUsage =
    "Usage: trm440-mqtt [--config FILE]\n"
    "Publishes every controller listed in the configuration file to an MQTT broker:\n"
    "  trm440/<name>/state         JSON: timestamp, pressure, setpoint, mode, state (QoS 0)\n"
    "  trm440/<name>/info          JSON: versions, MAC, operating time, error list (retained)\n"
    "  trm440/<name>/availability  online or offline (retained; the service's last will\n"
    "                              sets offline)\n"
    "  trm440/<name>/messages      each line of text the controller sends on its own (QoS 0)\n"
    "  trm440/bridge/state         online or offline: the service itself (retained, its will)\n"
    "With [broker] discovery=homeassistant, Home Assistant's discovery messages too.\n"
    "With [discover], controllers the UDP search finds join as trm-<MAC>.\n"
    "Read-only: nothing received over MQTT is sent to a controller.\n"
    "A controller with gateway=ADDRESS:PORT is also offered on that TCP port in its own\n"
    "frame protocol, to the program and trmctl, one exchange at a time.\n"
    "  --config FILE  the configuration (default: trm440-mqtt.ini beside the site\n"
    "                 configuration trm440.ini)\n"
    "  --version      prints the version\n"
    "Runs until SIGTERM or SIGINT. Exit status: 0 ended by a signal, 2 usage error, a\n"
    "configuration or credentials file that cannot be used, or a gateway port that\n"
    "cannot be listened on.\n";

// Signals are taken by the main thread alone, with sigwait: the pollers and the
// sessions never see them.
sigset_t endSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

int usage(const char *problem)
{
    std::fprintf(stderr, "trm440-mqtt: %s\n%s", problem, kUsage);
    return 2;
}

// A configuration that cannot be used: one line naming the file or value at fault.
int refuse(const std::string &problem)
{
    std::fprintf(stderr, "trm440-mqtt: %s\n", problem.c_str());
    return 2;
}

// The files the broker section names, checked before the MQTT library sees them,
// so that a fault is told with the file's name.
bool checkBrokerFiles(const BrokerConfig &broker, std::string &error)
{
    return (broker.caFile.empty() || checkReadableFile(broker.caFile, "ca_file", error)) &&
           (broker.certFile.empty() || checkReadableFile(broker.certFile, "cert_file", error)) &&
           (broker.keyFile.empty() || checkKeyFile(broker.keyFile, error));
}

// Nothing the device layer raises waits for an answer; notes go to the log.
PopupAnswer logPopup(const PopupRequest &request, ServiceLog &log)
{
    log.line(request.title + ": " + request.text);
    return {};
}

// Every gateway listens before anything else starts: a port that cannot be had
// ends the service before it connects anywhere.
bool startGateways(const FleetConfig &config, ServiceLog &log, std::map<std::string, std::unique_ptr<Gateway>> &gateways,
                   std::string &error)
{
    for (const ControllerConfig &controller : config.controllers) {
        if (!controller.gateway())
            continue;
        auto gateway = std::make_unique<Gateway>(controller.name, controller.gatewayAddress, controller.gatewayPort,
                                                 controller.serviceTimeout, log);
        if (!gateway->start(error))
            return false;
        gateways[controller.name] = std::move(gateway);
    }
    return true;
}

// Each controller holds a few descriptors (its link, its broker session's socket
// and the library's wake-up pair): a fleet needs more than the usual soft limit.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int serve(const FleetConfig &config, const std::optional<Credentials> &credentials, ServiceLog &log)
{
    std::map<std::string, std::unique_ptr<Gateway>> gateways;
    std::string error;
    if (!startGateways(config, log, gateways, error))
        return refuse(error);
    // Declared before the loop: the loop ends before the sessions it drives go.
    std::vector<std::unique_ptr<BrokerSession>> sessions;
    std::unique_ptr<FleetDiscovery> discovery;
    BrokerLoop loop;
    if (!loop.start(error))
        return refuse(error);
    sessions.push_back(std::make_unique<BrokerSession>(config.broker, credentials, kBridgeName,
                                                       std::string(), log, loop, BrokerSession::Role::Bridge));
    BrokerSession &bridge = *sessions.back();
    for (const ControllerConfig &controller : config.controllers)
        bridge.serve(controller.name);
    if (!bridge.start(error))
        return refuse(error);
    std::vector<std::unique_ptr<ControllerPoller>> pollers;
    for (const ControllerConfig &controller : config.controllers) {
        sessions.push_back(std::make_unique<BrokerSession>(config.broker, credentials, controller.name,
                                                           controller.where(), log, loop));
        if (!sessions.back()->start(error))
            return refuse(error);
        const auto gateway = gateways.find(controller.name);
        pollers.push_back(std::make_unique<ControllerPoller>(controller, *sessions.back(), log,
                                                             gateway == gateways.end() ? nullptr : gateway->second.get()));
    }
    for (const auto &poller : pollers)
        poller->start();
    log.line("serving " + std::to_string(pollers.size()) + " controllers");
    if (config.discover.enabled) {
        discovery = std::make_unique<FleetDiscovery>(config, credentials, log, loop, bridge, [&pollers](const std::string &mac) {
            return std::any_of(pollers.begin(), pollers.end(),
                               [&](const std::unique_ptr<ControllerPoller> &poller) { return poller->mac() == mac; });
        });
        discovery->start();
    }

    const sigset_t ending = endSignals();
    int received = 0;
    sigwait(&ending, &received);
    log.line(std::string("ending on ") + (received == SIGTERM ? "SIGTERM" : "SIGINT"));
    // All at once: each poller's exchange under way is cancelled, so a silent
    // controller holds up neither the others nor the end.
    if (discovery)
        discovery->stop();
    for (const auto &poller : pollers)
        poller->requestStop();
    for (const auto &poller : pollers)
        poller->join();
    for (const auto &[name, gateway] : gateways)
        gateway->stop();
    loop.finish();
    return 0;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The application object takes the environment's locale; numbers here are C's.
    std::setlocale(LC_NUMERIC, "C");

    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("trm440-mqtt %s\n", TRM_VERSION);
            return 0;
        }
        if (argument == "--config" && i + 1 < argc)
            configPath = argv[++i];
        else
            return usage(("unknown argument \"" + argument + "\"").c_str());
    }
    if (configPath.empty())
        configPath = defaultFleetConfigPath();
    if (configPath.empty())
        return refuse("no configuration: give --config FILE");

    ServiceLog log;
    std::string error;
    const std::optional<FleetConfig> config = loadFleetConfig(configPath, error);
    if (!config)
        return refuse(error);
    std::optional<Credentials> credentials;
    if (!config->broker.credentials.empty()) {
        credentials = readCredentials(config->broker.credentials, error);
        if (!credentials)
            return refuse(error);
    }
    if (!checkBrokerFiles(config->broker, error))
        return refuse(error);

    // Blocked before any thread starts, so that every thread inherits it; not
    // earlier, so that a signal ends the service while it still reads its files.
    const sigset_t ending = endSignals();
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    SetPopupHandler([&log](const PopupRequest &request) { return logPopup(request, log); });
    raiseDescriptorLimit();
    mosquitto_lib_init();
    const int status = serve(*config, credentials, log);
    mosquitto_lib_cleanup();
    return status;
}

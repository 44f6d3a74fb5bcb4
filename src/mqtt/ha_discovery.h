#pragma once

#include <string>
#include <vector>

// Home Assistant's MQTT discovery: one retained config message per entity under
// homeassistant/<component>/<node id>/<object id>/config. Home Assistant, and other
// tools that read the same convention, then show each controller without setup.

struct DiscoveryMessage {
    std::string topic;
    std::string payload;  // JSON; empty clears the entity
};

// The service's own topic: "online" while it runs, "offline" (its last will) when not.
constexpr char kBridgeStateTopic[] = "trm440/bridge/state";

// The config messages of one controller: pressure, setpoint, mode and state, read
// from its state topic, available while both the service and the controller are.
// topicPrefix is "trm440/<name>/"; bridgeId names the service that announced them
// (homeAssistantBridgeId); softwareVersion is empty while not yet read.
std::vector<DiscoveryMessage> homeAssistantDiscovery(const std::string &controller, const std::string &topicPrefix,
                                                     const std::string &bridgeId,
                                                     const std::string &softwareVersion);
// The same topics with empty payloads: the controller leaves Home Assistant.
std::vector<DiscoveryMessage> homeAssistantRemoval(const std::string &controller);
// What ties a service's announcements together, from its client id.
std::string homeAssistantBridgeId(const std::string &clientId);
// The config topics every service's announcements are found under.
constexpr char kHomeAssistantConfigs[] = "homeassistant/sensor/+/+/config";
// The node id of a config topic this bridge announced (by its payload); empty
// for another's, or for anything else.
std::string homeAssistantNodeOf(const std::string &topic, const std::string &payload, const std::string &bridgeId);
// The node id of a controller's entities.
std::string homeAssistantNode(const std::string &controller);

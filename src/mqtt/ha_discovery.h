#pragma once

#include <string>
#include <vector>

// Home Assistant's MQTT discovery: one retained config message per entity under
// homeassistant/<component>/<node id>/<object id>/config. Home Assistant, and other
// tools that read the same convention, then show each controller without setup.

struct DiscoveryMessage {
    std::string topic;
    std::string payload;  // JSON
};

// The config messages of one controller: pressure, setpoint, mode and state, read
// from its state topic, with its availability topic. topicPrefix is
// "trm440/<name>/".
std::vector<DiscoveryMessage> homeAssistantDiscovery(const std::string &controller, const std::string &topicPrefix);

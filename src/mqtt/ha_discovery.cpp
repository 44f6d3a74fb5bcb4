/*
 * Builds the retained-style config messages that make Home Assistant show a controller as one
 * device with four sensors. Each row of kEntities becomes one message, whose topic and unique id
 * come from the controller's name and the row's key. The messages carry no readings: they point at
 * the state and availability topics under topicPrefix, so the keys must match the fields of the
 * state JSON.
 */
#include "mqtt/ha_discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr char kDiscoveryPrefix[] = "homeassistant";

struct Entity {
    const char *key;       // object id and the field of the state JSON
    const char *name;
    const char *unit;      // empty: none
    const char *deviceClass;
    bool measurement;      // numbers Home Assistant may keep statistics of
};

// A new row adds a sensor without other changes here, provided the state JSON has a field of that
// key.
constexpr Entity kEntities[] = {
    {"pressure", "Pressure", "mbar", "pressure", true},
    {"setpoint", "Setpoint", "mbar", "pressure", true},
    {"mode", "Mode", "", "", false},
    {"state", "State", "", "", false},
};

// Node and object ids take letters, digits, '_' and '-'; a controller's name may hold '.'.
std::string idText(const std::string &name)
{
    // Only the dot is replaced: "lab.1" becomes "lab_1". Other characters pass through as they
    // are.
    std::string id = name;
    for (char &c : id)
        if (c == '.')
            c = '_';
    return id;
}

QJsonObject device(const std::string &controller, const std::string &node)
{
    QJsonObject object;
    // Every entity of a controller repeats the same identifier, by which Home Assistant groups
    // them under one device.
    object["identifiers"] = QJsonArray{QString::fromStdString(node)};
    object["name"] = QString::fromStdString("TRM440 " + controller);
    object["manufacturer"] = "QW";
    object["model"] = "TR441/TRM440 vacuum controller";
    return object;
}
}

std::vector<DiscoveryMessage> homeAssistantDiscovery(const std::string &controller, const std::string &topicPrefix)
{
    const std::string node = "trm440_" + idText(controller);
    std::vector<DiscoveryMessage> messages;
    for (const Entity &entity : kEntities) {
        QJsonObject config;
        config["name"] = entity.name;
        config["unique_id"] = QString::fromStdString(node + "_" + entity.key);
        config["state_topic"] = QString::fromStdString(topicPrefix + "state");
        // For pressure this gives "{{ value_json.pressure }}", which Home Assistant evaluates on
        // each state message.
        config["value_template"] = QString::fromStdString(std::string("{{ value_json.") + entity.key + " }}");
        config["availability_topic"] = QString::fromStdString(topicPrefix + "availability");
        config["payload_available"] = "online";
        config["payload_not_available"] = "offline";
        // Empty texts are left out rather than sent as empty values, so mode and state have
        // neither unit nor device class.
        if (*entity.unit)
            config["unit_of_measurement"] = entity.unit;
        if (*entity.deviceClass)
            config["device_class"] = entity.deviceClass;
        if (entity.measurement)
            config["state_class"] = "measurement";
        config["device"] = device(controller, node);
        // With the controller "lab.1", the pressure topic is
        // homeassistant/sensor/trm440_lab_1/pressure/config.
        messages.push_back({std::string(kDiscoveryPrefix) + "/sensor/" + node + "/" + entity.key + "/config",
                            QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()});
    }
    return messages;
}

/*
 * Builds Home Assistant discovery messages from a fixed table of entities and later recognises the
 * service's own among those that come back. Announcement and removal walk the same table and form
 * their topics through the same helper, so a removal reaches the topics an announcement used. The
 * node id made from the controller's name ties topic, unique id and device together. The bridge id
 * written into each device block is what homeAssistantNodeOf later compares to tell this service's
 * messages from another's. Nothing is kept between calls.
 */
#include "mqtt/ha_discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Ends in a slash: the node id is appended directly when a topic is built and starts right after
// it when one is taken apart.
constexpr char kDiscoveryPrefix[] = "homeassistant/sensor/";

struct Entity {
    const char *key;       // object id and the field of the state JSON
    const char *name;
    const char *unit;      // empty: none
    const char *deviceClass;
    bool measurement;      // numbers Home Assistant may keep statistics of
};

// Keys must equal the field names stateJson writes. Removal covers only the rows present here, so
// a renamed key leaves the config topic announced under the old one uncleared.
constexpr Entity kEntities[] = {
    {"pressure", "Pressure", "mbar", "pressure", true},
    {"setpoint", "Setpoint", "mbar", "pressure", true},
    {"mode", "Mode", "", "", false},
    {"state", "State", "", "", false},
};

// Node and object ids take letters, digits, '_' and '-'; a name may hold '.'.
std::string idText(const std::string &name)
{
    // Only dots change: "pump.1" becomes "pump_1".
    std::string id = name;
    for (char &c : id)
        if (c == '.')
            c = '_';
    return id;
}

// Repeated in full in each entity's config; Home Assistant joins entities with equal identifiers
// into one device.
QJsonObject device(const std::string &controller, const std::string &node, const std::string &bridgeId,
                   const std::string &softwareVersion)
{
    QJsonObject object;
    object["identifiers"] = QJsonArray{QString::fromStdString(node)};
    object["name"] = QString::fromStdString("TRM440 " + controller);
    object["manufacturer"] = "QW";
    object["model"] = "TR441/TRM440 vacuum controller";
    object["via_device"] = QString::fromStdString(bridgeId);
    // Left out rather than sent empty while the version has not been read.
    if (!softwareVersion.empty())
        object["sw_version"] = QString::fromStdString(softwareVersion);
    return object;
}

QJsonObject availability(const std::string &topic)
{
    return {{"topic", QString::fromStdString(topic)}, {"payload_available", "online"},
            {"payload_not_available", "offline"}};
}

std::string configTopic(const std::string &node, const Entity &entity)
{
    // For node "trm440_a" and key "mode" this gives homeassistant/sensor/trm440_a/mode/config.
    return std::string(kDiscoveryPrefix) + node + "/" + entity.key + "/config";
}
}

std::string homeAssistantNode(const std::string &controller) { return "trm440_" + idText(controller); }

std::string homeAssistantBridgeId(const std::string &clientId) { return "trm440_bridge_" + idText(clientId); }

std::vector<DiscoveryMessage> homeAssistantDiscovery(const std::string &controller, const std::string &topicPrefix,
                                                     const std::string &bridgeId,
                                                     const std::string &softwareVersion)
{
    const std::string node = homeAssistantNode(controller);
    std::vector<DiscoveryMessage> messages;
    for (const Entity &entity : kEntities) {
        QJsonObject config;
        config["name"] = entity.name;
        config["unique_id"] = QString::fromStdString(node + "_" + entity.key);
        config["state_topic"] = QString::fromStdString(topicPrefix + "state");
        config["value_template"] = QString::fromStdString(std::string("{{ value_json.") + entity.key + " }}");
        config["availability"] = QJsonArray{availability(kBridgeStateTopic), availability(topicPrefix + "availability")};
        // With "all", one topic saying offline is enough to make the entity unavailable, so a
        // controller still marked online does not look alive once the service itself is down.
        config["availability_mode"] = "all";
        // An empty string in the table starts with its terminator, so the field is omitted instead
        // of being sent blank.
        if (*entity.unit)
            config["unit_of_measurement"] = entity.unit;
        if (*entity.deviceClass)
            config["device_class"] = entity.deviceClass;
        if (entity.measurement)
            config["state_class"] = "measurement";
        config["device"] = device(controller, node, bridgeId, softwareVersion);
        messages.push_back({configTopic(node, entity), QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()});
    }
    return messages;
}

std::vector<DiscoveryMessage> homeAssistantRemoval(const std::string &controller)
{
    std::vector<DiscoveryMessage> messages;
    for (const Entity &entity : kEntities)
        messages.push_back({configTopic(homeAssistantNode(controller), entity), {}});
    return messages;
}

std::string homeAssistantNodeOf(const std::string &topic, const std::string &payload, const std::string &bridgeId)
{
    const std::string prefix = kDiscoveryPrefix;
    // A removal has an empty payload and so names no bridge; it is never taken for an
    // announcement.
    if (payload.empty() || topic.rfind(prefix, 0) != 0)
        return {};
    // Text that is not JSON, or lacks these fields, ends as an empty string here. That cannot
    // equal an id from homeAssistantBridgeId, which has a fixed beginning.
    const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
    if (config["device"].toObject()["via_device"].toString().toStdString() != bridgeId)
        return {};
    const size_t slash = topic.find('/', prefix.size());
    return slash == std::string::npos ? std::string() : topic.substr(prefix.size(), slash - prefix.size());
}

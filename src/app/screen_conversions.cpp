#include "app/screen_conversions.h"

#include "device/record_fields.h"

namespace {
// A field has a screen unit of its own when a profile gives it a factor: minutes
// on screen, seconds in the record. Profile 1.15's sleepTime is listed as well,
// edited in the whole minutes it holds.
bool hasScreenUnit(const RecordField &field)
{
    return field.kind == ControlKind::Number && (field.factor122 != 1 || field.factor115 != 1);
}

std::vector<ScreenConversion> listed(std::span<const RecordField> fields)
{
    std::vector<ScreenConversion> list;
    for (const RecordField &field : fields)
        if (hasScreenUnit(field))
            list.push_back({field.name, field.offset, field.size,
                            screenFactor(field) == 1 ? "whole minutes, stored as they are"
                                                     : "whole minutes: the seconds beyond the last minute dropped"});
    return list;
}

template <class Record>
Record throughScreen(Record record, std::span<const RecordField> fields)
{
    for (const RecordField &field : fields)
        if (hasScreenUnit(field))
            throughScreen(&record, field);
    return record;
}
}

std::vector<SettingsConversion> settingsScreenConversions() { return listed(settingsFields()); }
std::vector<FactoryConversion> factoryScreenConversions() { return listed(factoryFields()); }

SettingsRecord settingsThroughScreen(SettingsRecord record) { return throughScreen(record, settingsFields()); }
FactoryRecord factoryThroughScreen(FactoryRecord record) { return throughScreen(record, factoryFields()); }

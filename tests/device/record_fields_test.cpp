#include "device/record_fields.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
struct ProfileGuard {
    explicit ProfileGuard(Profile profile) { setProfile(profile); }
    ~ProfileGuard() { setProfile(Profile::V1_22); }
};

// How many fields of the table each byte of a record of size bytes belongs to.
std::vector<int> coverage(std::span<const RecordField> fields, size_t size)
{
    std::vector<int> owners(size, 0);
    for (const RecordField &field : fields)
        for (size_t i = field.offset; i < field.offset + field.size && i < size; ++i)
            ++owners[i];
    return owners;
}

double typeTop(FieldType type)
{
    return type == FieldType::U8 ? 255 : type == FieldType::U16 ? 65535 : 4294967295.0;
}
}

// Each byte of both records is described once.
TEST(RecordFields, EveryByteBelongsToExactlyOneField)
{
    const std::vector<int> settings = coverage(settingsFields(), sizeof(SettingsRecord));
    for (size_t i = 0; i < settings.size(); ++i)
        EXPECT_EQ(settings[i], 1) << "settings byte " << i;
    const std::vector<int> factory = coverage(factoryFields(), sizeof(FactoryRecord));
    for (size_t i = 0; i < factory.size(); ++i)
        EXPECT_EQ(factory[i], 1) << "factory byte " << i;
}

// What a control can hold, times the factor, fits the field's type in both profiles,
// so that a value from a control is always stored as it is.
TEST(RecordFields, ControlRangesFitTheirTypes)
{
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        const ProfileGuard guard(profile);
        for (auto fields : {settingsFields(), factoryFields()}) {
            for (const RecordField &field : fields) {
                if (field.kind != ControlKind::Number || field.type == FieldType::F32)
                    continue;
                EXPECT_GE(field.minimum * screenFactor(field), 0) << field.name;
                EXPECT_LE(field.maximum * screenFactor(field), typeTop(field.type)) << field.name;
            }
        }
    }
}

// Minutes fields round to whole minutes where the control holds the minutes and keep
// any other value; profile 1.15 keeps sleepTime's minutes as they are.
TEST(RecordFields, OnlyMinutesInsideTheRangeConvert)
{
    struct Case {
        Profile profile;
        const char *field;
        uint16_t value, back;
    };
    const Case cases[] = {
        {Profile::V1_22, "waterTime", 150, 120},   {Profile::V1_22, "waterTime", 18059, 18000},
        {Profile::V1_22, "waterTime", 18060, 18060}, {Profile::V1_22, "waterTime", 65535, 65535},
        {Profile::V1_22, "sleepTime", 90, 60},     {Profile::V1_22, "sleepTime", 3660, 3660},
        {Profile::V1_15, "sleepTime", 61, 61},     {Profile::V1_15, "sleepTime", 59, 59},
        {Profile::V1_15, "waterTime", 150, 120},
    };
    for (const Case &c : cases) {
        const ProfileGuard guard(c.profile);
        SettingsRecord record{};
        const RecordField &field = *settingsField(c.field);
        setFieldValue(&record, field, c.value);
        throughScreen(&record, field);
        EXPECT_EQ(fieldValue(&record, field), c.back) << c.field << " = " << c.value;
    }
}

// Floats come back bit for bit whatever they hold; no value outside a range converts.
TEST(RecordFields, NumbersOutsideTheirRangesAreKept)
{
    SettingsRecord record{};
    const RecordField &setpoint = *settingsField("manuSetpoint");
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (double value : {std::numeric_limits<double>::quiet_NaN(), kInfinity, -kInfinity, -0.0, 1600.5, -1.0}) {
        setFieldValue(&record, setpoint, value);
        EXPECT_FALSE(controlHolds(setpoint, screenValue(&record, setpoint))) << value;
    }
    const RecordField &hold = *settingsField("manuHoldTime");
    setFieldValue(&record, hold, 4294967295.0);
    EXPECT_FALSE(controlHolds(hold, screenValue(&record, hold)));
    EXPECT_EQ(record.manuHoldTime, 4294967295u);
}

// Each entry of the interval ring stores its own value and selects itself again, in
// both profiles; 1.15 has no "1 min" entry, so its ring value 1 stores one hour.
TEST(RecordFields, IntervalEntriesStoreAndSelectThemselves)
{
    const RecordField &interval = *factoryField("interval");
    for (Profile profile : {Profile::V1_22, Profile::V1_15}) {
        const ProfileGuard guard(profile);
        for (const RingEntry &entry : ringEntries(interval)) {
            EXPECT_EQ(storedFromRing(interval, entry.ringValue), entry.stored) << entry.text;
            EXPECT_EQ(ringFromStored(interval, entry.stored), entry.ringValue) << entry.text;
        }
    }
    const ProfileGuard guard(Profile::V1_15);
    EXPECT_EQ(ringEntries(interval).size(), 4u);
    EXPECT_EQ(storedFromRing(interval, 1), 3600u);
}

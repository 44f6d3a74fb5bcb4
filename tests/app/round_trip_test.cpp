// What the controller holds survives the screen: random records read through the
// real widgets and sent back untouched come back byte for byte, except the fields
// the screen converts (app/screen_conversions.h, the one list of them); settings
// files load and save unchanged; curve files save, load and save unchanged.
//
// TRM_ROUND_TRIP_SEED=<n> repeats a run; the seed and the records tried are printed.

#include "app/current_link.h"
#include "app/curve_file.h"
#include "app/live_view.h"
#include "app/screen_conversions.h"
#include "device/commands.h"
#include "online_program.h"
#include "settings_fixture.h"

#include <QDir>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>

namespace {
// Counts per test and profile: each RoundTrip test runs once for either profile, so 80 settings
// records go through it in all. The curve test knows no profile.
constexpr int kRecordsPerProfile = 40;
constexpr int kCurvesTried = 300;

uint32_t runSeed()
{
    // A given text that isn't a number makes strtoul return 0, which is a usable seed as well.
    // Without the variable, the low 32 bits of the clock serve as the seed.
    if (const char *given = std::getenv("TRM_ROUND_TRIP_SEED"))
        return uint32_t(std::strtoul(given, nullptr, 10));
    return uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

// One engine feeds every draw, so a seed repeats a run only while the draws keep their number and
// order. A field added to a generator below shifts all values drawn after it. The standard leaves
// the distributions' algorithms open, so another standard library may give other records for the
// same seed.
class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    // Both ends can be drawn, and low must not be above high. The 64-bit type lets callers ask for
    // the full range of int32_t or uint32_t without overflow.
    int64_t between(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(engine_); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    // A pressure: hundredths of a mbar as typed, or any float of the range as measured.
    float hundredths(int low, int high)
    {
        // Half the values are arbitrary floats, which text with two decimals generally can't hold.
        // The other half are whole hundredths: a draw of 12345 gives 123.45.
        if (chance(50))
            return std::uniform_real_distribution<float>(float(low), float(high))(engine_);
        return float(between(int64_t(low) * 100, int64_t(high) * 100)) / 100.0f;
    }
    // A ring byte: mostly one of the list, sometimes anything.
    uint8_t ring(int listed) { return uint8_t(chance(70) ? between(0, listed - 1) : between(0, 255)); }
    void fill(void *data, size_t size)
    {
        auto *bytes = static_cast<uint8_t *>(data);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(between(0, 255));
    }
    // A duration: mostly short, sometimes up to the largest a time text holds.
    uint32_t seconds() { return uint32_t(chance(80) ? between(0, 400000) : between(0, INT32_MAX)); }

private:
    std::mt19937 engine_;
};

// Valid settings: every shown value inside its control's range, but rings with
// values outside their lists, calibration values outside their fields' ranges, and
// random reserved bytes and unused program steps.
SettingsRecord randomSettings(Random &random)
{
    // The fill has to come first. The assignments after it put shown values in range, and what
    // they don't touch keeps its random bytes, which is how the reserved bytes get tested.
    SettingsRecord r;
    random.fill(&r, sizeof r);
    r.manuHoldTime = uint32_t(random.between(0, 14400));
    r.manuSetpoint = random.hundredths(0, 1600);
    r.manuVentAtEnd = random.ring(2);
    r.autoRampTime = random.seconds();
    r.autoRampPressure = random.hundredths(-1000, 0);
    r.autoDetectGradient = random.hundredths(-200, 0);
    r.autoCycles = uint8_t(random.between(1, 4));
    r.autoMaxSpeed = uint8_t(random.between(0, 100));
    r.autoVentAtEnd = random.ring(2);
    r.progStepCount = uint8_t(random.between(0, kProgStepMax));
    // Runs only up to the count just drawn, so the steps behind it stay random; with a count of 0
    // that is all of them. Braces evaluate from left to right, which keeps the order of the two
    // draws fixed for a given seed.
    for (int i = 0; i < r.progStepCount; ++i)
        r.progSteps[i] = {random.seconds(), random.hundredths(-2000, 2000)};
    r.progCycles = uint8_t(random.between(1, 100));
    r.progVentAtEnd = random.ring(2);
    r.multiSetpoint = random.hundredths(0, 1600);
    r.multiPressureRise = random.hundredths(0, 200);
    r.multiOvertravelTime = uint16_t(random.between(0, 600));
    r.cleaningTime = uint16_t(random.between(1, 600));
    r.calPressureHigh = random.hundredths(-2000, 3000);
    r.calPressureLow = random.hundredths(-600, 1500);
    r.hysteresis = random.hundredths(0, 1100);
    // The range depends on the profile in force, so the profile must be set before this function
    // is called; both tests do so. The upper end is 60 for one profile and 60 * 60 + 59 = 3659 for
    // the other.
    r.sleepTime = uint16_t(isProfile115() ? random.between(0, 60) : random.between(0, 60 * 60 + 59));
    r.waterTime = uint16_t(random.between(0, 300 * 60 + 59));
    r.coolingMode = random.ring(3);
    r.allowVent = random.ring(2);
    r.autoStart = random.ring(2);
    return r;
}

FactoryRecord randomFactory(Random &random)
{
    FactoryRecord r;
    random.fill(&r, sizeof r);
    static constexpr uint32_t kListed[] = {60, 3600000, 10800000, 18000000, 36000000};
    // Half the intervals come from the list, the rest from the full 32 bits, so values with no
    // entry in the list are tried too.
    r.interval = random.chance(50) ? kListed[random.between(0, 4)] : uint32_t(random.between(0, UINT32_MAX));
    r.factCalPressureHigh = random.hundredths(-500, 3000);
    r.factCalPressureLow = random.hundredths(-500, 1500);
    r.calAllowed = uint8_t(random.between(0, 1));
    r.showLogo = uint8_t(random.between(0, 1));
    r.ctrlType = random.ring(3);
    r.numMot = uint8_t(random.chance(70) ? random.between(1, 4) : random.between(0, 255));
    // Any bytes but zero, ended by a zero, random bytes after it.
    const auto length = size_t(random.between(0, kDeviceNameMaxLength));
    for (size_t i = 0; i < length; ++i)
        r.deviceName[i] = char(random.between(1, 255));
    // The length may equal kDeviceNameMaxLength, so the array needs one element more than that for
    // the zero. With length 3, bytes 0 to 2 are not zero, byte 3 is, and the rest keep the random
    // fill.
    r.deviceName[length] = '\0';
    return r;
}

template <class Record>
std::string hexOf(const Record &record)
{
    std::ostringstream out;
    // Each byte gives two digits, the high four bits first: 0x3F becomes "3F".
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        out << "0123456789ABCDEF"[bytes[i] >> 4] << "0123456789ABCDEF"[bytes[i] & 15];
    return out.str();
}

// The sent bytes against the read ones: equal outside the listed fields, and the
// listed fields as their conversion gives them.
template <class Record, class Conversions>
void expectRoundTrip(const Record &read, const Record &expected, const std::vector<uint8_t> &sent,
                     const Conversions &conversions)
{
    // A wrong size would make the indexing below run past the end. ASSERT leaves only this helper,
    // and the calling loop then stops at its HasFailure check.
    ASSERT_EQ(sent.size(), sizeof(Record));
    const auto *readBytes = reinterpret_cast<const uint8_t *>(&read);
    const auto *expectedBytes = reinterpret_cast<const uint8_t *>(&expected);
    for (size_t i = 0; i < sizeof(Record); ++i) {
        // A field covers the bytes from its offset up to, but not including, offset + size: offset
        // 8 and size 4 cover bytes 8 to 11.
        bool converted = false;
        for (const auto &conversion : conversions)
            converted = converted || (i >= conversion.offset && i < conversion.offset + conversion.size);
        // This checks the expected record, not the sent one: a conversion that changes bytes
        // outside the listed fields is caught here. With the comparison after it, such bytes must
        // be equal in the read, expected and sent records.
        if (!converted)
            EXPECT_EQ(expectedBytes[i], readBytes[i]) << "byte " << i << " is in no listed field";
        EXPECT_EQ(sent[i], expectedBytes[i]) << "byte " << i << " of record " << hexOf(read);
    }
}

// Answers the admin password and nothing else.
// The password, and Yes to sending values the editor cannot take: what goes back is
// the subject here, the question is tested on its own.
PopupHandler passwordOnly()
{
    return SetPopupHandler([](const PopupRequest &request) {
        if (request.kind == PopupKind::Prompt)
            return PopupAnswer{1, kAdminPassword};
        if (request.kind == PopupKind::Confirm && request.text.rfind(kOutOfRangeQuestion, 0) == 0)
            return PopupAnswer{1, {}};
        ADD_FAILURE() << "unexpected pop-up: " << request.title << ": " << request.text;
        return PopupAnswer{};
    });
}

class RoundTrip : public ::testing::TestWithParam<Profile> {
protected:
    void SetUp() override
    {
        // Each test draws its own seed unless the variable fixes one for all. It is printed before
        // the test body starts, so it is known even if the run crashes, and RecordProperty puts it
        // into the test report.
        seed = runSeed();
        std::cout << "round-trip seed " << seed << " (TRM_ROUND_TRIP_SEED repeats it)\n";
        RecordProperty("seed", std::to_string(seed));
    }
    uint32_t seed = 0;
};

TEST_P(RoundTrip, ReadAndSendThroughTheScreenKeepsTheControllersRecords)
{
    AppHarness app;
    app.useProfile(GetParam());
    Simulator &sim = startOnSerial(app);
    Random random(seed);
    const PopupHandler script = passwordOnly();
    int tried = 0;
    // Stops after the first failing record, so the output shows one bad record and not forty. That
    // record is included in tried.
    for (; tried < kRecordsPerProfile && !HasFailure(); ++tried) {
        const SettingsRecord settings = randomSettings(random);
        // The simulator will answer the next read with this record. Choosing the menu opens the
        // screen, the first button brings the record into the widgets and the second sends it
        // back; the payload of that write is what gets compared.
        sim.setReplyOverride(kCmdReadSettings, recordBytes(settings));
        app.chooseMenu(MENUBAR_EINST);
        app.commit(panels.panel, PANEL_Lesen);
        app.commit(panels.panel, PANEL_Senden);
        expectRoundTrip(settings, settingsThroughScreen(settings), lastPayloadOf(sim, kCmdWriteSettings),
                        settingsScreenConversions());

        const FactoryRecord factory = randomFactory(random);
        const auto *bytes = reinterpret_cast<const uint8_t *>(&factory);
        sim.setReplyOverride(kCmdReadFactory, std::vector<uint8_t>(bytes, bytes + sizeof factory));
        app.chooseMenu(MENUBAR_FACTORY);
        app.commit(panels.factory, FACTORY_Lesen);
        app.commit(panels.factory, FACTORY_Senden);
        expectRoundTrip(factory, factoryThroughScreen(factory), lastPayloadOf(sim, kCmdWriteFactory),
                        factoryScreenConversions());
    }
    // Puts back the handler saved above before the harness goes away.
    SetPopupHandler(script);
    std::cout << "profile " << (GetParam() == Profile::V1_15 ? "1.15" : "1.22") << ": " << tried
              << " settings and " << tried << " factory records tried\n";
}

TEST_P(RoundTrip, SettingsFileLoadAndSaveIsByteIdentical)
{
    SettingsSession session;
    session.start(sampleSettings(), GetParam());
    Random random(seed);
    int tried = 0;
    for (; tried < kRecordsPerProfile && !HasFailure(); ++tried) {
        // A file as the program writes it: its fields already as the screen gives them.
        const SettingsRecord record = settingsThroughScreen(randomSettings(random));
        // Load and save use different files, so the comparison reads what the save wrote and never
        // the input. The record has already passed the conversion once, so equality also demands
        // that a second pass changes nothing.
        const std::string in = session.dir.filePath(QStringLiteral("in.trm")).toStdString();
        const std::string out = session.dir.filePath(QStringLiteral("out.trm")).toStdString();
        writeBytes(in, &record, sizeof record);
        // The answer has to be queued before the menu is chosen, because the dialog comes up while
        // chooseMenu is still running.
        session.app.popups.expect(PopupKind::FileSelect, "Read settings", "*.trm", VAL_EXISTING_FILE_SELECTED, in);
        session.app.chooseMenu(MENUBAR_FILE_LOAD);
        session.app.popups.expect(PopupKind::FileSelect, "Save settings", "*.trm", VAL_EXISTING_FILE_SELECTED, out);
        session.app.chooseMenu(MENUBAR_FILE_SAVE);
        session.app.popups.verify();
        EXPECT_EQ(fileBytes(out), recordBytes(record)) << "record " << hexOf(record);
    }
    std::cout << tried << " settings files tried\n";
}

// The names avoid the dot of "1.15" because gtest allows only letters, digits and underscores in
// test names.
INSTANTIATE_TEST_SUITE_P(Profiles, RoundTrip, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_15 ? "P115" : "P122"; });

std::string curveText(const CurveFile &curve) { return curveFileText(curve, {9, 5, 7, 12, 31, 2026}); }

TEST(CurveFileRoundTrip, SaveLoadSaveIsIdenticalForAnyValueTheMemoryHolds)
{
    const uint32_t seed = runSeed();
    std::cout << "curve seed " << seed << '\n';
    Random random(seed);
    int tried = 0;
    for (; tried < kCurvesTried && !HasFailure(); ++tried) {
        CurveFile curve;
        curve.scale = {int(random.between(10, 1600)), int(random.between(1, 60)), int(random.between(1, 600))};
        // Only the first curve may grow up to the full capacity; the others stay at 200 samples or
        // fewer to keep 300 rounds quick. A length of 0 can be drawn, so an empty curve has to
        // load as well.
        curve.samples.resize(size_t(random.between(0, tried == 0 ? kCurveCapacity : 200)));
        for (int32_t &sample : curve.samples)
            sample = int32_t(random.chance(50) ? random.between(-1100, 20000) : random.between(INT32_MIN, INT32_MAX));
        const std::string saved = curveText(curve);
        std::istringstream in(saved);
        const std::optional<CurveFile> loaded = readCurveFile(in, kCurveCapacity);
        ASSERT_TRUE(loaded.has_value()) << saved.substr(0, 400);
        // Only the samples are compared directly. Whatever else the writer puts into the text is
        // covered by the second save, which must match the first.
        EXPECT_EQ(loaded->samples, curve.samples);
        EXPECT_EQ(curveText(*loaded), saved);
    }
    std::cout << tried << " curves tried\n";
}
}

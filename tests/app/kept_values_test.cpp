// Every value the controller holds comes back: each numeric field of both records
// drawn from the whole domain of its type (0, the control's range and one beyond,
// the type's limits, NaN, the infinities, a negative zero, NaNs with payloads), read
// and sent back untouched through the real editors, and loaded from and saved to a
// settings file. The expected record comes from the record fields table alone: a
// value the control holds is converted there and back (whole minutes), any other
// goes back as it is.

#include "app/current_link.h"
#include "app/factory_panel.h"
#include "app/field_controls.h"
#include "app/settings_editor.h"
#include "app/working_records.h"
#include "device/commands.h"
#include "device/record_fields.h"
#include "online_program.h"
#include "settings_fixture.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace {
using Domain = std::vector<double>;

// Record values of a field type: its limits and the values around the control's
// range (screen units × the factor), those the type can hold.
Domain domainOf(const RecordField &field)
{
    const double factor = screenFactor(field);
    Domain values;
    if (field.type == FieldType::F32) {
        constexpr float kMax = std::numeric_limits<float>::max();
        values = {0, field.minimum - 1, field.minimum, field.maximum, field.maximum + 1, kMax, -kMax,
                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), -0.0,
                  field.maximum + 0.125};
        return values;
    }
    const double top = field.type == FieldType::U8 ? 255 : field.type == FieldType::U16 ? 65535 : 4294967295.0;
    const double middle = std::floor(top / 2);
    for (double value : {0.0, 1.0, top, top - 1, middle, middle + 1, (field.minimum - 1) * factor,
                         field.minimum * factor, field.maximum * factor, field.maximum * factor + factor - 1,
                         (field.maximum + 1) * factor})
        if (value >= 0 && value <= top)
            values.push_back(value);
    return values;
}

// Float bit patterns no double arithmetic gives back: NaNs with payloads, signalling.
constexpr uint32_t kOddFloats[] = {0x7F800001u, 0xFFC00001u, 0x7FBFFFFFu, 0x80000001u};

bool numeric(const RecordField &field) { return field.type != FieldType::Bytes; }

template <class Record>
void setDrawn(Record &record, const RecordField &field, const Domain &domain, size_t draw)
{
    const size_t choices = domain.size() + (field.type == FieldType::F32 ? std::size(kOddFloats) : 0);
    const size_t pick = draw % choices;
    if (pick < domain.size()) {
        setFieldValue(&record, field, domain[pick]);
        return;
    }
    const uint32_t bits = kOddFloats[pick - domain.size()];
    std::memcpy(reinterpret_cast<uint8_t *>(&record) + field.offset, &bits, sizeof bits);
}

size_t domainSize(std::span<const RecordField> fields)
{
    size_t size = 0;
    for (const RecordField &field : fields)
        if (numeric(field))
            size = std::max(size, domainOf(field).size() + std::size(kOddFloats));
    return size;
}

// Record k of a run: field i takes the value (k + i) of its domain, so that every
// field meets every value of its domain over domainSize records, in ever new company.
template <class Record>
Record drawn(const Record &base, std::span<const RecordField> fields, size_t k)
{
    Record record = base;
    size_t i = 0;
    for (const RecordField &field : fields)
        if (numeric(field))
            setDrawn(record, field, domainOf(field), k + i++);
    return record;
}

SettingsRecord drawnSettings(size_t k)
{
    SettingsRecord record = drawn(sampleSettings(), settingsFields(), k);
    // The steps in use take the time and pressure domains too.
    const RecordField time = *settingsField("autoRampTime");
    const RecordField pressure = *settingsField("manuSetpoint");
    const Domain times = domainOf(time), pressures = domainOf(pressure);
    for (int i = 0; i < usedProgramSteps(record); ++i) {
        RecordField stepTime = time, stepPressure = pressure;
        stepTime.offset = offsetof(SettingsRecord, progSteps) + size_t(i) * sizeof(ProgramStep);
        stepPressure.offset = stepTime.offset + offsetof(ProgramStep, stepPressure);
        setDrawn(record, stepTime, times, k + size_t(i));
        setDrawn(record, stepPressure, pressures, k + size_t(i));
    }
    return record;
}

FactoryRecord sampleFactory()
{
    FactoryRecord record{};
    record.interval = 10800000;
    record.numMot = 4;
    std::strcpy(record.deviceName, "TRM440");
    return record;
}

template <class Record>
Record expectedBack(Record record, std::span<const RecordField> fields)
{
    for (const RecordField &field : fields)
        throughScreen(&record, field);
    return record;
}

template <class Record>
std::string fieldAt(size_t offset, std::span<const RecordField> fields)
{
    for (const RecordField &field : fields)
        if (offset >= field.offset && offset < field.offset + field.size)
            return field.name;
    return "byte " + std::to_string(offset);
}

template <class Record>
std::string hexOf(const Record &record)
{
    std::ostringstream out;
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        out << "0123456789ABCDEF"[bytes[i] >> 4] << "0123456789ABCDEF"[bytes[i] & 15];
    return out.str();
}

// The fields whose bytes came back other than expected.
template <class Record>
std::set<std::string> changedFields(const Record &expected, const std::vector<uint8_t> &sent,
                                    std::span<const RecordField> fields)
{
    std::set<std::string> changed;
    if (sent.size() != sizeof(Record))
        return {"the whole record (" + std::to_string(sent.size()) + " bytes)"};
    const auto *bytes = reinterpret_cast<const uint8_t *>(&expected);
    for (size_t i = 0; i < sizeof(Record); ++i)
        if (sent[i] != bytes[i])
            changed.insert(fieldAt<Record>(i, fields));
    return changed;
}

std::vector<uint8_t> bytesOf(const void *record, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(record);
    return {bytes, bytes + size};
}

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

std::string listed(const std::set<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

class KeptValues : public ::testing::TestWithParam<Profile> {};
}

TEST_P(KeptValues, EveryValueOfEveryFieldGoesBackAfterReadAndSend)
{
    AppHarness app;
    app.useProfile(GetParam());
    Simulator &sim = startOnSerial(app);
    const PopupHandler script = passwordOnly();
    std::set<std::string> changedSettings, changedFactory;
    const size_t records = std::max(domainSize(settingsFields()), domainSize(factoryFields()));
    for (size_t k = 0; k < records; ++k) {
        const SettingsRecord settings = drawnSettings(k);
        sim.setReplyOverride(kCmdReadSettings, bytesOf(&settings, sizeof settings));
        app.chooseMenu(MENUBAR_EINST);
        app.commit(panels.panel, PANEL_Lesen);
        // Profile 1.15 counts every pressure with a fraction as a change, kept or not,
        // and a minutes field holding seconds beyond a whole minute is one in both.
        const SettingsRecord back = expectedBack(settings, settingsFields());
        if (GetParam() == Profile::V1_22 && std::memcmp(&back, &settings, sizeof back) == 0) {
            EXPECT_EQ(TRMCheckDat(workingSettings), 0) << "a kept value is no change; record " << hexOf(settings);
        }
        app.commit(panels.panel, PANEL_Senden);
        const auto settingsChanged = changedFields(expectedBack(settings, settingsFields()),
                                                   lastPayloadOf(sim, kCmdWriteSettings), settingsFields());
        EXPECT_TRUE(settingsChanged.empty()) << listed(settingsChanged) << " of record " << hexOf(settings);
        changedSettings.insert(settingsChanged.begin(), settingsChanged.end());

        const FactoryRecord factory = drawn(sampleFactory(), factoryFields(), k);
        sim.setReplyOverride(kCmdReadFactory, bytesOf(&factory, sizeof factory));
        app.chooseMenu(MENUBAR_FACTORY);
        app.commit(panels.factory, FACTORY_Lesen);
        app.commit(panels.factory, FACTORY_Senden);
        const auto factoryChanged = changedFields(expectedBack(factory, factoryFields()),
                                                  lastPayloadOf(sim, kCmdWriteFactory), factoryFields());
        EXPECT_TRUE(factoryChanged.empty()) << listed(factoryChanged) << " of record " << hexOf(factory);
        changedFactory.insert(factoryChanged.begin(), factoryChanged.end());
    }
    SetPopupHandler(script);
    std::cout << records << " settings and factory records; fields changed: settings "
              << changedSettings.size() << " (" << listed(changedSettings) << "), factory " << changedFactory.size()
              << " (" << listed(changedFactory) << ")\n";
}

TEST_P(KeptValues, EveryValueOfEveryFieldGoesBackAfterLoadAndSave)
{
    SettingsSession session;
    session.start(sampleSettings(), GetParam());
    std::set<std::string> changed;
    const size_t records = domainSize(settingsFields());
    for (size_t k = 0; k < records; ++k) {
        const SettingsRecord record = drawnSettings(k);
        const std::string in = session.dir.filePath(QStringLiteral("in.trm")).toStdString();
        const std::string out = session.dir.filePath(QStringLiteral("out.trm")).toStdString();
        writeBytes(in, &record, sizeof record);
        session.app.popups.expect(PopupKind::FileSelect, "Read settings", "*.trm", VAL_EXISTING_FILE_SELECTED, in);
        session.app.chooseMenu(MENUBAR_FILE_LOAD);
        session.app.popups.expect(PopupKind::FileSelect, "Save settings", "*.trm", VAL_EXISTING_FILE_SELECTED, out);
        session.app.chooseMenu(MENUBAR_FILE_SAVE);
        session.app.popups.verify();
        const auto fields = changedFields(expectedBack(record, settingsFields()), fileBytes(out), settingsFields());
        EXPECT_TRUE(fields.empty()) << listed(fields) << " of record " << hexOf(record);
        changed.insert(fields.begin(), fields.end());
    }
    std::cout << records << " settings files; fields changed: " << changed.size() << " (" << listed(changed)
              << ")\n";
}

INSTANTIATE_TEST_SUITE_P(Profiles, KeptValues, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_15 ? "P115" : "P122"; });

namespace {
// The control's own range, as it is now (the pressure limits raise some at a send).
bool insideControl(const RecordField &field, double screen)
{
    const FieldPlace place = placeOf(field);
    double low = 0, high = 0;
    GetCtrlAttribute(place.panel, place.control, ATTR_MIN_VALUE, &low);
    GetCtrlAttribute(place.panel, place.control, ATTR_MAX_VALUE, &high);
    return screen >= low && screen <= high;
}

// 0, min - 1 and max + 1 on screen, as record values the field's type can hold.
std::vector<double> edgeValues(const RecordField &field)
{
    std::vector<double> values;
    const double factor = screenFactor(field);
    for (double screen : {0.0, field.minimum - 1, field.maximum + 1})
        if (field.type == FieldType::F32 || screen >= 0)
            values.push_back(screen * factor);
    return values;
}

// Pressures in whole mbar: profile 1.15 counts any fraction as a change.
SettingsRecord wholeSettings()
{
    SettingsRecord record = sampleSettings();
    record.manuSetpoint = 250;
    record.autoRampPressure = -120;
    record.autoDetectGradient = -55;
    record.multiPressureRise = 12;
    return record;
}

// The fields with a control other than a number box (rings, check boxes, time texts,
// the interval ring) and the program step count, each with a range of its own.
bool otherNumeric(const RecordField &field)
{
    return numeric(field) && field.kind != ControlKind::Number &&
           (field.kind != ControlKind::None || std::strcmp(field.name, "progStepCount") == 0);
}

class FieldTable : public ::testing::TestWithParam<Profile> {
protected:
    void SetUp() override
    {
        app.useProfile(GetParam());
        sim = &startOnSerial(app);
        script = passwordOnly();
    }
    void TearDown() override { SetPopupHandler(script); }

    // Reads record into its editor, runs checkShown, sends the record back untouched
    // and gives what was sent.
    template <class Record>
    std::vector<uint8_t> readAndSend(const Record &record, const std::function<void()> &checkShown)
    {
        constexpr bool settings = std::is_same_v<Record, SettingsRecord>;
        sim->setReplyOverride(settings ? kCmdReadSettings : kCmdReadFactory, bytesOf(&record, sizeof record));
        app.chooseMenu(settings ? MENUBAR_EINST : MENUBAR_FACTORY);
        const int panel = settings ? panels.panel : panels.factory;
        app.commit(panel, settings ? int(PANEL_Lesen) : int(FACTORY_Lesen));
        checkShown();
        app.commit(panel, settings ? int(PANEL_Senden) : int(FACTORY_Senden));
        return lastPayloadOf(*sim, settings ? kCmdWriteSettings : kCmdWriteFactory);
    }

    // A number box shows value as it is, marked (red, the range in its tooltip) where
    // it cannot hold it, and not marked as changed.
    template <class Record>
    void expectNumberShown(const Record &record, const RecordField &field, double value)
    {
        const double screen = screenValue(&record, field);
        const FieldPlace place = placeOf(field);
        const bool outside = !insideControl(field, screen);
        EXPECT_EQ(CtrlHoldsValueOutOfRange(place.panel, place.control), outside) << field.name << " = " << value;
        const std::string tip = ControlWidget(place.panel, place.control)->toolTip().toStdString();
        EXPECT_EQ(tip.find("outside the range") != std::string::npos, outside) << field.name << ": " << tip;
        if (std::is_same_v<Record, SettingsRecord>)
            EXPECT_FALSE(settingsFieldMarked(place.panel, place.control)) << field.name << " = " << value;
    }

    template <class Record>
    void expectNoChange(const char *name, double value)
    {
        const bool edited = std::is_same_v<Record, SettingsRecord> ? settingsEdited() : factoryEdited();
        EXPECT_FALSE(edited) << name << " = " << value;
    }

    // Each field of fields with a number box (or, numberBoxes false, with another
    // control and a range) at 0, one below and one above its range: read into the
    // editor from base and sent back byte for byte. Gives the number of cases.
    template <class Record>
    int edgesGoBack(const Record &base, std::span<const RecordField> fields, bool numberBoxes)
    {
        int cases = 0;
        for (const RecordField &field : fields) {
            if (numberBoxes ? field.kind != ControlKind::Number : !otherNumeric(field))
                continue;
            for (double value : edgeValues(field)) {
                Record record = base;
                setFieldValue(&record, field, value);
                const auto sent = readAndSend(record, [&] {
                    if (numberBoxes)
                        expectNumberShown(record, field, value);
                    expectNoChange<Record>(field.name, value);
                });
                EXPECT_EQ(sent, bytesOf(&record, sizeof record)) << field.name << " = " << value;
                ++cases;
            }
        }
        return cases;
    }

    AppHarness app;
    Simulator *sim = nullptr;
    PopupHandler script;
};
}

// Each numeric field at 0, one below and one above its control's range: shown as it
// is, marked where the control cannot hold it, no change counted, and sent back
// byte for byte.
TEST_P(FieldTable, EdgesOfEveryRangeGoBackExactly)
{
    const int cases = edgesGoBack(wholeSettings(), settingsFields(), true) +
                      edgesGoBack(sampleFactory(), factoryFields(), true);
    std::cout << cases << " field values read and sent\n";
}

// The same for every other numeric field with a range: rings, check boxes, time
// texts, the interval ring and the step count; nothing counts as a change.
TEST_P(FieldTable, EdgesOfEveryOtherFieldGoBackExactly)
{
    const int cases = edgesGoBack(wholeSettings(), settingsFields(), false) +
                      edgesGoBack(sampleFactory(), factoryFields(), false);
    std::cout << cases << " field values read and sent\n";
}

// Once the user changes a kept value, the control's range applies again.
TEST_P(FieldTable, AnEditedFieldTakesTheRangeAgain)
{
    SettingsRecord record = wholeSettings();
    record.manuHoldTime = 4294967295u;
    record.autoCycles = 0;
    record.progSteps[1].stepTime = 2147483648u;
    const RecordField &hold = *settingsField("manuHoldTime");
    readAndSend(record, [&] {
        expectNumberShown(record, hold, 4294967295.0);
        expectNoChange<SettingsRecord>(hold.name, 4294967295.0);
    });
    const FieldPlace table = placeOf(*settingsField("progSteps"));
    EXPECT_FALSE(TableCellMarkedOutOfRange(table.panel, table.control, MakePoint(1, 1)));
    EXPECT_TRUE(TableCellMarkedOutOfRange(table.panel, table.control, MakePoint(1, 2)));
    const FieldPlace place = placeOf(hold);
    EXPECT_EQ(qobject_cast<QSpinBox *>(ControlWidget(place.panel, place.control))->text().toStdString(),
              "4294967295");
    qobject_cast<QSpinBox *>(ControlWidget(place.panel, place.control))->stepBy(-1);
    EXPECT_FALSE(CtrlHoldsValueOutOfRange(place.panel, place.control));
    EXPECT_TRUE(settingsFieldMarked(place.panel, place.control));
    app.commit(panels.panel, PANEL_Senden);
    record.manuHoldTime = 14400;
    EXPECT_EQ(lastPayloadOf(*sim, kCmdWriteSettings), bytesOf(&record, sizeof record));
}

INSTANTIATE_TEST_SUITE_P(Profiles, FieldTable, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_15 ? "P115" : "P122"; });

namespace {
struct TableCase {
    int stepCount;
    // Pressures the cells cannot hold, as float bits, on the rows named (from 1).
    std::vector<std::pair<int, uint32_t>> pressures;
};

constexpr uint32_t kQuietNan = 0x7FC00000u, kPlusInf = 0x7F800000u, kMinusInf = 0xFF800000u;

const TableCase kTableCases[] = {
    {21, {{1, kQuietNan}, {2, kPlusInf}}},
    {255, {{3, kMinusInf}, {20, 0x7FBFFFFFu}}},
    {20, {{1, kMinusInf}, {7, 0xFFC00001u}}},
    {2, {{2, kQuietNan}}},
};

SettingsRecord tableRecord(const TableCase &c)
{
    SettingsRecord record = wholeSettings();
    record.progStepCount = uint8_t(c.stepCount);
    for (auto [row, bits] : c.pressures)
        std::memcpy(&record.progSteps[row - 1].stepPressure, &bits, sizeof bits);
    return record;
}

int programPage(SettingsSession &run) { return run.page(PROGTAB_PAGE); }

// The table shows the first 20 steps; a count above them marks the table, each
// pressure a cell cannot hold marks its cell; nothing counts as a change.
void expectShownAndMarked(SettingsSession &run, const TableCase &c)
{
    const int prog = programPage(run);
    ASSERT_EQ(run.rows(), std::min(c.stepCount, kProgStepMax)) << c.stepCount;
    EXPECT_EQ(TableMarkedOutOfRange(prog, PROGTAB_TABLE), c.stepCount > kProgStepMax) << c.stepCount;
    const std::string tip = run.table()->toolTip().toStdString();
    const std::string count = "holds " + std::to_string(c.stepCount) + " program steps, outside the range 0 to 20";
    EXPECT_EQ(tip.find(count) != std::string::npos, c.stepCount > kProgStepMax) << tip;
    for (int row = 1; row <= run.rows(); ++row) {
        bool odd = false;
        for (auto [at, bits] : c.pressures)
            odd = odd || at == row;
        EXPECT_EQ(TableCellMarkedOutOfRange(prog, PROGTAB_TABLE, MakePoint(2, row)), odd) << "row " << row;
        const std::string cellTip = run.table()->item(row - 1, 1)->toolTip().toStdString();
        EXPECT_EQ(cellTip.find("is outside the range of a table cell") != std::string::npos, odd) << cellTip;
    }
    EXPECT_FALSE(settingsEdited()) << c.stepCount;
    EXPECT_FALSE(settingsFieldMarked(prog, PROGTAB_TABLE));
}

class KeptTable : public ::testing::TestWithParam<Profile> {};
}

// A step count above the table's 20 rows and pressures no cell can hold (NaN with
// any payload, the infinities) are shown marked, count as no change and go back byte
// for byte: read -> send, and load -> save.
TEST_P(KeptTable, CountsAndPressuresTheTableCannotHoldAreMarkedAndKept)
{
    for (const TableCase &c : kTableCases) {
        const SettingsRecord record = tableRecord(c);
        SettingsSession run;
        run.sendAnywayAlways();
        run.start(record, GetParam());
        run.pressRead();
        expectShownAndMarked(run, c);
        run.pressSend();
        EXPECT_EQ(recordBytes(run.controllerSettings()), recordBytes(record)) << c.stepCount;

        const std::string in = run.dir.filePath(QStringLiteral("in.trm")).toStdString();
        const std::string out = run.dir.filePath(QStringLiteral("out.trm")).toStdString();
        writeBytes(in, &record, sizeof record);
        run.app.popups.expect(PopupKind::FileSelect, "Read settings", "*.trm", VAL_EXISTING_FILE_SELECTED, in);
        run.app.chooseMenu(MENUBAR_FILE_LOAD);
        expectShownAndMarked(run, c);
        run.app.popups.expect(PopupKind::FileSelect, "Save settings", "*.trm", VAL_EXISTING_FILE_SELECTED, out);
        run.app.chooseMenu(MENUBAR_FILE_SAVE);
        run.app.popups.verify();
        EXPECT_EQ(fileBytes(out), recordBytes(record)) << c.stepCount;
    }
}

// Once the user edits a marked cell or deletes a row, the mark goes and the screen's
// value is sent: the cell's number, the table's row count.
TEST_P(KeptTable, AnEditEndsTheMarkAndSendsTheScreen)
{
    SettingsRecord record = tableRecord(kTableCases[0]);
    SettingsSession run;
    run.sendAnywayAlways();
    run.start(record, GetParam());
    run.pressRead();
    const int prog = programPage(run);
    run.typeCell(1, 2, 12.5);
    EXPECT_FALSE(TableCellMarkedOutOfRange(prog, PROGTAB_TABLE, MakePoint(2, 1)));
    EXPECT_TRUE(TableMarkedOutOfRange(prog, PROGTAB_TABLE));
    ASSERT_EQ(SetActiveTableCell(prog, PROGTAB_TABLE, MakePoint(1, 20)), 0);
    run.app.commit(prog, PROGTAB_deletePgmLine);
    EXPECT_FALSE(TableMarkedOutOfRange(prog, PROGTAB_TABLE));
    EXPECT_EQ(run.table()->toolTip().toStdString().find("program steps"), std::string::npos);
    EXPECT_TRUE(TableCellMarkedOutOfRange(prog, PROGTAB_TABLE, MakePoint(2, 2)));
    EXPECT_TRUE(settingsFieldMarked(prog, PROGTAB_TABLE));
    run.pressSend();
    record.progStepCount = 19;
    record.progSteps[0].stepPressure = 12.5f;
    EXPECT_EQ(recordBytes(run.controllerSettings()), recordBytes(record));
}

INSTANTIATE_TEST_SUITE_P(Profiles, KeptTable, ::testing::Values(Profile::V1_22, Profile::V1_15),
                         [](const auto &info) { return info.param == Profile::V1_15 ? "P115" : "P122"; });

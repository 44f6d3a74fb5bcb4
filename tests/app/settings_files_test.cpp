// File > Save settings and File > Load settings with real files.

#include "app/settings_editor.h"
#include "settings_fixture.h"
#include "app/working_records.h"
#include "support/file_faults.h"
#include "support/refused_files.h"

#include <QDir>
#include <QFile>

namespace {
// Each scripted dialog and the recorded requests are compared with this one filter, so a changed
// extension has to be changed here too.
constexpr char kPattern[] = "*.trm";

// Both helpers script the popups first and then choose the menu command, since the dialog comes up
// while the command runs. The closing verify ends each step, so one test can chain several saves
// and loads.
class SettingsFiles : public SettingsProgram {
protected:
    // Paths lie in the session's temporary directory, which is removed with the session, so no
    // test sees the files of another.
    std::string path(const char *name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

    // File > Save settings, the dialog answered with file; error: the box that follows.
    void save(const std::string &file, int result = VAL_NEW_FILE_SELECTED, const std::string &error = {})
    {
        app.popups.expect(PopupKind::FileSelect, "Save settings", kPattern, result, file);
        // Without an error text no box is scripted, so a plain save(file) also states that the
        // program stays quiet.
        if (!error.empty())
            app.popups.expectMessage("Error", error);
        app.chooseMenu(MENUBAR_FILE_SAVE);
        app.popups.verify();
    }

    // result is what the dialog reports and file the name it hands over. They are independent, so
    // a cancelled dialog can still carry a name.
    void load(const std::string &file, int result = VAL_EXISTING_FILE_SELECTED, const std::string &error = {})
    {
        app.popups.expect(PopupKind::FileSelect, "Read settings", kPattern, result, file);
        if (!error.empty())
            app.popups.expectMessage("Error", error);
        app.chooseMenu(MENUBAR_FILE_LOAD);
        app.popups.verify();
    }
};
}

TEST_F(SettingsFiles, DialogsAsTheTableGivesThem)
{
    start(sampleSettings());
    std::vector<PopupRequest> asked;
    // SetPopupHandler hands back the handler it replaces. This one only records the requests and
    // returns a default answer, which lets the test look at dialog options the scripted popups do
    // not compare.
    const PopupHandler script = SetPopupHandler([&](const PopupRequest &request) {
        asked.push_back(request);
        return PopupAnswer{};
    });
    app.chooseMenu(MENUBAR_FILE_SAVE);
    app.chooseMenu(MENUBAR_FILE_LOAD);
    // The recording handler refers to the local vector, so it has to be gone before the test
    // returns. Restoring comes before the ASSERT below, which may leave the test early.
    SetPopupHandler(script);
    ASSERT_EQ(asked.size(), 2u);
    const FileSelectButton buttons[] = {VAL_SAVE_BUTTON, VAL_LOAD_BUTTON};
    const char *titles[] = {"Save settings", "Read settings"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(asked[i].kind, PopupKind::FileSelect);
        EXPECT_EQ(asked[i].title, titles[i]);
        EXPECT_EQ(asked[i].text, kPattern);
        EXPECT_EQ(asked[i].file.button, buttons[i]);
        EXPECT_EQ(asked[i].file.defaultDirectory, "") << "the current directory";
        EXPECT_TRUE(asked[i].file.restrictExtension);
        EXPECT_FALSE(asked[i].file.restrictDirectory);
        EXPECT_TRUE(asked[i].file.allowCancel);
        EXPECT_FALSE(asked[i].file.allowMakeDirectory);
    }
}

TEST_F(SettingsFiles, RoundTripKeepsReservedBytes)
{
    const SettingsRecord original = sampleSettings();
    // The record goes from the controller to the screen, to the file and back. The comparisons
    // take all 232 bytes, so a reserved byte lost on the way fails the test even though no widget
    // shows it.
    start(original);
    pressRead();
    const std::string file = path("kept.trm");
    save(file);
    EXPECT_EQ(fileBytes(file), recordBytes(original));

    // Another record on screen and in the working copy, then the file back.
    enterNumber(panels.panel, PANEL_NumHysterese, 77);
    // Sending makes the controller hold 77 while the file still holds 15. After the load, 15 on
    // screen and 77 in the controller prove that only the editor was changed.
    pressSend();
    load(file);
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(original));
    EXPECT_EQ(number(panels.panel, PANEL_NumHysterese), 15);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(TRMCheckDat(workingSettings), 0);
    EXPECT_FALSE(settingsFieldMarked(panels.panel, PANEL_NumHysterese));
    EXPECT_EQ(controllerSettings().hysteresis, 77) << "loading sends nothing";
}

TEST_F(SettingsFiles, SaveTakesTheScreen)
{
    start(sampleSettings());
    pressRead();
    // The value is typed but not sent, so 33 can reach the file only from the widget. Saving also
    // brings the working copy up to date, which the second comparison checks.
    enterNumber(panels.panel, PANEL_NumHysterese, 33);
    const std::string file = path("screen.trm");
    save(file);
    SettingsRecord expected = sampleSettings();
    expected.hysteresis = 33;
    EXPECT_EQ(fileBytes(file), recordBytes(expected));
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(expected));
    // Starting from 0 keeps a failed query from passing as the expected limit.
    double limit = 0;
    GetCtrlAttribute(panels.panel, PANEL_NumHysterese, ATTR_MAX_VALUE, &limit);
    EXPECT_EQ(limit, 1100) << "the pressure limits were applied";
}

TEST_F(SettingsFiles, LongerFileLoadsItsFirst232Bytes)
{
    start(sampleSettings());
    // No Read comes first, and the cleaning time differs from the controller's 240, so the 500 on
    // screen can only come from the file.
    SettingsRecord inFile = sampleSettings();
    inFile.cleaningTime = 500;
    std::vector<uint8_t> bytes = recordBytes(inFile);
    // resize keeps the 232 record bytes and appends 68 filler bytes, which must have no effect on
    // the loaded record.
    bytes.resize(300, 0xEE);
    const std::string file = path("long.trm");
    writeBytes(file, bytes.data(), bytes.size());
    load(file);
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(inFile));
    EXPECT_EQ(number(page(CLEANTAB_PAGE), CLEANTAB_CleaningTime), 500);
}

TEST_F(SettingsFiles, ShorterFileIsRefusedAndChangesNothing)
{
    start(sampleSettings());
    pressRead();
    enterNumber(panels.panel, PANEL_NumHysterese, 44);
    // The copy is taken after typing 44, which was not sent. A refused load has to leave both the
    // working copy and that pending entry alone.
    const SettingsRecord before = workingSettings;
    const std::vector<uint8_t> bytes(100, 0xAB);
    const std::string file = path("short.trm");
    writeBytes(file, bytes.data(), bytes.size());
    load(file, VAL_EXISTING_FILE_SELECTED,
         "Not a settings file: 100 bytes instead of 232.\nThe settings are unchanged.\n" + file);
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(before));
    EXPECT_EQ(number(panels.panel, PANEL_NumHysterese), 44);
}

TEST_F(SettingsFiles, UnreadableFileIsReported)
{
    start(sampleSettings());
    pressRead();
    const SettingsRecord before = workingSettings;
    // A folder picked as the file: it opens, but nothing can be read from it.
    const std::string folder = path("folder.trm");
    // The folder carries the .trm ending, so it is refused for what it is and not for its name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.trm")));
    load(folder, VAL_EXISTING_FILE_SELECTED, "Cannot read the settings file:\n" + folder + ": is not a regular file");
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(before));
}

TEST_F(SettingsFiles, CancelChangesNothing)
{
    start(sampleSettings());
    pressRead();
    enterNumber(panels.panel, PANEL_NumHysterese, 55);
    const SettingsRecord before = workingSettings;
    // The scripted answer names a file although nothing was selected, so the program has to go by
    // the result and not by the name. The name is relative: a mistaken save would land in the
    // current directory, where the last check looks.
    save("ignored.trm", VAL_NO_FILE_SELECTED);
    load("ignored.trm", VAL_NO_FILE_SELECTED);
    app.popups.verify();
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(before));
    EXPECT_EQ(number(panels.panel, PANEL_NumHysterese), 55);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("ignored.trm")));
}

TEST_F(SettingsFiles, FailedWritesAreReported)
{
    start(sampleSettings());
    pressRead();
    const std::string nowhere = path("no-such-folder/settings.trm");
    // The parent folder does not exist, so the save fails on opening, before a byte is written.
    save(nowhere, VAL_NEW_FILE_SELECTED, "Cannot open the settings file for writing:\n" + nowhere);
    // The disk fills up after 100 bytes: the file saved before stays whole, and
    // nothing is left beside it.
    const std::string full = path("full.trm");
    save(full);
    const std::vector<uint8_t> before = fileBytes(full);
    // The record must be longer than the 100 bytes allowed below, or the limited write would
    // succeed.
    ASSERT_EQ(before.size(), 232u);
    // With a changed value, a write that did get through would differ from the bytes kept in
    // before.
    enterNumber(panels.panel, PANEL_NumHysterese, 77);
    {
        // The limit object lives for this block only, so the checks and the saves after it are not
        // held to 100 bytes.
        const FileSizeLimit limit(100);
        save(full, VAL_EXISTING_FILE_SELECTED, "Writing the settings file failed:\n" + full);
    }
    EXPECT_EQ(fileBytes(full), before);
    // controller.trm comes from start. A leftover temporary file, or anything from the failed save
    // into the missing folder, would show up as a further entry.
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"controller.trm", "full.trm"}));
    // What names no regular file is not written through.
    const std::string device = path("null.trm");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), QString::fromStdString(device)));
    save(device, VAL_EXISTING_FILE_SELECTED, "Cannot open the settings file for writing:\n" + device);
}

// Only settings files: a picked file of another kind is never read or replaced.
TEST_F(SettingsFiles, FilesOfAnotherKindAreNeverTaken)
{
    start(sampleSettings());
    pressRead();
    const std::string other = path("notes.txt");
    writeBytes(other, "keep", 4);
    // No error box is scripted: the save succeeds, but into notes.txt.trm, because the extension
    // is appended to the picked name.
    save(other, VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(fileBytes(other), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(fileBytes(other + ".trm"), recordBytes(workingSettings)) << "saved under the settings extension";
}

TEST_F(SettingsFiles, StepCountAbove20FromAFileShows20Rows)
{
    start(sampleSettings());
    SettingsRecord inFile = sampleSettings();
    inFile.progStepCount = 200;
    const std::string file = path("many.trm");
    writeBytes(file, &inFile, sizeof inFile);
    load(file);
    EXPECT_EQ(rows(), 20);
    // The table stops at 20 rows while the record keeps the 200 it was loaded with. Cutting the
    // count down on load would change the user's data without a word.
    EXPECT_EQ(workingSettings.progStepCount, 200);
}

TEST(SettingsFilesAcrossProfiles, SleepTimeMeansMinutesOrSeconds)
{
    struct Case {
        Profile profile;
        uint16_t stored;
        int shown;
    };
    // 5 saved by profile 1.15 (minutes) is 0 minutes in 1.22; 300 s saved by 1.22
    // meet the 0..60 control of 1.15, which shows them as they are, kept and marked.
    for (const Case &c : {Case{Profile::V1_22, 5, 0}, Case{Profile::V1_15, 300, 300}}) {
        // A session for each case gives each profile its own program, controller and folder, which
        // is why this test does without the fixture class.
        SettingsSession run;
        run.start(sampleSettings(), c.profile);
        SettingsRecord inFile = sampleSettings();
        inFile.sleepTime = c.stored;
        const std::string file = run.dir.filePath(QStringLiteral("other.trm")).toStdString();
        writeBytes(file, &inFile, sizeof inFile);
        run.app.popups.expect(PopupKind::FileSelect, "Read settings", kPattern, VAL_EXISTING_FILE_SELECTED, file);
        run.app.chooseMenu(MENUBAR_FILE_LOAD);
        EXPECT_EQ(run.number(panels.panel, PANEL_sleepTime), c.shown);
        // Only the second case is marked: 300 is above 60, while the first shows 5 / 60 = 0 whole
        // minutes.
        EXPECT_EQ(CtrlHoldsValueOutOfRange(panels.panel, PANEL_sleepTime), c.shown > 60);
    }
}

// What is no settings file ends Load settings at once with its reason; a file of
// any length is read as its first 232 bytes only.
TEST_F(SettingsFiles, LoadRefusesWhatIsNoFileAndReadsOnlyTheRecord)
{
    start(sampleSettings());
    pressRead();
    const SettingsRecord before = workingSettings;
    for (const RefusedFile &file : refusedFiles(dir.path(), -1, ".trm")) {
        SCOPED_TRACE(file.kind);
        load(file.path.toStdString(), VAL_EXISTING_FILE_SELECTED,
             "Cannot read the settings file:\n" + file.path.toStdString() + file.reason);
        // Comparing inside the loop ties a changed record to the kind of file that caused it,
        // which the trace names.
        EXPECT_EQ(recordBytes(workingSettings), recordBytes(before));
    }
    const std::string huge = path("huge.trm");
    const std::string saved = path("saved.trm");
    // Nothing was typed since Read, so this file holds the same bytes as before, and the final
    // comparison can use that copy.
    save(saved);
    QFile file(QString::fromStdString(saved));
    ASSERT_TRUE(file.copy(QString::fromStdString(huge)));
    // The shift needs 64 bits: 4 << 30 is 4294967296, one more than 32 bits can hold. A size cut
    // to 32 bits would become 0 and make the file look too short.
    ASSERT_TRUE(QFile(QString::fromStdString(huge)).resize(int64_t(4) << 30));
    load(huge);
    EXPECT_EQ(recordBytes(workingSettings), recordBytes(before));
}

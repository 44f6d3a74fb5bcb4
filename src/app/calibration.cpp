/*
 * Runs a two-point calibration in which the controls on CAL are the source and workingSettings
 * takes copies of them. A search callback puts the controller into the point's mode and frees the
 * pressure field; the matching OK callback puts the sensor count into its control, sets the mode
 * back and lets cal_calc copy, check and show the result. Saving copies the controls again and
 * sends the whole settings record. Factory values go the other way, into the record first, so they
 * have to reach the controls before cal_calc reads those back.
 */
#include "app/calibration.h"

#include "app/current_link.h"
#include "app/link_guard.h"
#include "app/panels.h"
#include "app/settings_editor.h"
#include "app/uir.h"
#include "device/access.h"
#include "device/commands.h"
#include "device/messages.h"
#include "device/records.h"
#include "link/link.h"
#include "platform/popup.h"
#include "ui/ui.h"
#include "app/working_records.h"

namespace {
// The limits are inclusive. The lowest high point lies above the highest low point, so values that
// pass leave a pressure span of at least 500 - 250 = 250 and a sensor span of at least 1600 - 1250
// = 350; calibrationLine divides by both.
constexpr float kPressureHighMin = 500;
constexpr float kPressureHighMax = 1600;
constexpr uint16_t kSensorHighMin = 1600;
constexpr uint16_t kSensorHighMax = 4095;
constexpr float kPressureLowMax = 250;
constexpr uint16_t kSensorLowMax = 1250;

constexpr int kAdminLevel = 2;
constexpr int kModeIdle = 0;
constexpr int kModeSearchLow = 6;
constexpr int kModeSearchHigh = 7;
constexpr int kSavedBeep = 250;

constexpr char kWriteFailed[] = "Write settings failed!";
constexpr char kSaveFaultyQuestion[] = "The calibration values are out of range:\n%s\nSave them anyway?";

// One calibration point on the panel.
struct CalPoint {
    // pressure and sensor are control IDs on CAL, not readings; mode is what Dive_SetMode gets for
    // the search.
    int pressure;
    int sensor;
    int mode;
};
constexpr CalPoint kLow{CAL_CalP_L, CAL_CalV_L, kModeSearchLow};
constexpr CalPoint kHigh{CAL_CalP_H, CAL_CalV_H, kModeSearchHigh};

int searchPoint(const CalPoint &point)
{
    if (Dive_SetAdmin(kAdminLevel) == 0)
        Dive_SetMode(point.mode);
    // The reference pressure can be typed in whether or not the controller searches.
    SetCtrlAttribute(panels.cal, point.pressure, ATTR_CTRL_MODE, VAL_HOT);
    return 0;
}

// The count is read before the mode goes idle. It travels through the control, since cal_calc
// reads that and not the local; after a failed read the control keeps its old count, and cal_calc
// works with that.
int takePoint(const CalPoint &point)
{
    SetCtrlAttribute(panels.cal, point.pressure, ATTR_CTRL_MODE, VAL_INDICATOR);
    int sensor = 0, current = 0, battery = 0, temperature = 0;
    if (Dive_ReadAdc(sensor, current, battery, temperature) == 0)
        SetCtrlVal(panels.cal, point.sensor, sensor);
    Dive_SetMode(kModeIdle);
    cal_calc();
    return 0;
}

std::string faultOfWorkingRecord()
{
    return calibrationFault(workingSettings.calPressureHigh, workingSettings.calPressureLow,
                            workingSettings.calSensorHigh, workingSettings.calSensorLow);
}

// Values outside the limits are sent only when the user says so.
bool saveConfirmed()
{
    const std::string fault = faultOfWorkingRecord();
    if (fault.empty())
        return true;
    std::string question = kSaveFaultyQuestion;
    // Relies on the text containing %s; 2 is the length of that mark.
    question.replace(question.find("%s"), 2, fault);
    return ConfirmPopup("Warning", question) != 0;
}
}

std::string calibrationFault(float pressureHigh, float pressureLow, uint16_t sensorHigh, uint16_t sensorLow)
{
    if (pressureHigh > kPressureHighMax || pressureHigh < kPressureHighMin)
        return "Pressure H out of range (min. 500)";
    if (sensorHigh > kSensorHighMax || sensorHigh < kSensorHighMin)
        return "Sensor H out of range";
    if (pressureLow > kPressureLowMax)
        return "Pressure L out of range (max. 250)";
    if (sensorLow > kSensorLowMax)
        return "Sensor L out of range";
    return {};
}

CalibrationLine calibrationLine(float pressureHigh, float pressureLow, uint16_t sensorHigh, uint16_t sensorLow)
{
    const float pressureSpan = pressureHigh - pressureLow;
    const int sensorSpan = int(sensorHigh) - int(sensorLow);
    CalibrationLine line;
    // With 1000 and 200 mbar at 2600 and 1000 counts the spans are 800 and 1600: the factor is 0.5
    // and the offset 1000 - (200 * 1600 + 400) / 800 = 599.5, cut to 599.
    line.factor = pressureSpan / float(sensorSpan);
    line.offset = int(double(sensorLow) - (double(pressureLow) * sensorSpan + double(pressureSpan) / 2) / pressureSpan);
    return line;
}

void ReadCalVals()
{
    int sensor = 0;
    double pressure = 0;
    GetCtrlVal(panels.cal, CAL_CalV_H, &sensor);
    workingSettings.calSensorHigh = uint16_t(sensor);
    GetCtrlVal(panels.cal, CAL_CalV_L, &sensor);
    workingSettings.calSensorLow = uint16_t(sensor);
    GetCtrlVal(panels.cal, CAL_CalP_H, &pressure);
    workingSettings.calPressureHigh = float(pressure);
    GetCtrlVal(panels.cal, CAL_CalP_L, &pressure);
    workingSettings.calPressureLow = float(pressure);
}

int cal_calc()
{
    // Changes the record even when a fault follows; the factor and offset shown then stay as they
    // were.
    ReadCalVals();
    const std::string fault = faultOfWorkingRecord();
    if (!fault.empty()) {
        Fehler(fault);
        return 1;
    }
    const CalibrationLine line = calibrationLine(workingSettings.calPressureHigh, workingSettings.calPressureLow,
                                                 workingSettings.calSensorHigh, workingSettings.calSensorLow);
    SetCtrlVal(panels.cal, CAL_NumDruckOffs, line.offset);
    SetCtrlVal(panels.cal, CAL_NumDruckFakt, double(line.factor));
    TRMDatAnz(workingSettings);
    return 0;
}

void MenuCalCallback(int, int, void *, int)
{
    if (!linkOpen())
        return;
    SetCtrlAttribute(panels.test, TEST_TIMER, ATTR_ENABLED, 0);
    for (int view : {panels.meas, panels.test, panels.cal, panels.factory, panels.logfiles})
        HidePanel(view);
    DisplayPanel(panels.cal);
    SetCtrlAttribute(panels.meas, MEAS_TIMER, ATTR_ENABLED, 1);
}

int CalSearchLCallback(int, int, int event, void *, int, int)
{
    return pressedOnline(event) ? searchPoint(kLow) : 0;
}

int CalSearchHCallback(int, int, int event, void *, int, int)
{
    return pressedOnline(event) ? searchPoint(kHigh) : 0;
}

int CalOkLCallback(int, int, int event, void *, int, int)
{
    return pressedOnline(event) ? takePoint(kLow) : 0;
}

int CalOkHCallback(int, int, int event, void *, int, int)
{
    return pressedOnline(event) ? takePoint(kHigh) : 0;
}

int CalSaveCallback(int, int, int event, void *, int, int)
{
    if (!pressedOnline(event))
        return 0;
    ReadCalVals();
    // Asking comes before Dive_SetAdmin, so that a No ends the save before anything goes to the
    // controller.
    if (!saveConfirmed() || Dive_SetAdmin(kAdminLevel) != 0)
        return 0;
    if (Dive_WriteSettings(workingSettings) != 0)
        Fehler(kWriteFailed);
    else
        Dive_Beep(kSavedBeep);
    return 0;
}

int GetFactoryCalCallback(int, int, int event, void *, int, int)
{
    // Checks just the event and not the link, since the values come from workingFactory.
    if (event != EVENT_COMMIT)
        return 0;
    workingSettings.calPressureHigh = workingFactory.factCalPressureHigh;
    workingSettings.calPressureLow = workingFactory.factCalPressureLow;
    workingSettings.calSensorHigh = workingFactory.factCalSensorHigh;
    workingSettings.calSensorLow = workingFactory.factCalSensorLow;
    TRMDatAnz(workingSettings);
    cal_calc();
    return 0;
}

#pragma once

// The program's current link: the one link its views talk over, and the commands,
// message routines and link state under the names the views use. Nothing below
// the app knows of it; there every function is handed its link.

#include "device/controller.h"
#include "device/discovery.h"
#include "link/link.h"

#include <string>
#include <utility>

// The link of this thread: the program's own on its user-interface thread.
Link &currentLink();

// Puts another link in the program's place for its lifetime (tests of a view
// with no link open).
class LinkStandIn {
public:
    explicit LinkStandIn(Link &link);
    ~LinkStandIn();
    LinkStandIn(const LinkStandIn &) = delete;
    LinkStandIn &operator=(const LinkStandIn &) = delete;

private:
    Link *previous_;
};

// The state of the current link.
// Number of the open serial port; 0 = no serial link.
int rs232Port();
// 1 while the TCP link is up.
int tcpConnected();
// Timer() of the last successful exchange.
double lastTalkTime();
inline bool linkOpen() { return currentLink().open(); }
// Closes the current link and forgets its state (tests).
void resetLinkState();

// The message routines on the current link (device/messages.h).
void MELDUNG(const std::string &title, const std::string &text);
void Fehler(const std::string &text);
void Hinweis(const std::string &text);
void Warnung(const std::string &text);

// Each command of Controller under its own name, on the current link.
#define TRM_ON_CURRENT_LINK(command)                                                \
    template <typename... Arguments>                                                \
    auto command(Arguments &&...arguments)                                          \
    {                                                                               \
        return Controller(currentLink()).command(std::forward<Arguments>(arguments)...); \
    }

TRM_ON_CURRENT_LINK(Dive_ReadSettings)
TRM_ON_CURRENT_LINK(Dive_WriteSettings)
TRM_ON_CURRENT_LINK(Dive_ReadFactorySettings)
TRM_ON_CURRENT_LINK(Dive_WriteFactorySettings)
TRM_ON_CURRENT_LINK(Dive_SetToFactory)
TRM_ON_CURRENT_LINK(Dive_GetHWver)
TRM_ON_CURRENT_LINK(Dive_SetHWver)
TRM_ON_CURRENT_LINK(Dive_GetMAC)
TRM_ON_CURRENT_LINK(Dive_SetMAC)
TRM_ON_CURRENT_LINK(Dive_GetErrorList)
TRM_ON_CURRENT_LINK(Dive_GetClock)
TRM_ON_CURRENT_LINK(Dive_SetClock)
TRM_ON_CURRENT_LINK(Dive_GetUserLevel)
TRM_ON_CURRENT_LINK(Dive_ReadPressure)
TRM_ON_CURRENT_LINK(Dive_ReadAdc)
TRM_ON_CURRENT_LINK(Dive_ReadIoState)
TRM_ON_CURRENT_LINK(Dive_ReadSetpoint)
TRM_ON_CURRENT_LINK(Dive_SetMode)
TRM_ON_CURRENT_LINK(Dive_SetOutputs)
TRM_ON_CURRENT_LINK(Dive_SendKeyPress)
TRM_ON_CURRENT_LINK(Dive_SetDAC)
TRM_ON_CURRENT_LINK(Dive_Beep)
TRM_ON_CURRENT_LINK(Dive_SetLcdBacklight)
TRM_ON_CURRENT_LINK(Dive_SetSetpoint)
TRM_ON_CURRENT_LINK(Dive_SetpointToActual)
TRM_ON_CURRENT_LINK(Dive_DeletePasswords)
TRM_ON_CURRENT_LINK(Dive_GetRuntime)
TRM_ON_CURRENT_LINK(Dive_SetRuntime)
TRM_ON_CURRENT_LINK(Dive_FactEnable)
TRM_ON_CURRENT_LINK(Dive_SetAdmin)
TRM_ON_CURRENT_LINK(Dive_GetLogList)
TRM_ON_CURRENT_LINK(Dive_GetLogInfo)
TRM_ON_CURRENT_LINK(Dive_GetLogFile)
TRM_ON_CURRENT_LINK(Dive_DeleteLogFile)
TRM_ON_CURRENT_LINK(Dive_InitRS232)
TRM_ON_CURRENT_LINK(Dive_InitRS232Device)
TRM_ON_CURRENT_LINK(Dive_CloseRS232)
TRM_ON_CURRENT_LINK(Dive_InitTCP)
TRM_ON_CURRENT_LINK(Dive_TcpServer)
TRM_ON_CURRENT_LINK(Dive_CloseTCP)
TRM_ON_CURRENT_LINK(Dive_ReadVersion)

#undef TRM_ON_CURRENT_LINK

// The system state, which the status line shows once read (app/status_line.h).
int Dive_ReadSystemState(int &state);

// Discovery on the current link (device/discovery.h).
int Dive_SearchUdp(UdpDeviceList &list);

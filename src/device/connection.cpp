#include "device/connection.h"

#include "device/controller.h"
#include "device/messages.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace {
// Leaves value alone unless the read succeeds, so a default set by the caller survives a failure.
// The registry's own result is passed on, which lets load() tell an absent value from an
// unreadable one.
int readNumber(const char *name, int &value)
{
    unsigned long number = 0;
    const int result = RegReadULong(REGKEY_HKCU, kAppRegistryKey, name, &number);
    if (result == 0)
        value = int(number);
    return result;
}
}

StoredChoice Connection::load()
{
    StoredChoice stored;
    LinkChoice &choice = stored.choice;
    const int modeRead = readNumber("ComMode", choice.kind);
    // A missing "ComMode" alone counts as a first start; the port and server name are then not
    // even looked at.
    if (modeRead == kRegNoValue) {
        stored.complete = false;
        stored.nothingStored = true;
        return stored;
    }
    if (modeRead != 0)
        stored.complete = false;
    // When "ComMode" exists but could not be read, kind is still the default TCP, so the server
    // name is the value tried next.
    if (choice.kind == LinkChoice::Serial) {
        if (readNumber("ComPort", choice.port) != 0)
            stored.complete = false;
    } else if (RegReadString(REGKEY_HKCU, kAppRegistryKey, "ServerName", choice.server, kServerNameBuffer) != 0) {
        // Whatever a failed read may have left in the string is dropped, so the choice shows an
        // empty name.
        choice.server.clear();
        stored.complete = false;
    }
    return stored;
}

std::optional<LinkChoice> Connection::stored()
{
    const StoredChoice stored = load();
    if (!stored.complete)
        return std::nullopt;
    return stored.choice;
}

std::optional<int> Connection::storedPort()
{
    int port = 0;
    if (readNumber("ComPort", port) != 0)
        return std::nullopt;
    return port;
}

// Each write is tried even if an earlier one failed, so false can mean that some of the new values
// are already stored.
bool Connection::store(const LinkChoice &choice)
{
    const int modeWritten = RegWriteULong(REGKEY_HKCU, kAppRegistryKey, "ComMode", unsigned(choice.kind));
    const int portWritten = RegWriteULong(REGKEY_HKCU, kAppRegistryKey, "ComPort", unsigned(choice.port));
    const int serverWritten = RegWriteString(REGKEY_HKCU, kAppRegistryKey, "ServerName", choice.server);
    return modeWritten == 0 && portWritten == 0 && serverWritten == 0;
}

bool Connection::storeKind(const LinkChoice &choice)
{
    // The value of the other kind is left in the registry, so switching from TCP to serial does
    // not lose the server name.
    const int written = choice.kind == LinkChoice::Serial
                            ? RegWriteULong(REGKEY_HKCU, kAppRegistryKey, "ComPort", unsigned(choice.port))
                            : RegWriteString(REGKEY_HKCU, kAppRegistryKey, "ServerName", choice.server);
    const int modeWritten = RegWriteULong(REGKEY_HKCU, kAppRegistryKey, "ComMode", unsigned(choice.kind));
    return written == 0 && modeWritten == 0;
}

int Connection::open(const LinkChoice &choice)
{
    // Held in a named object so that it lasts through the whole attempt, until the function
    // returns.
    const OpeningLink opening(link_);
    Controller controller(link_);
    if (choice.kind == LinkChoice::Serial)
        return controller.Dive_InitRS232(choice.port, kSerialProbes);
    return controller.Dive_InitTCP(choice.server.c_str(), choice.tcpPort, kTcpAttempts);
}

void Connection::close()
{
    Controller controller(link_);
    controller.Dive_CloseRS232();
    controller.Dive_CloseTCP();
}

LinkChoice Connection::current() const
{
    const Transport *line = link_.active();
    LinkChoice choice;
    choice.kind = link_.kind() == LinkKind::Tcp ? LinkChoice::Tcp : LinkChoice::Serial;
    // Without an active line the port is 0, which as a choice means search.
    choice.port = line ? line->serialPort() : 0;
    const TcpServerAddress server = Controller(link_).Dive_TcpServer();
    choice.server = server.server;
    choice.tcpPort = server.port;
    return choice;
}

int Connection::reopen(const LinkChoice &choice)
{
    const OpeningLink opening(link_);
    Controller controller(link_);
    if (choice.kind == LinkChoice::Tcp) {
        controller.Dive_CloseTCP();
        // Both branches close and then wait before trying again. TCP also hands the 1 s on as its
        // pause argument, which open() leaves at the default 0.
        link_.pause(kRestartPause);
        // A restarting controller refuses connections until it is up again.
        return controller.Dive_InitTCP(choice.server.c_str(), choice.tcpPort, kReopenAttempts, kRestartPause);
    }
    controller.Dive_CloseRS232();
    link_.pause(kRestartPause);
    // Created after the close and the wait, so it spans just the probing.
    const QuietMode quiet(link_);
    return controller.Dive_InitRS232(choice.port, kReopenAttempts);
}

void Connection::enterOffline()
{
    Fehler(link_, "TRM_Init failed - OFFLINE mode");
    if (link_.kind() == LinkKind::Serial)
        link_.close();
}

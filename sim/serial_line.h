#pragma once

#include "framing.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>

class QSocketNotifier;
class QTimer;

// The controller's serial line: a pseudo-terminal whose slave side the program
// opens. The simulator keeps a slave descriptor of its own open, so the master
// side never sees a hang-up while the program closes and reopens the port.
class SimSerialLine : public QObject {
    Q_OBJECT
public:
    using RequestHandler = std::function<void(const std::vector<uint8_t> &wire, const SimFrame &frame, bool crcOk)>;

    explicit SimSerialLine(RequestHandler onRequest, QObject *parent = nullptr);
    ~SimSerialLine() override;

    // baud > 0 paces the line both ways as a real one at that rate, 8N1: output
    // leaves no faster, and a request counts as received only once its last
    // byte would have arrived.
    bool open(const QString &link, int baud, QString *error);
    QString devicePath() const { return devicePath_; }

    void send(const QByteArray &bytes);
    // While deaf (a restarting controller) everything received is dropped.
    void setDeaf(bool deaf);
    // Nothing on its way in or out: text of the controller's own fits in here.
    bool idle() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        uint8_t byte;
        Clock::time_point due;   // when its stop bit is through
    };

    void readMaster();
    void queueInput(const uint8_t *bytes, size_t count);
    void deliverInput();
    void writeUnpaced();
    void writePaced();
    qsizetype writeMaster(qsizetype count);
    Clock::duration byteTime() const;

    RequestHandler onRequest_;
    SimFrameParser parser_;
    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
    QString link_;
    int baud_ = 0;
    QByteArray outgoing_;
    QSocketNotifier *readNotifier_ = nullptr;
    QSocketNotifier *writeNotifier_ = nullptr;   // waits for room when the line is not read
    QTimer *paceTimer_ = nullptr;
    QTimer *inputTimer_ = nullptr;
    std::deque<Arrival> incoming_;               // paced input not yet through the line
    Clock::time_point lineFreeAt_;               // when the last queued byte is through
    std::deque<Clock::time_point> outgoingDue_;  // paced output: when each byte of outgoing_ is through
    Clock::time_point outputFreeAt_;             // when the last of them is
    bool deaf_ = false;
};

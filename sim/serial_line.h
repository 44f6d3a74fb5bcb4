#pragma once

#include "framing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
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

    // baud > 0 paces output as on a real line at that rate, 8N1.
    bool open(const QString &link, int baud, QString *error);
    QString devicePath() const { return devicePath_; }

    void send(const QByteArray &bytes);

private:
    void readMaster();
    void writeUnpaced();
    void writePaced();
    qsizetype writeMaster(qsizetype count);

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
    QElapsedTimer paceClock_;                    // runs since the line went busy
    qint64 pacedBytes_ = 0;                      // bytes written since then
};

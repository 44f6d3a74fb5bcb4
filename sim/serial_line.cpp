/*
 * Plays a serial port on a pseudo-terminal, paced at a baud rate or not. Bytes read from the
 * master go straight to the frame parser when unpaced; when paced they wait in a queue, each with
 * its due time, until a timer hands them over. Output gathers in one buffer, which a write
 * notifier drains when unpaced and a timer drains by due times when paced. open() creates the
 * descriptors, notifiers and timers these paths use, so it comes first.
 */
#include "serial_line.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kBitsPerByte = 10;   // start bit, 8 data bits, stop bit

using Clock = std::chrono::steady_clock;

// Lets the timer fire at the deadline, not a tick later: it sleeps whole
// milliseconds while more than one is left, then comes back at once until due.
void fireAt(QTimer *timer, Clock::time_point due)
{
    // With 2.6 ms left the timer sleeps 2 ms; the next call finds 0.6 ms, floors it to 0 and fires
    // at once. An overdue time comes out negative and is raised to 0.
    const auto left = std::chrono::floor<std::chrono::milliseconds>(due - Clock::now());
    timer->start(int(std::max<int64_t>(0, left.count())));
}

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool makeRaw(int fd)
{
    termios attributes{};
    if (tcgetattr(fd, &attributes) != 0)
        return false;
    cfmakeraw(&attributes);
    return tcsetattr(fd, TCSANOW, &attributes) == 0;
}

// Only a link of our own kind is replaced; any other file stays untouched.
bool placeLink(const QString &link, const QString &target, QString *error)
{
    const QFileInfo existing(link);
    // True for a dangling link as well, so one left behind by a run that never reached its
    // destructor is replaced. Without the removal QFile::link() would fail on the existing name.
    if (existing.isSymLink())
        QFile::remove(link);
    if (!QFile::link(target, link)) {
        *error = QStringLiteral("cannot create link %1 to %2").arg(link, target);
        return false;
    }
    return true;
}

} // namespace

// The parser is built from the member, since the parameter has been moved from by then; this
// relies on onRequest_ being declared before parser_.
SimSerialLine::SimSerialLine(RequestHandler onRequest, QObject *parent)
    : QObject(parent), onRequest_(std::move(onRequest)), parser_(onRequest_)
{
}

SimSerialLine::~SimSerialLine()
{
    // The notifiers go before the descriptor they watch is closed. link_ is set only after the
    // link was made, so a failed open() never leads to removing a file that was already there.
    delete readNotifier_;
    delete writeNotifier_;
    if (!link_.isEmpty())
        QFile::remove(link_);
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool SimSerialLine::open(const QString &link, int baud, QString *error)
{
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        *error = systemError("openpty");
        return false;
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // readMaster() reads until nothing is left and relies on read() failing then; a blocking
    // descriptor would hang the event loop there, and in a write to a full pseudo-terminal.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Otherwise the terminal layer would echo the replies back as input and translate some of the
    // binary bytes.
    if (!makeRaw(slave_)) {
        *error = systemError("raw mode on the pseudo-terminal");
        return false;
    }
    devicePath_ = QString::fromLocal8Bit(ttyname(slave_));
    if (!link.isEmpty()) {
        if (!placeLink(link, devicePath_, error))
            return false;
        link_ = link;
    }
    baud_ = baud;
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &SimSerialLine::readMaster);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    // A write notifier fires for as long as there is room, so it is on only while output is left
    // over.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &SimSerialLine::writeUnpaced);
    paceTimer_ = new QTimer(this);
    paceTimer_->setTimerType(Qt::PreciseTimer);
    paceTimer_->setSingleShot(true);
    connect(paceTimer_, &QTimer::timeout, this, &SimSerialLine::writePaced);
    inputTimer_ = new QTimer(this);
    inputTimer_->setTimerType(Qt::PreciseTimer);
    inputTimer_->setSingleShot(true);
    connect(inputTimer_, &QTimer::timeout, this, &SimSerialLine::deliverInput);
    return true;
}

void SimSerialLine::readMaster()
{
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0)
            return;
        // Reading goes on while deaf, so that the bytes are used up and do not turn up later as
        // fresh input.
        if (deaf_)
            continue;
        if (baud_ > 0)
            queueInput(buffer, size_t(count));
        else
            parser_.feed(buffer, size_t(count));
    }
}

SimSerialLine::Clock::duration SimSerialLine::byteTime() const
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(kBitsPerByte) / baud_));
}

void SimSerialLine::queueInput(const uint8_t *bytes, size_t count)
{
    // An idle line starts from now, a busy one behind the byte queued last. At 9600 baud a byte
    // takes 10 / 9600 s, so three bytes read at once on an idle line are due after about 1.04,
    // 2.08 and 3.13 ms.
    lineFreeAt_ = std::max(lineFreeAt_, Clock::now());
    for (size_t i = 0; i < count; ++i) {
        lineFreeAt_ += byteTime();
        incoming_.push_back({bytes[i], lineFreeAt_});
    }
    // A running timer is already set for an earlier byte and will be set again from there.
    if (!inputTimer_->isActive())
        deliverInput();
}

// Hands the parser what has come through the line by now, then waits for the rest.
void SimSerialLine::deliverInput()
{
    const Clock::time_point now = Clock::now();
    std::vector<uint8_t> through;
    while (!incoming_.empty() && incoming_.front().due <= now) {
        through.push_back(incoming_.front().byte);
        incoming_.pop_front();
    }
    if (!through.empty())
        parser_.feed(through.data(), through.size(), now);
    if (!incoming_.empty())
        fireAt(inputTimer_, incoming_.front().due);
}

// Switching either way drops queued input and any half-read frame, but output still goes out. A
// timer left running does no harm: deliverInput() copes with an empty queue.
void SimSerialLine::setDeaf(bool deaf)
{
    deaf_ = deaf;
    incoming_.clear();
    parser_.reset();
}

bool SimSerialLine::idle() const
{
    return incoming_.empty() && !parser_.midFrame() && outgoing_.isEmpty();
}

void SimSerialLine::send(const QByteArray &bytes)
{
    if (master_ < 0 || bytes.isEmpty())
        return;
    // Taken before the append: leftover output means the notifier or the timer is already armed
    // and will carry the new bytes too.
    const bool idle = outgoing_.isEmpty();
    outgoing_.append(bytes);
    if (baud_ <= 0) {
        if (idle)
            writeUnpaced();
        return;
    }
    outputFreeAt_ = std::max(outputFreeAt_, Clock::now());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        outputFreeAt_ += byteTime();
        outgoingDue_.push_back(outputFreeAt_);
    }
    if (idle)
        fireAt(paceTimer_, outgoingDue_.front());
}

void SimSerialLine::writeUnpaced()
{
    writeMaster(outgoing_.size());
    writeNotifier_->setEnabled(!outgoing_.isEmpty());
}

// Writes each byte once its last bit would have left a real line.
void SimSerialLine::writePaced()
{
    const Clock::time_point now = Clock::now();
    qsizetype due = 0;
    while (due < qsizetype(outgoingDue_.size()) && outgoingDue_[size_t(due)] <= now)
        ++due;
    const qsizetype written = due > 0 ? writeMaster(due) : 0;
    // Entry i belongs to byte i of outgoing_, and writeMaster() has just removed this many bytes
    // there, so the same number must go here, even after a short write.
    outgoingDue_.erase(outgoingDue_.begin(), outgoingDue_.begin() + written);
    if (written < due)
        paceTimer_->start(1);   // the pseudo-terminal is full: the program is not reading
    else if (!outgoingDue_.empty())
        fireAt(paceTimer_, outgoingDue_.front());
}

// Returns how many bytes were taken, possibly fewer than count. A full terminal and an error both
// give 0 and leave the bytes in outgoing_ for another try.
qsizetype SimSerialLine::writeMaster(qsizetype count)
{
    const ssize_t written = ::write(master_, outgoing_.constData(), size_t(count));
    if (written <= 0)
        return 0;
    outgoing_.remove(0, qsizetype(written));
    return qsizetype(written);
}

#pragma once

#include "link/frame_parser.h"
#include "link/transport.h"

#include <cstdint>
#include <functional>
#include <vector>

// A line in memory, for tests and fuzzing: the bytes the "controller" sends are
// queued with supply, or made by a responder from each frame written. Nothing
// ever waits: a read that finds too few bytes fails at once, as a time-out would.
class MemoryTransport : public Transport, private StreamSource, private BufferedSource {
public:
    // How replies are received: as the serial line does, or as the TCP buffer does.
    enum class Style { Stream, Buffered };
    using Responder = std::function<void(const std::vector<uint8_t> &frame, MemoryTransport &line)>;

    explicit MemoryTransport(Style style = Style::Stream) : style_(style) {}

    void supply(const uint8_t *bytes, size_t count);
    void setResponder(Responder responder) { responder_ = std::move(responder); }
    const std::vector<std::vector<uint8_t>> &frames() const { return frames_; }
    size_t pending() const { return input_.size() - next_; }

    LinkKind kind() const override { return LinkKind::Memory; }
    void discardInput() override;
    int write(const uint8_t *frame, int length) override;
    int receive(ProtoMessage &msg) override;

private:
    int read(uint8_t *bytes, int count) override;
    bool pump() override { return false; }
    int buffered() const override { return int(pending()); }
    const uint8_t *front() const override { return input_.data() + next_; }
    int take(uint8_t *bytes, int count) override;

    Style style_;
    Responder responder_;
    std::vector<uint8_t> input_;
    size_t next_ = 0;
    std::vector<std::vector<uint8_t>> frames_;
};

/*
 * Opens the dispatcher on the pseudo-terminal slave and sends its notifications through the test
 * thread's message loop. There, data-available messages are counted and, while readInHandler is
 * set, drained into received before the test's own hook sees them. The window and threshold are
 * set only after OpenPort returns 0, and PumpUntil, SendAll and CpuShareOver all move forward only
 * by pumping that loop.
 */
#include "PosixPortFixture.h"

#include <sys/resource.h>

PosixPortTest::PosixPortTest(PtySlave slave)
    : pty(slave),
      loop([this](const TSioMessage& message) {
          if (message.Msg == sio::TriggerMsgAvail) {
              ++availNotifications;
              // WParam holds the announced byte count; checking readInHandler on each turn lets a
              // test leave the bytes in the port.
              for (std::uintptr_t i = 0; readInHandler && i < message.WParam; ++i)
                  received.push_back(static_cast<char>(port.ReadChar()));
          }
          if (onMessage) onMessage(message);
          return std::intptr_t{0};
      }) {}

PosixPortTest::~PosixPortTest() {
    // Cleared before closing, so that closing cannot call a hook that captured test-body locals
    // already destroyed.
    onMessage = nullptr;
    port.ClosePort();
}

std::int32_t PosixPortTest::Open(std::uint16_t outSize) {
    const std::int32_t result = port.OpenPort(pty.SlavePath(), 9600, sio::NoParity, 8, 1, 4096,
                                              outSize, sio::LineOptDtr | sio::LineOptRts);
    if (result == 0) {
        port.AttachWindow(&loop);
        port.RecomputeHandlerNeed(1);
        port.SetAvailThreshold(1);
    }
    return result;
}

bool PosixPortTest::PumpUntil(const std::function<bool()>& condition,
                              std::chrono::milliseconds limit) {
    return WaitUntil(condition, limit,
                     [this] { loop.WaitAndPumpOne(std::chrono::milliseconds(1)); });
}

void PosixPortTest::SendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto piece = static_cast<std::uint32_t>(
            std::min<std::size_t>(bytes.size() - done, port.OutputFree()));
        // When the ring is full, piece is 0; that case and a failed SendBlock both fall through to
        // wait for room, so no bytes are skipped.
        if (piece > 0 && port.SendBlock(bytes.data() + done, piece) == 0) {
            done += piece;
            continue;
        }
        // On timeout, ASSERT_TRUE returns from this function with the rest of the bytes unsent.
        ASSERT_TRUE(PumpUntil([&] { return port.OutputFree() > 0; }));
    }
}

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

double PosixPortTest::CpuShareOver(std::chrono::milliseconds window) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    // The window itself is what is measured; the loop keeps delivering notifications meanwhile.
    WaitUntil([&] { return Clock::now() - start >= window; }, window * 2,
              [this] { loop.WaitAndPumpOne(std::chrono::milliseconds(50)); });
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // User plus system CPU time divided by wall time; for example, 0.05 s of CPU over a 0.5 s
    // window gives 0.1.
    return (CpuSeconds() - cpuStart) / wall;
}

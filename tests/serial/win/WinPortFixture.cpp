/*
 * Sets up the fixture so the port targets the peer's COM number at 115200 baud, with each
 * data-available notification appending the announced bytes to received. The waiting helpers pump
 * this thread's notifications between checks, so data keeps arriving while a test waits. CPU use
 * comes from GetProcessTimes. The pattern and hash helpers rebuild the peer's byte stream and
 * checksum so tests can compare against what the far end sent and saw.
 */
#include "WinPortFixture.h"

#include <windows.h>

#include "PeerProtocol.h"
#include "serial/dispatch/SioNotifier.h"
#include "support/WaitUntil.h"

WinComPortTest::WinComPortTest() {
    port.SetComNumber(peer.ComNumber());
    port.SetBaud(115200);
    port.OnTriggerAvail = [this](TSioPort p, std::uint16_t count) {
        // Reads exactly the announced count, one ReadChar per byte, keeping arrival order.
        for (std::uint16_t i = 0; i < count; ++i) received.push_back(p->ReadChar());
    };
}

bool WinComPortTest::PumpUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds limit) {
    // Without this pump, notifications for this thread would not be delivered during the wait.
    return WaitUntil(condition, limit, [] { TSioNotifier::PumpCallingThread(); });
}

void WinComPortTest::SendAll(const std::string& bytes) {
    // Pieces are 1024 bytes, each queued only when it fits the 4096-byte ring. With 3500 pending,
    // a piece waits until no more than 3072 remain.
    const std::size_t size = 4096;  // the port's output ring
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1024);
        ASSERT_TRUE(PumpUntil([&] { return port.OutputPending() + piece <= size; }));
        port.WriteString(bytes.substr(done, piece));
        done += piece;
    }
}

double ProcessCpuSeconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        // FILETIME counts 100 ns units in two 32-bit halves. 25,000,000 units make 2.5 s.
        return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

double WinComPortTest::CpuShareOver(std::chrono::milliseconds window) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    // Twice the window bounds the wait. Sleep(20) keeps the waiting loop itself from adding much
    // CPU. The share is CPU seconds over wall seconds, so 0.15 s over 3 s gives 0.05.
    WaitUntil([&] { return Clock::now() - start >= window; }, window * 2, [] {
        TSioNotifier::PumpCallingThread();
        Sleep(20);
    });
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (ProcessCpuSeconds() - cpuStart) / wall;
}

std::string PatternBytes(std::uint64_t first, std::size_t count) {
    std::string bytes(count, '\0');
    // Byte i is the peer's pattern at position first+i, so a piece built from an offset continues
    // the stream already sent.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(peer::PatternByte(first + i));
    return bytes;
}

std::uint64_t PeerHash(const std::string& bytes) {
    // FNV-1a from the peer's offset basis, fed one unsigned byte at a time, so it equals the
    // peer's hash of the same bytes.
    std::uint64_t hash = peer::kFnvOffset;
    for (char c : bytes) hash = peer::Fnv1a(hash, static_cast<std::uint8_t>(c));
    return hash;
}

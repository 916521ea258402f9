/*
 * Tests the overlapped read helper against a named pipe. Each read first gets the overlapped
 * record from Prepare and starts ReadFile. It then hands ReadFile's result to Finish, which ends
 * on completion, on the wake event or on the time limit. Finish reports the outcome as Ok, Pended,
 * Interrupted, Bytes and Error. The fixture creates the record and the wake event before every
 * test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "serial/win/SioWin32Io.h"
#include "serial/win/SioWin32Windows.h"

namespace {

// Both ends of an overlapped named pipe, standing in for a device: a read on it stays pending
// until the other end writes.
class PipePair {
  public:
    PipePair() {
        // The process id and a counter that rises with each pipe keep every name unique, within
        // one run and between runs side by side.
        const std::string name = "\\\\.\\pipe\\rostermate-io-test-" +
                                 std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(++serial_);
        // Only the server end is overlapped, because it is the handle the helper waits on. The
        // pipe is a single byte-mode instance with 4096-byte buffers.
        server_ = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
        // OPEN_EXISTING needs the server created first. The client is not overlapped, so Send's
        // WriteFile with no record completes before it returns.
        client_ = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    }
    ~PipePair() {
        if (client_ != INVALID_HANDLE_VALUE) ::CloseHandle(client_);
        if (server_ != INVALID_HANDLE_VALUE) ::CloseHandle(server_);
    }
    // A failed creation leaves INVALID_HANDLE_VALUE, and SetUp stops the test on it.
    bool Valid() const {
        return server_ != INVALID_HANDLE_VALUE && client_ != INVALID_HANDLE_VALUE;
    }
    HANDLE Device() const { return server_; }
    void Send(const std::string& text) const {
        DWORD written = 0;
        ::WriteFile(client_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

  private:
    static inline int serial_ = 0;
    HANDLE server_ = INVALID_HANDLE_VALUE;
    HANDLE client_ = INVALID_HANDLE_VALUE;
};

class SioWin32IoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pipe.Valid());
        ASSERT_TRUE(io.Create());
        ASSERT_TRUE(wake.Create(false));
    }
    // Starts a read of up to 8 bytes into `buffer` and finishes it.
    TSioIoOutcome Read(DWORD limitMs, HANDLE wakeHandle) {
        // The byte count is passed as nullptr because an overlapped read reports it through the
        // record, which Finish collects.
        const BOOL started = ::ReadFile(pipe.Device(), buffer, 8, nullptr, io.Prepare());
        return io.Finish(pipe.Device(), started, wakeHandle, limitMs);
    }

    PipePair pipe;
    TSioWin32Overlapped io;
    TSioWin32Event wake;
    char buffer[8] = {};
};

}  // namespace

TEST_F(SioWin32IoTest, WaitingReadEndsWithItsBytes) {
    pipe.Send("abc");
    // The bytes are already in the pipe, so the read may end at once or pend briefly. Either way
    // Finish returns all 3.
    const TSioIoOutcome outcome = Read(5000, wake.Get());
    EXPECT_TRUE(outcome.Ok);
    EXPECT_FALSE(outcome.Interrupted);
    ASSERT_EQ(outcome.Bytes, 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(SioWin32IoTest, WakeUpCancelsAPendingReadAndTheRecordIsFreeAfterwards) {
    // The event is set before the read starts and nothing has been written. The read therefore
    // pends and Finish is ended by the wake, with no bytes.
    wake.Set();
    const TSioIoOutcome woken = Read(5000, wake.Get());
    EXPECT_TRUE(woken.Pended);
    EXPECT_TRUE(woken.Interrupted);
    EXPECT_FALSE(woken.Ok);
    EXPECT_EQ(woken.Bytes, 0u);
    // Bytes sent after the cancel go to the next read, not into the abandoned one.
    pipe.Send("xy");
    const TSioIoOutcome next = Read(5000, wake.Get());
    ASSERT_TRUE(next.Ok);
    ASSERT_EQ(next.Bytes, 2u);
    EXPECT_EQ(std::string(buffer, 2), "xy");
}

TEST_F(SioWin32IoTest, TimeLimitEndsAReadThatNothingAnswers) {
    const auto start = std::chrono::steady_clock::now();
    // With no wake handle, only the 50 ms limit can end the wait. The 5 s bound shows the limit
    // was honoured rather than waiting on indefinitely.
    const TSioIoOutcome outcome = Read(50, nullptr);
    EXPECT_TRUE(outcome.Interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SioWin32IoTest, ImmediateFailureCarriesTheSystemsNumber) {
    // A read on a handle that is not open fails without ever pending.
    const BOOL started = ::ReadFile(INVALID_HANDLE_VALUE, buffer, 8, nullptr, io.Prepare());
    // The read never pended, so the outcome carries the system's error number instead of a wait
    // result.
    const TSioIoOutcome outcome = io.Finish(INVALID_HANDLE_VALUE, started, wake.Get(), 5000);
    EXPECT_FALSE(outcome.Ok);
    EXPECT_FALSE(outcome.Pended);
    EXPECT_EQ(outcome.Error, static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
}

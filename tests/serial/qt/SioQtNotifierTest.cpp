// The notification object: messages from worker threads run on the GUI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "serial/errors/SioExceptionDisplay.h"
#include "serial/qt/SioQtNotifier.h"
#include "support/QtWaitUntil.h"

namespace {

// Sets only Msg and WParam, the two fields these procedures read.
TSioMessage Message(std::uint32_t msg, std::uintptr_t w = 0) {
    TSioMessage m;
    m.Msg = msg;
    m.WParam = w;
    return m;
}

}  // namespace

TEST(SioQtNotifier, SendRunsOnTheOwnerThreadAndReturnsItsResult) {
    std::vector<std::uint32_t> seen;
    bool onGui = true;
    const auto gui = std::this_thread::get_id();
    // The procedure records each message and whether it ran on the thread that built the notifier.
    // It answers twice WParam, so Send's result proves the value came back from it.
    TSioQtNotifier notifier([&](const TSioMessage& m) {
        onGui = onGui && std::this_thread::get_id() == gui;
        seen.push_back(m.Msg);
        return static_cast<std::intptr_t>(m.WParam * 2);
    });
    std::optional<std::intptr_t> answer;
    std::atomic<bool> done{false};
    // Post returns at once, while Send blocks the worker until the procedure has run; seen being
    // 1, 2 shows a posted message runs before a later send.
    std::thread worker([&] {
        notifier.Post(Message(1));
        answer = notifier.Send(Message(2, 21), std::chrono::seconds(10));
        done = true;
    });
    // The worker can only finish while this thread processes Qt events inside QtWaitUntil.
    EXPECT_TRUE(QtWaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(onGui);
    // From the owner thread itself the procedure runs at once.
    EXPECT_EQ(notifier.Send(Message(3, 5), std::chrono::milliseconds(1)), 10);
}

TEST(SioQtNotifier, AMessageWhoseSenderGaveUpIsDropped) {
    int calls = 0;
    TSioQtNotifier notifier([&](const TSioMessage&) {
        ++calls;
        return std::intptr_t{0};
    });
    std::optional<std::intptr_t> answer = 7;
    // Nothing processes events while the worker waits, so its 20 ms Send times out and yields an
    // empty optional.
    std::thread worker([&] { answer = notifier.Send(Message(1), std::chrono::milliseconds(20)); });
    worker.join();  // nobody pumped: the send gave up
    EXPECT_FALSE(answer.has_value());
    // Processing events and PumpOne afterwards both find nothing to run: the abandoned message was
    // removed, so the procedure never runs for a sender that stopped waiting.
    QCoreApplication::processEvents();
    EXPECT_FALSE(notifier.PumpOne());
    EXPECT_EQ(calls, 0);
}

TEST(SioQtNotifier, AnExceptionIsShownOnceAfterTheSenderWasReleased) {
    std::vector<std::string> shown;
    const TSioExceptionDisplay previous =
        SetSioExceptionDisplay([&](const std::string& text) { shown.push_back(text); });
    TSioQtNotifier notifier(
        [](const TSioMessage&) -> std::intptr_t { throw std::runtime_error("handler failed"); });
    std::optional<std::intptr_t> answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = notifier.Send(Message(1), std::chrono::seconds(10));
        done = true;
    });
    EXPECT_TRUE(QtWaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(answer.has_value());  // released without an answer
    // The exception's text reaches the display exactly once instead of being handed to the waiting
    // worker.
    EXPECT_EQ(shown, std::vector<std::string>{"handler failed"});
    SetSioExceptionDisplay(previous);
}

TEST(SioQtNotifier, DestructionReleasesWaitingSenders) {
    auto notifier =
        std::make_unique<TSioQtNotifier>([](const TSioMessage&) { return std::intptr_t{1}; });
    std::atomic<bool> done{false};
    std::optional<std::intptr_t> answer = 7;
    std::thread worker([&] {
        answer = notifier->Send(Message(1), std::chrono::seconds(30));
        done = true;
    });
    // Waiting until the message is queued ensures the reset below happens while the worker is
    // blocked inside Send.
    ASSERT_TRUE(WaitUntil([&] { return notifier->PendingCount() == 1; }));
    // Destroying the notifier must wake the worker with no answer; otherwise the join would wait
    // out the 30-second timeout.
    notifier.reset();
    worker.join();
    EXPECT_FALSE(answer.has_value());
}

// The timer on a real clock: short intervals and bounded waits.

#include "ExtCtrls.h"
#include "Forms.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace platform;

namespace {

// Runs the event loop for about ms milliseconds, calling step every few milliseconds.
void RunFor(int ms, const std::function<void()>& step = {})
{
    QElapsedTimer clock;
    clock.start();
    // The clock is read only between steps, so the run may end a little after ms. Timers fire
    // inside qWait, which runs the event loop, and never during step.
    while (clock.elapsed() < ms) {
        QTest::qWait(10);
        if (step)
            step();
    }
}

class Timer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts ticks for the tests that don't put a handler of their own in its place.
        timer->OnTimer = [this](TObject*) { ++ticks; };
    }

    // Declared before timer, whose initializer takes owner.get(). Freeing the owner frees the
    // timer, so no test deletes it.
    std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
    TTimer* timer = new TTimer(owner.get());
    int ticks = 0;
};

TEST_F(Timer, StartsEnabledWithASecond)
{
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000u);
}

TEST_F(Timer, TicksEveryInterval)
{
    timer->SetInterval(20);
    // Returns as soon as the third tick is in, after about 60 ms; the 2000 ms only bound a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([this] { return ticks >= 3; }, 2000));
}

// Were the countdown restarted by every write, a 200 ms timer written every 50 ms would never tick.
TEST_F(Timer, WritingTheSameIntervalOrStateKeepsTheCountdown)
{
    timer->SetInterval(200);
    RunFor(700, [this] {
        timer->SetInterval(200);
        timer->SetEnabled(true);
    });
    EXPECT_GE(ticks, 1);
}

TEST_F(Timer, ARealChangeOfTheIntervalRestartsTheCountdown)
{
    timer->SetInterval(300);
    // Starts at 301 and then alternates with 300, so each write differs from the interval in
    // force. With a write about every 10 ms no countdown reaches its end, while one left alone
    // would tick twice in 700 ms.
    Cardinal next = 301;
    RunFor(700, [this, &next] {
        timer->SetInterval(next);
        next = next == 300 ? 301 : 300;
    });
    EXPECT_EQ(ticks, 0);
}

TEST_F(Timer, NoTicksWithIntervalZeroOrWhileDisabled)
{
    timer->SetInterval(0);
    RunFor(120);
    EXPECT_EQ(ticks, 0);

    // No events run between this line and the next, so the timer cannot tick before it is
    // disabled.
    timer->SetInterval(10);
    timer->SetEnabled(false);
    RunFor(120);
    EXPECT_EQ(ticks, 0);

    timer->SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([this] { return ticks >= 1; }, 2000));
}

TEST_F(Timer, AnExceptionInATickGoesToTheApplicationsHandlerAndTickingGoesOn)
{
    std::vector<String> messages;
    std::vector<TObject*> senders;
    const auto previous = Application->OnException;
    Application->OnException = [&](TObject* Sender, const std::exception& E) {
        senders.push_back(Sender);
        messages.push_back(E.what());
    };
    timer->OnTimer = [](TObject*) { throw Exception("fallo en el temporizador"); };
    timer->SetInterval(10);

    const bool reached = QTest::qWaitFor([&] { return messages.size() >= 3; }, 2000);
    // Put back before the assertions: ASSERT_FALSE may leave the function, and the handler refers
    // to its local vectors.
    Application->OnException = previous;

    EXPECT_TRUE(reached);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "fallo en el temporizador");
    EXPECT_EQ(senders.front(), timer);
}

} // namespace

// A native timer cannot be started from a thread other than its own: the change raises and the
// timer keeps what it had, for both settings.
TEST_F(Timer, AChangeTheNativeTimerRefusesLeavesTheValueAsItWas)
{
    struct Row {
        const char* name;
        std::function<void(TTimer*)> before;
        std::function<void(TTimer*)> change;
    };
    // Each before leaves the native timer stopped, by state or by zero interval, so that change
    // has to start it.
    const Row rows[] = {
        { "enabling", [](TTimer* t) { t->SetEnabled(false); }, [](TTimer* t) { t->SetEnabled(true); } },
        { "an interval", [](TTimer* t) { t->SetInterval(0); }, [](TTimer* t) { t->SetInterval(50); } },
    };
    for (const Row& row : rows) {
        TTimer refused(owner.get());
        row.before(&refused);
        const bool enabled = refused.Enabled();
        const Cardinal interval = refused.Interval();
        bool raised = false;
        // The exception is caught within the thread, since one leaving it would end the program.
        // The join comes before raised is read.
        std::thread([&] {
            try {
                row.change(&refused);
            } catch (const EOutOfResources& e) {
                raised = e.Message() == "Not enough timers available";
            }
        }).join();
        EXPECT_TRUE(raised) << row.name;
        EXPECT_EQ(refused.Enabled(), enabled) << row.name;
        EXPECT_EQ(refused.Interval(), interval) << row.name;
    }
}

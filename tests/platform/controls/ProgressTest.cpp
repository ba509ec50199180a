#include "Progress.h"
#include "Progress_p.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

class ClickCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

QPushButton* ButtonLabelled(QWidget* parent, const QString& text)
{
    for (QPushButton* button : parent->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The native dialog shows once the operation has lasted half a second, with the operation's
// texts and counts; it is modal, so a click on another window is refused, and its cancel button
// ends the operation. Afterwards the other window takes clicks again.
TEST(LongOperation, TheNativeDialogShowsLateIsModalAndCancels)
{
    std::chrono::milliseconds now { 0 };
    const platform::TLongOperationClock previous = platform::SetLongOperationClock([&] { return now; });
    ClickCounter other;
    other.resize(50, 50);
    other.show();
    {
        TLongOperation operation(true, { "Cargando", "Cancelar" });
        now = std::chrono::milliseconds(450);
        EXPECT_TRUE(operation.Step({ "uno", 1, 4 }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        now = std::chrono::milliseconds(500);
        EXPECT_TRUE(operation.Step({ "dos", 2, 4 }));
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Cargando");
        EXPECT_EQ(dialog->labelText(), "dos");
        EXPECT_EQ(dialog->value(), 50) << "per cent";
        EXPECT_EQ(dialog->maximum(), 100);

        QTest::mouseClick(&other, Qt::LeftButton);
        EXPECT_EQ(other.presses, 0);

        QPushButton* cancel = ButtonLabelled(dialog, "Cancelar");
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        now = std::chrono::milliseconds(600);
        EXPECT_FALSE(operation.Step({ "tres", 3, 4 }));
        EXPECT_TRUE(operation.Cancelled());
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(other.presses, 1);
    platform::SetLongOperationClock(previous);
}

// A state given to be made on demand is made for the turns that show it (the first step is one)
// and for no other step.
TEST(LongOperation, AStateMadeOnDemandIsMadeOnlyWhenATurnShowsIt)
{
    std::chrono::milliseconds now { 0 };
    const platform::TLongOperationClock previous = platform::SetLongOperationClock([&] { return now; });
    {
        TLongOperation operation(true, { "Cargando", "Cancelar" });
        int made = 0;
        const auto state = [&made] {
            ++made;
            return TProgressState { "hecho " + std::to_string(made), made, 9 };
        };
        const struct {
            int at;
            int made;
        } rows[] = { { 10, 1 }, { 39, 1 }, { 40, 2 }, { 60, 2 }, { 500, 3 }, { 520, 3 }, { 530, 4 } };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.at);
            now = std::chrono::milliseconds(row.at);
            EXPECT_TRUE(operation.Step(state));
            EXPECT_EQ(made, row.made);
        }
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->labelText(), "hecho 4");
        EXPECT_EQ(dialog->value(), 44) << "4 of 9, per cent";
    }
    platform::SetLongOperationClock(previous);
}

// While the total still grows the bar is busy (Qt's empty range) and the counts are in the text;
// once it is known the bar shows a share that never falls, whatever the reports say.
TEST(LongOperation, ReportsNeverMakeTheShownPercentageFall)
{
    std::chrono::milliseconds now { 0 };
    const platform::TLongOperationClock previous = platform::SetLongOperationClock([&] { return now; });
    {
        TLongOperation operation(true, { "Cargando", "Cancelar" });
        const struct {
            int done, total;
            bool known;
            int maximum, value;
        } rows[] = {
            { 204, 535, false, 0, 0 },
            { 281, 791, false, 0, 0 },
            { 300, 800, true, 100, 37 },
            { 400, 800, true, 100, 50 },
            { 400, 1000, true, 100, 50 },
            { 350, 800, true, 100, 50 },
            { 900, 1000, true, 100, 90 },
            { 1000, 1000, true, 100, 100 },
        };
        now = TLongOperation::DialogDelay;
        for (const auto& row : rows) {
            SCOPED_TRACE(std::to_string(row.done) + "/" + std::to_string(row.total));
            now += TLongOperation::TurnInterval;
            ASSERT_TRUE(operation.Step({ "contando", row.done, row.total, row.known }));
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->minimum(), 0);
            EXPECT_EQ(dialog->maximum(), row.maximum);
            if (row.known) {
                EXPECT_EQ(dialog->value(), row.value);
            }
            EXPECT_EQ(dialog->labelText(), "contando");
        }
    }
    platform::SetLongOperationClock(previous);
}

// A modal box that an event opens during the operation takes its input; the windows behind it
// do not.
TEST(LongOperation, AModalBoxOpenedMeanwhileTakesInput)
{
    ClickCounter other;
    other.resize(50, 50);
    other.show();
    TLongOperation operation(false, { "", "Cancelar" });
    QDialog box;
    box.setModal(true);
    QPushButton* ok = new QPushButton("OK", &box);
    int clicked = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicked; });
    box.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(other.presses, 0);
}

// What the windows behind the dialog take during the operation: none of the user's input, each
// kind of it again once the operation has ended.
TEST(LongOperation, TheWindowsBehindTakeNoInputUntilItEnds)
{
    struct Recorder : QWidget {
        std::vector<QEvent::Type> seen;
        bool event(QEvent* event) override
        {
            seen.push_back(event->type());
            return QWidget::event(event);
        }
    };
    const struct {
        const char* name;
        QEvent::Type type;
        std::function<std::unique_ptr<QEvent>()> make;
    } inputs[] = {
        { "a press", QEvent::MouseButtonPress,
            [] {
                return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            } },
        { "a wheel turn", QEvent::Wheel,
            [] {
                return std::make_unique<QWheelEvent>(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            } },
        { "a key", QEvent::KeyPress,
            [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier); } },
    };
    Recorder behind;
    behind.resize(50, 50);
    behind.show();
    const auto received
        = [&behind](QEvent::Type type) { return std::count(behind.seen.begin(), behind.seen.end(), type); };
    for (const auto& input : inputs) {
        {
            TLongOperation operation(false, { "", "Cancelar" });
            QApplication::sendEvent(&behind, input.make().get());
            EXPECT_EQ(received(input.type), 0) << input.name << " during the operation";
        }
        QApplication::sendEvent(&behind, input.make().get());
        EXPECT_EQ(received(input.type), 1) << input.name << " after it";
    }
}

} // namespace

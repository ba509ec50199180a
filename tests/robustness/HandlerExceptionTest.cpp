// An exception thrown in each kind of handler Qt calls into (paint, click, timer tick, drop, a
// widget's change, the strip's OnChange while it rotates) is caught at that entry, reaches the
// application's default handler and its error box, and the loop and the timers go on.

#include "NamedRows.h"
#include "PictureSamples.h"
#include "RealDrop.h"

#include "ScriptedDialogs.h"
#include "StdCtrls.h"
#include "TestFiles.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <ostream>

namespace robustness {
namespace {

using platform::Application;
using platform::TObject;

constexpr const char* kMessage = "Es necesario que exista alguna imagen en el visor";

class ThrowingView : public platform::TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    // Throws on each paint, so the view can be made to fail at will by a repaint.
    void Paint() override { throw platform::Exception(kMessage); }
};

// What a case builds: whose handler throws, and how to make Qt call it.
struct Scene {
    // Null when the case cannot name the object Qt calls; the test then accepts a TTimer as the
    // sender instead.
    TObject* sender = nullptr;
    std::function<void()> trigger;
    // Compared whole with what OnException receives, but only as the start of the error box's
    // text.
    std::string message = kMessage;
    // Ticking handlers throw again and again: the timer must go on after each.
    bool repeats = false;
};

// Nothing here deletes the controls and timers the cases build: each is handed owner as its owner.
// Members are destroyed in reverse order, so owner goes before dir and the picture files outlast
// it.
struct HandlerWorld {
    testsupport::TempDir dir;
    platform::TComponent owner { nullptr };
    std::vector<int> rotatedTo;

    // Painting needs this: Qt's repaint() does nothing on a hidden widget.
    void Show(platform::TControl* control) { control->Widget()->show(); }

    // Each picture is the same JPEG sample under a name of its own; a count of 0 gives an empty
    // strip.
    miniaturas::TPanelMiniaturas* StripWithPictures(int count)
    {
        auto* strip = new miniaturas::TPanelMiniaturas(&owner);
        for (int i = 0; i < count; ++i) {
            const std::string path = dir.File("picture-" + std::to_string(i) + ".jpg");
            testsupport::WriteBytes(path, SamplesOf(PictureFormat::Jpeg).front().bytes);
            strip->AddImage(path, "");
        }
        Show(strip);
        return strip;
    }
    miniaturas::TPanelMiniaturas* StripWithFailingOnChange()
    {
        miniaturas::TPanelMiniaturas* strip = StripWithPictures(2);
        // Set only after the pictures are in, so that no change raised while adding them can reach
        // the throwing handler before the trigger runs.
        strip->SetOnChange([](TObject*, miniaturas::TPanelImagen*) { throw platform::Exception(kMessage); });
        return strip;
    }
};

// make only prepares the scene and trigger sets it off, so a test can install its exception
// handler or dialogs before either runs.
struct Handler {
    const char* name;
    std::function<Scene(HandlerWorld&)> make;
};

using testsupport::PrintTo;

// RotationWithFailingOnChange picks the rotation case by its index, 5, so a new row belongs after
// it or that index must change too.
const Handler kHandlers[] = {
    { "Paint",
        [](HandlerWorld& world) {
            auto* view = new ThrowingView(&world.owner);
            view->SetBounds(0, 0, 120, 80);
            world.Show(view);
            // repaint() paints at once instead of queueing an event, so the exception is thrown
            // inside the trigger, beneath Qt's paint event.
            return Scene { view, [view] { view->Widget()->repaint(); } };
        } },
    { "Click",
        [](HandlerWorld& world) {
            auto* button = new platform::TButton(&world.owner);
            button->OnClick = [](TObject*) { throw platform::Exception(kMessage); };
            world.Show(button);
            return Scene { button, [button] { QTest::mouseClick(button->Widget(), Qt::LeftButton); } };
        } },
    { "TimerTick",
        [](HandlerWorld& world) {
            auto* timer = new platform::TTimer(&world.owner);
            // Kept off until the trigger, so that no tick comes during the setup.
            timer->SetEnabled(false);
            timer->SetInterval(10);
            timer->OnTimer = [](TObject*) { throw platform::Exception(kMessage); };
            return Scene { timer, [timer] { timer->SetEnabled(true); }, kMessage, true };
        } },
    { "Drop",
        [](HandlerWorld& world) {
            // No handler throws by itself here: the strip's own refusal of the dropped file is the
            // exception. The file does exist, so its extension is what the expected message
            // complains of.
            miniaturas::TPanelMiniaturas* strip = world.StripWithPictures(0);
            const std::string text = world.dir.File("notes.txt");
            testsupport::WriteBytes(text, "text");
            return Scene { strip, [strip, text] { DropUrls(*strip, { LocalFileUrl(text) }); },
                "Cannot add \"" + text + "\": Unknown picture file extension (.txt)" };
        } },
    { "EditChange",
        [](HandlerWorld& world) {
            auto* edit = new platform::TEdit(&world.owner);
            edit->OnChange = [](TObject*) { throw platform::Exception(kMessage); };
            world.Show(edit);
            // One character makes one change, which matters because the error box test accepts
            // exactly one box for a case that does not repeat.
            return Scene { edit, [edit] { QTest::keyClicks(edit->Widget(), "x"); } };
        } },
    // The strip selects the next picture on its timer's tick and then calls OnChange.
    { "OnChangeDuringRotation",
        [](HandlerWorld& world) {
            miniaturas::TPanelMiniaturas* strip = world.StripWithPictures(3);
            strip->SetOnChange([&world, strip](TObject*, miniaturas::TPanelImagen*) {
                // Recorded before the throw, or the step would leave no trace for the rotation
                // test to compare.
                world.rotatedTo.push_back(strip->ItemIndex());
                throw platform::Exception(kMessage);
            });
            strip->SetAnimateInterval(10);
            // The strip's timer is out of reach from here, hence the null sender. The interval is
            // set before the animation starts, so the first ticks already come quickly.
            return Scene { nullptr, [strip] { strip->SetAnimated(true); }, kMessage, true };
        } },
    { "OnChangeAfterAKey",
        [](HandlerWorld& world) {
            miniaturas::TPanelMiniaturas* strip = world.StripWithFailingOnChange();
            return Scene { strip, [strip] { QTest::keyClick(strip->Widget(), Qt::Key_Right); } };
        } },
    { "OnChangeAfterAWheelTurn",
        [](HandlerWorld& world) {
            miniaturas::TPanelMiniaturas* strip = world.StripWithFailingOnChange();
            return Scene { strip, [strip] {
                              // The wheel turns over the first picture's widget, not over the
                              // strip's own, yet the strip is the sender the case expects.
                              QWidget* view = strip->GetPanel(0)->Widget();
                              QWheelEvent turn(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), QPoint(),
                                  QPoint(0, -platform::WHEEL_DELTA), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                              // sendEvent delivers at once and does not take ownership, so the
                              // event can live on the stack.
                              QApplication::sendEvent(view, &turn);
                          } };
        } },
};

class HandlerException : public testing::TestWithParam<Handler> {
protected:
    // Application is shared by the tests, and the handler set in IsCaughtAtItsOwnEntry refers to
    // that test's local vectors. It must be gone before world is destroyed, which happens after
    // TearDown, and before the box test, which sets no handler of its own.
    void TearDown() override { Application->OnException = nullptr; }

    HandlerWorld world;
};

// Caught at the entry it came through: the sender is the control (or timer) Qt called, never
// the null sender of the application's last net around the whole event loop.
TEST_P(HandlerException, IsCaughtAtItsOwnEntry)
{
    // Both lists grow together. Ticking cases may add several entries before the wait ends, so
    // only the first of each is checked.
    std::vector<TObject*> senders;
    std::vector<std::string> messages;
    Application->OnException = [&](TObject* Sender, const std::exception& E) {
        senders.push_back(Sender);
        messages.push_back(E.what());
    };
    const Scene scene = GetParam().make(world);
    scene.trigger();
    // The timer cases throw only once events are processed, after trigger has returned. For the
    // others the list is normally filled already and the wait ends at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 2000));
    EXPECT_EQ(messages.front(), scene.message);
    ASSERT_NE(senders.front(), nullptr);
    if (scene.sender)
        EXPECT_EQ(senders.front(), scene.sender);
    else
        EXPECT_NE(dynamic_cast<platform::TTimer*>(senders.front()), nullptr);
}

TEST_P(HandlerException, EndsInTheErrorBoxAndTheLoopGoesOn)
{
    // In place before the scene is built, so that boxes are recorded as requests from the first
    // exception on.
    testsupport::ScriptedDialogsScope dialogs;
    Application->SetTitle("Miniaturas");
    const Scene scene = GetParam().make(world);
    scene.trigger();
    // Three boxes prove that the timer survived two failures; one that stopped at its first
    // exception would leave a single box and run into the timeout.
    const std::size_t wanted = scene.repeats ? 3 : 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->Boxes().size() >= wanted; }, 3000))
        << dialogs->Boxes().size() << " boxes";
    for (const platform::TMessageBoxRequest& box : dialogs->Boxes()) {
        EXPECT_EQ(box.Caption, "Miniaturas");
        EXPECT_EQ(box.Kind, platform::mtError);
        // rfind with position 0 matches only at the start, so the box may add text after the
        // message.
        EXPECT_EQ(box.Text.rfind(scene.message, 0), 0u) << box.Text;
    }
    // A zero-length single shot fires only if the event loop still dispatches after the exception.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 2000));
    // Checked after that further turn of the loop, so a second report of the same exception would
    // show. Ticking cases go on adding boxes and have no fixed number.
    if (!scene.repeats) {
        EXPECT_EQ(dialogs->Boxes().size(), 1u);
    }
}

// The rotation goes on past a failing OnChange: every tick selects the next picture.
TEST(RotationWithFailingOnChange, KeepsStepping)
{
    // Declared before world and so destroyed after it: ticks that fail until the strip is gone
    // still end in the scripted dialogs.
    testsupport::ScriptedDialogsScope dialogs;
    HandlerWorld world;
    const Scene scene = kHandlers[5].make(world);
    scene.trigger();
    // With three pictures the fourth step is the first to show the wrap back to 0. More ticks may
    // have come by then, so only the first four are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.rotatedTo.size() >= 4; }, 3000));
    EXPECT_EQ(std::vector<int>(world.rotatedTo.begin(), world.rotatedTo.begin() + 4),
        (std::vector<int> { 0, 1, 2, 0 }));
}

// The row names become part of the test names, where GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Handlers, HandlerException, testing::ValuesIn(kHandlers),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace robustness

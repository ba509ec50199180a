/*
 * Runs the message, input and picture dialogs, and the application's exception handler, against a
 * scripted dialog service, so no user has to answer. While a script object lives it stands in as
 * the dialog service; a test queues replies in it, calls the dialog code, then reads back what was
 * asked. Message box replies and the answers for input and file dialogs sit in separate queues,
 * and the requests are logged separately too, in Boxes() and shown. Replies must be queued before
 * the call that uses them, because the dialog calls return their result directly.
 */
#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>

using namespace platform;
using ScopedDialogs = testsupport::ScriptedDialogsScope;

namespace {

struct KindCaption {
    TMsgDlgType kind;
    const char* caption;
};

const KindCaption kKindCaptions[] = {
    { mtWarning, "Warning" },
    { mtError, "Error" },
    { mtInformation, "Information" },
    { mtConfirmation, "Confirm" },
};

TEST(MessageDlg, AsksTheServiceWithTheKindsCaptionAndReturnsTheButtonPressed)
{
    ScopedDialogs dialogs;
    // One script serves all four kinds, so its log grows by a box per turn and back() is the one
    // just asked for.
    for (const auto& [kind, caption] : kKindCaptions) {
        dialogs->messageResults.push_back(mrNo);
        EXPECT_EQ(MessageDlg("No hay ninguna imagen seleccionada.", kind, mbYes | mbNo, 0), mrNo);
        ASSERT_FALSE(dialogs->Boxes().empty());
        const TMessageBoxRequest request = dialogs->Boxes().back();
        EXPECT_EQ(request.Caption, caption);
        EXPECT_EQ(request.Text, "No hay ninguna imagen seleccionada.");
        EXPECT_EQ(request.Kind, kind);
        EXPECT_EQ(request.Buttons, unsigned(mbYes | mbNo));
    }
}

TEST(MessageDlg, TheReplacedServiceComesBackWhenTheScriptEnds)
{
    // The service is read before the script exists, and the inner block ends the script's life
    // before the last comparison.
    TDialogService* native = DialogService();
    {
        ScopedDialogs dialogs;
        EXPECT_EQ(DialogService(), &*dialogs);
    }
    EXPECT_EQ(DialogService(), native);
}

TEST(InputBox, GivesTheEditedTextOnOkAndTheDefaultOnCancel)
{
    ScopedDialogs dialogs;
    // Answers are used in the order queued: the text stands for OK with that text, nullopt for
    // Cancel.
    dialogs->answers.push_back("Texto nuevo");
    dialogs->answers.push_back(std::nullopt);

    EXPECT_EQ(InputBox("Texto asociado a una miniatura", "Introduce el texto para esta imagen:", "Sin texto"),
        "Texto nuevo");
    EXPECT_EQ(InputBox("Texto asociado a una miniatura", "Introduce el texto para esta imagen:", "Sin texto"),
        "Sin texto");

    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].kind, "input");
    EXPECT_EQ(dialogs->shown[0].caption, "Texto asociado a una miniatura");
    EXPECT_EQ(dialogs->shown[0].prompt, "Introduce el texto para esta imagen:");
    // The logged value is the default offered to the user, not the text that came back.
    EXPECT_EQ(dialogs->shown[0].value, "Sin texto");
}

TEST(OpenPictureDialog, OffersThePictureFormatsAndKeepsTheChosenFile)
{
    ScopedDialogs dialogs;
    TOpenPictureDialog dialog(nullptr);
    dialog.SetTitle("Selecciona una imagen");
    dialog.SetInitialDir("/tmp/img");

    // With nothing queued the dialog acts as cancelled, but the request is still logged, which is
    // why three entries are expected below.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "");
    dialogs->answers.push_back(std::nullopt);
    EXPECT_FALSE(dialog.Execute());
    dialogs->answers.push_back("/tmp/img/a.jpg");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/tmp/img/a.jpg");

    // A file dialog is kept with its title as caption, its filter as prompt, its folder as value.
    ASSERT_EQ(dialogs->shown.size(), 3u);
    EXPECT_EQ(dialogs->shown[2].kind, "file");
    EXPECT_EQ(dialogs->shown[2].caption, "Selecciona una imagen");
    EXPECT_EQ(dialogs->shown[2].value, "/tmp/img");
    EXPECT_EQ(dialogs->shown[2].prompt, TPicture::GraphicFilter());

    dialog.SetFilter("Bitmaps|*.bmp");
    // The result is ignored because the queue is empty again; only the logged filter matters.
    dialog.Execute();
    EXPECT_EQ(dialogs->shown.back().prompt, "Bitmaps|*.bmp");
}

TEST(ApplicationHandler, ShowsAnEscapedExceptionInAnErrorBoxCaptionedWithTheTitle)
{
    ScopedDialogs dialogs;
    // The application object outlives this test, so its title is put back before the first ASSERT,
    // which could leave the test early.
    const String title = Application->Title();
    Application->SetTitle("Demo Pictorela");
    Application->Guard(nullptr, [] { throw Exception("Es necesario que exista alguna imagen en el visor"); });
    Application->SetTitle(title);

    ASSERT_EQ(dialogs->Boxes().size(), 1u);
    const TMessageBoxRequest box = dialogs->Boxes()[0];
    EXPECT_EQ(box.Caption, "Demo Pictorela");
    // The box text ends in a full stop that the thrown message does not have.
    EXPECT_EQ(box.Text, "Es necesario que exista alguna imagen en el visor.");
    EXPECT_EQ(box.Kind, mtError);
    EXPECT_EQ(box.Buttons, unsigned(mbOK));
}

// Inside an event that may not run a modal loop, boxes wait, also through loops run in its
// middle; once the event loop is back they come in order, each message once, with its details.
TEST(ApplicationHandler, BoxesWaitForTheEventLoopAndComeOnceEach)
{
    ScopedDialogs dialogs;
    {
        const TApplication::TBoxesLater later;
        // The second "uno" repeats the first, so three exceptions should give two boxes. The
        // comparison goes through std::string because two const char pointers would compare by
        // address.
        for (const char* text : { "uno", "dos", "uno" })
            Application->Guard(
                nullptr, [text] { throw Exception(text, text == std::string("dos") ? "detalle" : ""); });
        QTest::qWait(100);
        EXPECT_TRUE(dialogs->Boxes().empty()) << "not from a loop inside the event";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->Boxes().size() >= 2; }, 2000));
    // The wait above ends as soon as two boxes exist; this extra time lets a wrongly repeated
    // third one appear before the count is checked.
    QTest::qWait(50);
    const auto boxes = dialogs->Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, "uno.");
    EXPECT_EQ(boxes[0].Details, "");
    EXPECT_EQ(boxes[1].Text, "dos.");
    EXPECT_EQ(boxes[1].Details, "detalle");
    Application->Guard(nullptr, [] { throw Exception("tres"); });
    ASSERT_EQ(dialogs->Boxes().size(), 3u) << "outside such an event, at once";
}

} // namespace

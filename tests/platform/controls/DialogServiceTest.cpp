#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::ScopedDialogs;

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
    for (const auto& [kind, caption] : kKindCaptions) {
        dialogs->messageResults.push_back(mrNo);
        EXPECT_EQ(MessageDlg("No hay ninguna imagen seleccionada.", kind, mbYes | mbNo, 0), mrNo);
        ASSERT_FALSE(dialogs->messages.empty());
        const TMessageBoxRequest& request = dialogs->messages.back();
        EXPECT_EQ(request.Caption, caption);
        EXPECT_EQ(request.Text, "No hay ninguna imagen seleccionada.");
        EXPECT_EQ(request.Kind, kind);
        EXPECT_EQ(request.Buttons, unsigned(mbYes | mbNo));
    }
}

TEST(MessageDlg, TheReplacedServiceComesBackWhenTheScriptEnds)
{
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
    dialogs->inputAnswers.push_back({ true, "Texto nuevo" });
    dialogs->inputAnswers.push_back({ false, "ignored" });

    EXPECT_EQ(InputBox("Texto asociado a una miniatura", "Introduce el texto para esta imagen:", "Sin texto"),
        "Texto nuevo");
    EXPECT_EQ(InputBox("Texto asociado a una miniatura", "Introduce el texto para esta imagen:", "Sin texto"),
        "Sin texto");

    ASSERT_EQ(dialogs->inputs.size(), 2u);
    EXPECT_EQ(dialogs->inputs[0].caption, "Texto asociado a una miniatura");
    EXPECT_EQ(dialogs->inputs[0].prompt, "Introduce el texto para esta imagen:");
    EXPECT_EQ(dialogs->inputs[0].value, "Sin texto");
}

TEST(OpenPictureDialog, OffersThePictureFormatsAndKeepsTheChosenFile)
{
    ScopedDialogs dialogs;
    TOpenPictureDialog dialog(nullptr);
    dialog.SetTitle("Selecciona una imagen");
    dialog.SetInitialDir("/tmp/img");

    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "");

    dialogs->chosenFiles.push_back("/tmp/img/a.jpg");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/tmp/img/a.jpg");

    ASSERT_EQ(dialogs->opens.size(), 2u);
    EXPECT_EQ(dialogs->opens[1].title, "Selecciona una imagen");
    EXPECT_EQ(dialogs->opens[1].initialDir, "/tmp/img");
    EXPECT_EQ(dialogs->opens[1].filter, TPicture::GraphicFilter());

    dialog.SetFilter("Bitmaps|*.bmp");
    dialog.Execute();
    EXPECT_EQ(dialogs->opens.back().filter, "Bitmaps|*.bmp");
}

TEST(ApplicationHandler, ShowsAnEscapedExceptionInAnErrorBoxCaptionedWithTheTitle)
{
    ScopedDialogs dialogs;
    const String title = Application->Title();
    Application->SetTitle("Demo Pictorela");
    Application->Guard(nullptr, [] { throw Exception("Es necesario que exista alguna imagen en el visor"); });
    Application->SetTitle(title);

    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].Caption, "Demo Pictorela");
    EXPECT_EQ(dialogs->messages[0].Text, "Es necesario que exista alguna imagen en el visor.");
    EXPECT_EQ(dialogs->messages[0].Kind, mtError);
    EXPECT_EQ(dialogs->messages[0].Buttons, unsigned(mbOK));
}

} // namespace

/*
 * Checks how the strip's items and views stay in step when items are written, copied, deleted or
 * loaded from files. Item i of the collection is matched with panel i, so a change is often made
 * through the item and read back through its panel. The first tests use the fixture's own strip,
 * while the destruction test builds a strip whose placing can be made to throw. The file tests
 * share a temporary directory and a record of the names reported by the added-image event.
 */
#include "StripFixture.h"

#include "TestFiles.h"

using namespace striptest;

TEST_F(StripTest, ItemTextWritesChangeNoPlace)
{
    AddItems(1);
    TMiniaturaItem* item = strip->Miniaturas()->GetItem(0);
    // 321 is a place the layout would not give the first view, so it works as a marker: it
    // survives only while nothing places the views again.
    strip->GetPanel(0)->SetLeft(321);
    item->SetText("uno");
    EXPECT_EQ(item->Text(), "uno");
    EXPECT_EQ(strip->GetPanel(0)->GetText(), "uno");
    EXPECT_EQ(strip->GetPanel(0)->Left(), 321);
    // Writing the picture always re-places the view, even with an equal picture.
    item->SetImagenMiniatura(item->ImagenMiniatura());
    // Back at the layout's place for view 0: no widths before it, and one gap of 10.
    EXPECT_EQ(strip->GetPanel(0)->Left(), 10);
}

TEST_F(StripTest, AViewWithoutItemAnswersNothing)
{
    TPanelImagen view(nullptr);
    EXPECT_EQ(view.GetPicture(), nullptr);
    EXPECT_EQ(view.GetText(), "");
    view.SetText("x");
    EXPECT_EQ(view.GetText(), "");
    // A click reaches no strip and selects nothing.
    view.Click();
    EXPECT_EQ(view.SelectedIndex(), -1);
    EXPECT_EQ(view.Width(), 105);
    EXPECT_EQ(view.Height(), 105);
    EXPECT_EQ(view.SelectedIndex(), -1);
}

TEST_F(StripTest, AssignCopiesWhatEachClassSays)
{
    AddItems(2);
    TMiniaturaItem* first = strip->Miniaturas()->GetItem(0);
    TMiniaturaItem* second = strip->Miniaturas()->GetItem(1);
    first->SetText("primero");
    second->Assign(first);
    EXPECT_EQ(second->Text(), "primero");

    // Assigning between views copies the reference to the item, so both views then answer for the
    // same one; the position in the strip does not come along, and the index stays -1.
    TPanelImagen copy(nullptr);
    copy.Assign(strip->GetPanel(0));
    EXPECT_EQ(copy.Item(), first);
    EXPECT_EQ(copy.SelectedIndex(), -1);

    try {
        first->Assign(strip->GetPanel(0));
        // FAIL leaves the test at once, so the last check, that the refused assignment left the
        // text alone, runs only after the expected error.
        FAIL() << "no error";
    } catch (const platform::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TPanelImagen to a TMiniaturaItem");
    }
    EXPECT_EQ(first->Text(), "primero");
}

namespace {

// A strip whose placing of the views fails once asked to, as a derived strip's might.
class TFailingStrip : public TPanelMiniaturas {
public:
    using TPanelMiniaturas::TPanelMiniaturas;
    void ArrangeMiniaturas() override
    {
        // The base places the views first, so the failure comes after the layout is done and not
        // instead of it.
        TPanelMiniaturas::ArrangeMiniaturas();
        if (fail)
            throw platform::Exception("placing failed");
    }
    bool fail = false;
};

// Global because RecordEscaped takes no arguments and has no object to write to.
std::vector<std::string> g_escaped;

void RecordEscaped()
{
    // The bare throw raises again the exception being handled, which gives it a type to catch.
    // This must therefore be called from inside a catch block: with no exception in flight, the
    // program would terminate.
    try {
        throw;
    } catch (const platform::Exception& e) {
        g_escaped.push_back(e.Message());
    }
}

} // namespace

// An item freed while the views behind it cannot be placed is freed all the same, with its view;
// the failure goes to the handler of what escapes, not out of the destructor.
TEST(ItemDestruction, AFailurePlacingTheViewsBehindStillFreesTheItem)
{
    platform::SetEscapedExceptionHandler(RecordEscaped);
    g_escaped.clear();
    TFailingStrip strip(nullptr);
    for (int i = 0; i < 3; ++i)
        (new TMiniaturaItem(strip.Miniaturas()))->SetText("p" + std::to_string(i));
    // Set only after the three items are in, so that the failure strikes the deletion and not the
    // filling.
    strip.fail = true;
    // The middle item is deleted so that a view stands behind it: "p2" has to move from index 2 to
    // index 1.
    delete strip.Miniaturas()->GetItem(1);
    strip.fail = false;
    // The handler is process-wide, so it is replaced here, or later tests would go on recording
    // into g_escaped.
    platform::SetEscapedExceptionHandler([] { platform::Application->HandleException(nullptr); });
    // Once as its view leaves, once as the item leaves its collection.
    EXPECT_EQ(g_escaped, (std::vector<std::string> { "placing failed", "placing failed" }));
    ASSERT_EQ(strip.Count(), 2);
    EXPECT_EQ(strip.ControlCount(), 2);
    EXPECT_EQ(strip.GetPanel(1)->GetText(), "p2");
}

class AddImageTest : public StripTest {
protected:
    AddImageTest()
    {
        strip->SetOnAddedImage([this](const std::string& name) { added.push_back(name); });
    }
    testsupport::TempDir dir;
    std::vector<std::string> added;
};

TEST_F(AddImageTest, LoadsJpegBmpAndIcoWithTheirText)
{
    struct Case {
        const char* name;
        const char* format;
        int width, height;
    };
    // The sizes all differ, so a picture that landed in the wrong item would show. "b.JPEG" also
    // covers an extension in capitals.
    const Case cases[] = { { "a.jpg", "JPG", 64, 48 }, { "b.JPEG", "JPG", 20, 30 }, { "c.bmp", "BMP", 17, 9 },
        { "d.ico", "ICO", 32, 32 } };
    for (const auto& c : cases)
        testsupport::WritePicture(dir.File(c.name), c.format, c.width, c.height, Qt::red);
    int n = 0;
    for (const auto& c : cases) {
        strip->AddImage(dir.File(c.name), std::string("texto ") + c.name);
        ++n;
        ASSERT_EQ(strip->Count(), n);
        // New items go to the end: after "c.bmp" n is 3, and item 2 must measure 17 x 9.
        TMiniaturaItem* item = strip->Miniaturas()->GetItem(n - 1);
        EXPECT_EQ(item->Text(), std::string("texto ") + c.name);
        EXPECT_EQ(item->ImagenMiniatura()->Width(), c.width) << c.name;
        EXPECT_EQ(item->ImagenMiniatura()->Height(), c.height) << c.name;
        EXPECT_EQ(added.back(), dir.File(c.name));
    }
    EXPECT_EQ(strip->ItemIndex(), -1);
}

TEST_F(AddImageTest, AnItemKeepsTheFileItCameFromUntilCodeGivesItAPicture)
{
    testsupport::WritePicture(dir.File("a.jpg"), "JPG", 8, 8, Qt::red);
    testsupport::WritePicture(dir.File("sub/b.bmp"), "BMP", 8, 8, Qt::green);
    strip->AddImage(dir.File("a.jpg"), "uno");
    strip->AddFolder(dir.File("sub"));
    AddItems(1);
    TMiniaturas* items = strip->Miniaturas();
    EXPECT_EQ(items->GetItem(0)->FileName(), dir.File("a.jpg"));
    EXPECT_EQ(items->GetItem(1)->FileName(), dir.File("sub/b.bmp"));
    EXPECT_EQ(items->GetItem(2)->FileName(), "");

    items->GetItem(2)->Assign(items->GetItem(0));
    EXPECT_EQ(items->GetItem(2)->FileName(), dir.File("a.jpg"));
    TPanelMiniaturas copy(nullptr);
    // The second strip gets items of its own, and the file names must travel with them.
    copy.SetMiniaturas(items);
    EXPECT_EQ(copy.Miniaturas()->GetItem(1)->FileName(), dir.File("sub/b.bmp"));

    // The picture given here was itself loaded from a file, yet the item ends up with no name:
    // neither its old one nor that of the picture's source.
    items->GetItem(0)->SetImagenMiniatura(items->GetItem(1)->ImagenMiniatura());
    EXPECT_EQ(items->GetItem(0)->FileName(), "");
}

TEST_F(AddImageTest, AFileThatFailsLeavesNothingBehind)
{
    testsupport::WritePicture(dir.File("ok.jpg"), "JPG", 10, 10, Qt::blue);
    testsupport::WriteBytes(dir.File("notes.txt"), "hola");
    testsupport::WriteBytes(dir.File("broken.jpg"), "not a jpeg at all");
    // One good picture goes in first, so the counts below must stay at 1, and a half-added item or
    // view would make them 2.
    strip->AddImage(dir.File("ok.jpg"), "");
    struct Case {
        std::string file;
        std::string message; // "" when only the failure matters
    };
    // The first two names are refused by their extension, and a name without one is reported as
    // "(.)". The last two have known extensions, so they fail on the content or the absence of the
    // file, and their wording is left open.
    const Case cases[] = { { dir.File("notes.txt"), "Unknown picture file extension (.txt)" },
        { dir.File("folder"), "Unknown picture file extension (.)" }, { dir.File("broken.jpg"), "" },
        { dir.File("missing.bmp"), "" } };
    for (const auto& c : cases) {
        try {
            strip->AddImage(c.file, "x");
            ADD_FAILURE() << c.file << " loaded";
        } catch (const platform::Exception& e) {
            if (!c.message.empty())
                EXPECT_EQ(e.Message(), c.message);
            else
                EXPECT_FALSE(e.Message().empty());
        }
        EXPECT_EQ(strip->Count(), 1) << c.file;
        EXPECT_EQ(strip->ControlCount(), 1) << c.file;
    }
    // The one entry is from "ok.jpg": a failed load must not raise the event.
    EXPECT_EQ(added.size(), 1u);
}

/*
 * Shows message boxes, text prompts and folder and file choosers through one replaceable service.
 * The free functions and TOpenDialog ask DialogService() for it on each call, so a service
 * installed with SetDialogService takes over at once, and the Qt implementation serves when none
 * is installed. Text crosses to Qt as UTF-8, but paths go through the file system's encoding. A
 * cancelled dialog leaves the caller's value as it was.
 */
#include "Dialogs.h"

#include "Forms.h"
#include "Graphics.h"
#include "Streaming.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <vector>

namespace platform {

namespace {

QString FromUtf8(const String& text)
{
    return QString::fromStdString(text);
}

// Paths are the file system's bytes.
QString FromPath(const String& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
String ToPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString CaptionOr(const String& caption)
{
    // An empty caption falls back to the application's title.
    return FromUtf8(caption.empty() ? Application->Title() : caption);
}

QMessageBox::Icon IconOf(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

struct ButtonKind {
    TMsgDlgBtn button;
    QMessageBox::StandardButton native;
    int result;
};

// Read in both directions: from the requested button flags to Qt's buttons, and from the pressed
// Qt button to the modal result.
constexpr ButtonKind kButtons[] = {
    { mbYes, QMessageBox::Yes, mrYes },
    { mbNo, QMessageBox::No, mrNo },
    { mbOK, QMessageBox::Ok, mrOk },
    { mbCancel, QMessageBox::Cancel, mrCancel },
    { mbAbort, QMessageBox::Abort, mrAbort },
    { mbRetry, QMessageBox::Retry, mrRetry },
    { mbIgnore, QMessageBox::Ignore, mrIgnore },
};

std::vector<String> Split(const String& text, char separator)
{
    // Starting with one part keeps empty fields: "a||b" gives "a", "" and "b", and an empty text
    // gives one empty part.
    std::vector<String> parts(1);
    for (const char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// "Desc|*.a;*.b|Other|*.c" -> "Desc (*.a *.b);;Other (*.c)": Qt takes a filter's masks from
// its last parentheses.
QString NativeFilter(const String& filter)
{
    const std::vector<String> parts = Split(filter, '|');
    QStringList filters;
    // Parts go in pairs, so a description without masks at the end is dropped: "A|*.a|B" yields
    // only "A (*.a)".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = FromUtf8(parts[i + 1]);
        masks.replace(';', ' ');
        filters << FromUtf8(parts[i]) + " (" + masks + ")";
    }
    return filters.join(";;");
}

class NativeDialogs : public TDialogService {
public:
    int MessageBox(const TMessageBoxRequest& Request) override
    {
        QString text = FromUtf8(Request.Text);
        text.replace("\r\n", "\n");
        QMessageBox box(IconOf(Request.Kind), CaptionOr(Request.Caption), text);
        for (const ButtonKind& kind : kButtons)
            if (Request.Buttons & kind.button)
                box.addButton(kind.native);
        // A request with none of the known flags still gets a button, and pressing it returns
        // mrOk.
        if (box.buttons().isEmpty())
            box.addButton(QMessageBox::Ok);
        const int pressed = box.exec();
        for (const ButtonKind& kind : kButtons)
            if (pressed == kind.native)
                return kind.result;
        // A result that matches no entry of the table counts as a cancel.
        return mrCancel;
    }

    bool InputQuery(const String& Caption, const String& Prompt, String& Value) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(
            nullptr, CaptionOr(Caption), FromUtf8(Prompt), QLineEdit::Normal, FromUtf8(Value), &ok);
        // Value is written only on acceptance; an accepted empty text does replace it.
        if (ok)
            Value = text.toStdString();
        return ok;
    }

    bool SelectDirectory(const String& Caption, const String& Root, String& Directory) override
    {
        // The browser starts at the folder when it exists, else at the root.
        const bool exists = !Directory.empty() && QDir(FromPath(Directory)).exists();
        const QString start = exists ? FromPath(Directory) : FromPath(Root);
        const QString chosen = QFileDialog::getExistingDirectory(nullptr, CaptionOr(Caption), start);
        // Qt returns an empty path on cancel, so Directory is left untouched.
        if (chosen.isEmpty())
            return false;
        Directory = ToPath(chosen);
        return true;
    }

    bool OpenFile(
        const String& Title, const String& InitialDir, const String& Filter, String& FileName) override
    {
        const QString chosen = QFileDialog::getOpenFileName(
            nullptr, CaptionOr(Title), FromPath(InitialDir), NativeFilter(Filter));
        if (chosen.isEmpty())
            return false;
        FileName = ToPath(chosen);
        return true;
    }
};

std::unique_ptr<TDialogService>& InstalledService()
{
    // Created on first use, so it is ready whenever a service is asked for or installed. Returned
    // by reference so that SetDialogService can swap its contents.
    static std::unique_ptr<TDialogService> service;
    return service;
}

String KindCaption(TMsgDlgType kind)
{
    // The named kinds have fixed captions; other kinds take the application's title.
    switch (kind) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        return Application->Title();
    }
}

} // namespace

TDialogService* DialogService()
{
    static NativeDialogs native;
    const auto& installed = InstalledService();
    return installed ? installed.get() : &native;
}

std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> Service)
{
    // After the swap Service holds the previous one, which passes to the caller. Null means the
    // native dialogs, both as argument and as result, so handing the result back later restores
    // the earlier state.
    std::swap(InstalledService(), Service);
    return Service;
}

// The last parameter is ignored.
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int)
{
    return DialogService()->MessageBox({ KindCaption(DlgType), Msg, DlgType, Buttons });
}

String InputBox(const String& ACaption, const String& APrompt, const String& ADefault)
{
    String value = ADefault;
    // The service edits a copy, so a cancel returns ADefault whatever was typed.
    return DialogService()->InputQuery(ACaption, APrompt, value) ? value : ADefault;
}

bool SelectDirectory(const String& Caption, const String& Root, String& Directory)
{
    return DialogService()->SelectDirectory(Caption, Root, Directory);
}

// --- open dialogs

bool TOpenDialog::Execute()
{
    // The service works on a copy, and FFileName changes only when a file was chosen.
    String fileName = FFileName;
    if (!DialogService()->OpenFile(FTitle, FInitialDir, EffectiveFilter(), fileName))
        return false;
    FFileName = fileName;
    return true;
}

bool TOpenDialog::ReadProperty(const String& Name, TReader& Reader)
{
    // Names not handled here go to TComponent, whose answer tells whether the property was known.
    if (Name == "InitialDir")
        SetInitialDir(Reader.ReadString());
    else if (Name == "FileName")
        SetFileName(Reader.ReadString());
    else if (Name == "Title")
        SetTitle(Reader.ReadString());
    else if (Name == "Filter")
        SetFilter(Reader.ReadString());
    else
        return TComponent::ReadProperty(Name, Reader);
    return true;
}

String TOpenPictureDialog::EffectiveFilter() const
{
    // Without a filter of its own the dialog offers the masks of the graphic formats; Execute
    // reads the filter through this method.
    return Filter().empty() ? TPicture::GraphicFilter() : Filter();
}

} // namespace platform

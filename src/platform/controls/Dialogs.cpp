/*
 * Shows the application's modal dialogs (messages, text input, folder and file choice) through one
 * replaceable service. The free functions and TOpenDialog::Execute ask DialogService() for the
 * service at each call, which gives the installed one or else the built-in Qt one, so a
 * replacement takes effect with the next dialog. The Qt service turns captions, filters and paths
 * into Qt's forms and the answer back into the platform's. Values passed by reference are written
 * only when the user accepts, so a cancelled dialog leaves them as they were.
 */
#include "Dialogs.h"

#include "Forms.h"
#include "Graphics.h"
#include "Streaming.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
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

// An empty caption falls back to the application's title, read afresh for each dialog.
QString CaptionOr(const String& caption)
{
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

// Read in both directions by MessageBox: to add the requested buttons and to turn the pressed one
// into its mr result. A button without a row here could neither be shown nor reported.
constexpr ButtonKind kButtons[] = {
    { mbYes, QMessageBox::Yes, mrYes },
    { mbNo, QMessageBox::No, mrNo },
    { mbOK, QMessageBox::Ok, mrOk },
    { mbCancel, QMessageBox::Cancel, mrCancel },
    { mbAbort, QMessageBox::Abort, mrAbort },
    { mbRetry, QMessageBox::Retry, mrRetry },
    { mbIgnore, QMessageBox::Ignore, mrIgnore },
};

// Keeps empty parts and always returns at least one: "a||b" gives "a", "", "b", and an empty text
// gives one empty part.
std::vector<String> Split(const String& text, char separator)
{
    std::vector<String> parts(1);
    for (const char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// "Desc|*.a;*.b|Other (*.c)|*.c" -> "Desc (*.a *.b);;Other (*.c)": Qt takes a filter's masks
// from its last parentheses and shows the name as it is, so masks the name already lists in the
// classic way are replaced by Qt's rather than shown twice.
QString NativeFilter(const String& filter)
{
    const std::vector<String> parts = Split(filter, '|');
    QStringList filters;
    // Parts are taken in pairs, so a last name without masks is dropped, as is the empty part
    // after a closing '|'. An empty filter has one part and gives an empty result.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString name = FromUtf8(parts[i]);
        QString masks = FromUtf8(parts[i + 1]);
        // Compared while the masks still have their semicolons, as the name lists them: "Pics
        // (*.a;*.b)" with "*.a;*.b" is cut to "Pics" and ends as "Pics (*.a *.b)". Replacing the
        // semicolons first would miss the match and show the masks twice.
        if (const QString listed = " (" + masks + ")"; name.endsWith(listed))
            name.chop(listed.size());
        masks.replace(';', ' ');
        filters << name + " (" + masks + ")";
    }
    return filters.join(";;");
}

// Qt's own file dialog gives its columns fixed widths that cut sizes, types and long names short.
// Its widgets exist once it is shown: then each column takes the width of its contents, and when
// the folder has been read the dialog widens, as far as the screen allows, until they all show.
class WholeColumns : public QObject {
public:
    // The dialog becomes the parent and deletes this object with itself, so the caller keeps no
    // pointer.
    explicit WholeColumns(QFileDialog* dialog)
        : QObject(dialog)
        , FDialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // FFiles also marks the work as done, so showing the dialog again does not connect a
        // second time. Every path returns false, which lets the dialog handle the event itself.
        if (event->type() != QEvent::Show || FFiles)
            return false;
        // Found by the object name Qt gives its detailed list; when there is no such view, the
        // dialog stays as it is.
        FFiles = FDialog->findChild<QTreeView*>("treeView");
        auto* model = FDialog->findChild<QFileSystemModel*>();
        if (!FFiles || !model)
            return false;
        FFiles->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Runs for each folder the model finishes reading, so entering one with longer names can
        // widen the dialog again; it is never narrowed.
        connect(model, &QFileSystemModel::directoryLoaded, this, [this] { Widen(); });
        return false;
    }

private:
    void Widen()
    {
        QHeaderView* header = FFiles->header();
        // The sections must have their new widths before the header's length is measured. With a
        // length of 700 and a viewport of 520, 180 are missing: a dialog 640 wide grows to 820, or
        // to 800 on a screen of that width.
        header->resizeSections(QHeaderView::ResizeToContents);
        const int missing = header->length() - FFiles->viewport()->width();
        if (missing <= 0)
            return;
        const QRect screen = FDialog->screen()->availableGeometry();
        FDialog->resize(std::min(FDialog->width() + missing, screen.width()), FDialog->height());
    }

    QFileDialog* FDialog;
    QTreeView* FFiles = nullptr;
};

class NativeDialogs : public TDialogService {
public:
    int MessageBox(const TMessageBoxRequest& Request) override
    {
        QString text = FromUtf8(Request.Text);
        text.replace("\r\n", "\n");
        QMessageBox box(IconOf(Request.Kind), CaptionOr(Request.Caption), text);
        if (!Request.Details.empty())
            box.setDetailedText(FromUtf8(Request.Details));
        for (const ButtonKind& kind : kButtons)
            if (Request.Buttons & kind.button)
                box.addButton(kind.native);
        // A request without any known button still gets OK, which the loop below reports as mrOk.
        if (box.buttons().isEmpty())
            box.addButton(QMessageBox::Ok);
        const int pressed = box.exec();
        for (const ButtonKind& kind : kButtons)
            if (pressed == kind.native)
                return kind.result;
        return mrCancel;
    }

    bool InputQuery(const String& Caption, const String& Prompt, String& Value) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(
            nullptr, CaptionOr(Caption), FromUtf8(Prompt), QLineEdit::Normal, FromUtf8(Value), &ok);
        // The flag decides rather than the text, since an empty text confirmed with OK is a valid
        // answer.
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
        if (chosen.isEmpty())
            return false;
        Directory = ToPath(chosen);
        return true;
    }

    bool OpenFile(
        const String& Title, const String& InitialDir, const String& Filter, String& FileName) override
    {
        // A dialog object rather than Qt's static call, because WholeColumns needs an instance to
        // attach to before it is shown.
        QFileDialog dialog(nullptr, CaptionOr(Title), FromPath(InitialDir), NativeFilter(Filter));
        dialog.setFileMode(QFileDialog::ExistingFile);
        new WholeColumns(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        FileName = ToPath(dialog.selectedFiles().constFirst());
        return true;
    }
};

// Created on first use, so a service can be installed even during static initialisation. The
// reference lets SetDialogService exchange the pointer in place.
std::unique_ptr<TDialogService>& InstalledService()
{
    static std::unique_ptr<TDialogService> service;
    return service;
}

// The macro only marks the texts for translation; the lookup happens at each call and so follows
// the translators installed by then. Other kinds return the application's title before the lookup,
// so it never gets a null text.
String KindCaption(TMsgDlgType kind)
{
    const char* caption = nullptr;
    switch (kind) {
    case mtWarning:
        caption = QT_TRANSLATE_NOOP("MessageDlg", "Warning");
        break;
    case mtError:
        caption = QT_TRANSLATE_NOOP("MessageDlg", "Error");
        break;
    case mtInformation:
        caption = QT_TRANSLATE_NOOP("MessageDlg", "Information");
        break;
    case mtConfirmation:
        caption = QT_TRANSLATE_NOOP("MessageDlg", "Confirm");
        break;
    default:
        return Application->Title();
    }
    return QCoreApplication::translate("MessageDlg", caption).toStdString();
}

} // namespace

// The service stays owned here, or by whoever takes it back from SetDialogService, so callers
// should ask again rather than keep the pointer.
TDialogService* DialogService()
{
    static NativeDialogs native;
    const auto& installed = InstalledService();
    return installed ? installed.get() : &native;
}

// Returns the service installed before, null if the built-in one was in use. Handing that result
// back restores the earlier state, and passing null returns to the built-in dialogs.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> Service)
{
    std::swap(InstalledService(), Service);
    return Service;
}

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int)
{
    return DialogService()->MessageBox({ KindCaption(DlgType), Msg, DlgType, Buttons, {} });
}

// Cancelling returns ADefault, which a caller can't tell from accepting the default unchanged;
// InputQuery reports the difference.
String InputBox(const String& ACaption, const String& APrompt, const String& ADefault)
{
    String value = ADefault;
    return DialogService()->InputQuery(ACaption, APrompt, value) ? value : ADefault;
}

bool SelectDirectory(const String& Caption, const String& Root, String& Directory)
{
    return DialogService()->SelectDirectory(Caption, Root, Directory);
}

// --- open dialogs

bool TOpenDialog::Execute()
{
    // The service works on a copy, so FFileName changes only after a successful choice.
    String fileName = FFileName;
    if (!DialogService()->OpenFile(FTitle, FInitialDir, EffectiveFilter(), fileName))
        return false;
    FFileName = fileName;
    return true;
}

// Each matching branch reads exactly one string, which leaves the reader at the next property;
// other names go on to TComponent with nothing read.
bool TOpenDialog::ReadProperty(const String& Name, TReader& Reader)
{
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

// Execute asks for this instead of Filter, so the picture formats stand in for an empty filter
// without being stored in the property.
String TOpenPictureDialog::EffectiveFilter() const
{
    return Filter().empty() ? TPicture::GraphicFilter() : Filter();
}

} // namespace platform

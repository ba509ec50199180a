#include "Forms.h"

#include "Dialogs.h"
#include "Progress.h"
#include "StandardClasses_p.h"
#include "Streaming.h"
#include "Translation_p.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace platform {

namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so both live in globals
// rather than in a caller's frame.
int g_argc = 1;
char g_defaultName[] = "miniaturas";
char* g_defaultArgv[] = { g_defaultName, nullptr };
char** g_argv = g_defaultArgv;

// The form's widget: a top-level window whose size changes and closing reach the form.
class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form)
        : FForm(form)
    {
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const TApplication::TBoxesLater boxesLater;
        Application->Guard(
            FForm, [this] { FForm->SetBounds(FForm->Left(), FForm->Top(), width(), height()); });
    }
    void showEvent(QShowEvent*) override
    {
        const TApplication::TBoxesLater boxesLater;
        Application->Guard(FForm, [this] { FormEventsShown(); });
    }

private:
    void FormEventsShown();
    TForm* FForm;
};

// The last net: an exception that some entry from Qt let through ends in the error box, not
// in the end of the program. Every entry has its own guard; this one only catches what slips by.
class PlatformApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application->HandleException(nullptr);
            return false;
        }
    }
};

} // namespace

// TForm's friend, giving the widget access to the protected DoShow. It stands outside the unnamed
// namespace because the friend declaration names a struct of platform itself.
struct FormEvents {
    static void Shown(TForm* form) { form->DoShow(); }
};

void FormWidget::FormEventsShown()
{
    FormEvents::Shown(FForm);
}

// Keeps the pointer without copying, so argv must outlive the application object; a call after
// Initialize has created that object does not reach it.
void SetCommandLine(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
}

// --- TForm

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner)
{
    // The layout reader knows the platform's own classes before any form reads its layout.
    static const bool standardRegistered = (RegisterStandardClasses(), true);
    (void)standardRegistered;
    AttachWidget(new FormWidget(this));
    SetBounds(0, 0, 320, 240);
}

TForm::~TForm() = default;

TRect TForm::ClientRect() const
{
    return Rect(0, 0, Width(), Height());
}

void TForm::AlignControls()
{
    TWinControl::AlignControls();
    if (IsLoading() || IsDestroying())
        return;
    const TPoint least = MinimumSize();
    // Grows only the side that is too small: a 300 x 200 form that needs 320 x 150 becomes 320 x
    // 200.
    if (Width() < least.X || Height() < least.Y)
        SetBounds(Left(), Top(), std::max(Width(), least.X), std::max(Height(), least.Y));
    Widget()->setMinimumSize(least.X, least.Y);
}

void TForm::TextChanged()
{
    if (Widget())
        Widget()->setWindowTitle(QString::fromStdString(Caption()));
}

void TForm::SetActiveControl(TWinControl* Value)
{
    // Remembered even while the form is hidden; Show then gives it the focus.
    FActiveControl = Value;
    if (FActiveControl && Widget() && Widget()->isVisible())
        FActiveControl->SetFocus();
}

void TForm::Show()
{
    QWidget* widget = Widget();
    widget->setWindowTitle(QString::fromStdString(Caption()));
    widget->resize(Width(), Height());
    // Any position but poDesigned centres the form on the primary screen's free area. With an area
    // of 1920 x 1040 at 0, 0, QRect puts the centre at (959, 519), so a 320 x 240 form goes to
    // (799, 399).
    if (FPosition != poDesigned) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            widget->move(area.center() - QPoint(Width() / 2, Height() / 2));
        }
    } else {
        widget->move(Left(), Top());
    }
    widget->show();
    widget->raise();
    widget->activateWindow();
    if (FActiveControl)
        FActiveControl->SetFocus();
}

void TForm::Close()
{
    if (Widget())
        Widget()->close();
}

void TForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TForm::ReadLayout(const String& LayoutText)
{
    TReader::ReadRoot(this, LayoutText);
}

// A stored Position other than poDesigned reads as poDesktopCenter, which Show treats like
// poScreenCenter. PixelsPerInch, TextHeight and OldCreateOrder are read and dropped, so that the
// reader gets past their values.
bool TForm::ReadProperty(const String& Name, TReader& Reader)
{
    if (Name == "ClientWidth")
        SetClientWidth(Reader.ReadInteger());
    else if (Name == "ClientHeight")
        SetClientHeight(Reader.ReadInteger());
    else if (Name == "Position")
        SetPosition(Reader.ReadIdent() == "poDesigned" ? poDesigned : poDesktopCenter);
    else if (Name == "ActiveControl")
        Reader.ReadReference<TWinControl>([this](TWinControl* control) { SetActiveControl(control); });
    else if (Name == "OnShow")
        OnShow = Reader.ReadEvent<TNotifyEvent>();
    else if (Name == "PixelsPerInch" || Name == "TextHeight" || Name == "OldCreateOrder")
        Reader.ReadInteger();
    else
        return TWinControl::ReadProperty(Name, Reader);
    return true;
}

// --- TApplication

TApplication* Application = new TApplication(nullptr);

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner)
{
    SetEscapedExceptionHandler([] { Application->HandleException(nullptr); });
}

TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    // Qt aborts when a widget is made without a QApplication, so the call in Run is too late for
    // forms created earlier. A repeated call does nothing.
    if (!QApplication::instance()) {
        auto* app = new PlatformApplication(g_argc, g_argv);
        // This is what makes exec return in Run: closing the main form ends the loop once no other
        // window is open.
        app->setQuitOnLastWindowClosed(true);
        LoadTranslations("");
    }
}

void TApplication::Run()
{
    Initialize();
    if (FMainForm)
        FMainForm->Show();
    QApplication::exec();
    // The forms go while the native application still exists, each freeing what it owns.
    FMainForm = nullptr;
    DestroyComponents();
}

void TApplication::ProcessMessages()
{
    QApplication::processEvents(QEventLoop::AllEvents);
}

String TApplication::ExeName() const
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure the program name from the command line serves, which need not be a full path.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return g_argv && g_argv[0] ? g_argv[0] : String();
    return String(path, static_cast<std::size_t>(length));
}

void TApplication::HandleException(TObject* Sender)
{
    try {
        throw;
    } catch (const std::exception& e) {
        try {
            if (OnException)
                OnException(Sender, e);
            else
                ShowException(e);
        } catch (...) {
            // The handler's own failure has nowhere else to go.
        }
    } catch (...) {
        try {
            ShowException(Exception(TranslatedText("Application", "Unknown exception")));
        } catch (...) {
        }
    }
}

void TApplication::ShowException(const std::exception& E)
{
    TErrorBox box { E.what(), {} };
    if (!box.Text.empty() && static_cast<unsigned char>(box.Text.back()) > '.')
        box.Text += '.';
    if (const auto* own = dynamic_cast<const Exception*>(&E))
        box.Details = own->Details();
    if (FBoxesLater == 0 || !QCoreApplication::instance()) {
        ShowErrorBox(box);
        return;
    }
    for (const TErrorBox& waiting : FWaitingBoxes)
        if (waiting.Text == box.Text && waiting.Details == box.Details)
            return;
    FWaitingBoxes.push_back(std::move(box));
    if (!FShowingWaiting && FWaitingBoxes.size() == 1)
        ShowWaitingBoxesSoon(0);
}

void TApplication::ShowWaitingBoxesSoon(int Milliseconds)
{
    // A timer, not a posted call: the timers the paint's own changes started (a list's layout of
    // its new rows) come first, and so do the repaints they ask for.
    QTimer::singleShot(Milliseconds, QCoreApplication::instance(), [this] { ShowWaitingBoxes(); });
}

void TApplication::ShowErrorBox(const TErrorBox& Box)
{
    DialogService()->MessageBox({ FTitle, Box.Text, mtError, mbOK, Box.Details });
}

void TApplication::ShowWaitingBoxes()
{
    // A loop that an event runs in its middle (a long intake inside a drop) is not yet the
    // event loop back.
    if (FBoxesLater > 0) {
        ShowWaitingBoxesSoon(static_cast<int>(TLongOperation::TurnInterval.count()));
        return;
    }
    // Boxes that wait while one is up follow it, not over it; the one up stays listed, so that
    // the same error met again meanwhile is not shown once more.
    FShowingWaiting = true;
    QCoreApplication::sendPostedEvents();
    while (!FWaitingBoxes.empty()) {
        try {
            ShowErrorBox(FWaitingBoxes.front());
        } catch (...) {
            // A box that cannot be shown has nowhere else to go.
        }
        FWaitingBoxes.erase(FWaitingBoxes.begin());
    }
    FShowingWaiting = false;
}

TApplication::TBoxesLater::TBoxesLater()
{
    ++Application->FBoxesLater;
}

TApplication::TBoxesLater::~TBoxesLater()
{
    --Application->FBoxesLater;
}

} // namespace platform

#pragma once
// Message boxes, the text prompt, the folder browser and the open dialogs. They all go through
// one dialog service, so a test can answer them instead of a user.

#include "PlatformExport.h"

#include "Classes.h"

#include <memory>

namespace platform {

class TProgressDialog;
struct TProgressRequest;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};
using TMsgDlgButtons = unsigned;
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7;

struct MINIATURAS_PLATFORM_EXPORT TMessageBoxRequest {
    String Caption;
    String Text;
    TMsgDlgType Kind = mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    // Shown on request below the text; none when empty.
    String Details;
};

class MINIATURAS_PLATFORM_EXPORT TDialogService {
public:
    virtual ~TDialogService() = default;
    // Returns the modal result of the button pressed.
    virtual int MessageBox(const TMessageBoxRequest& Request) = 0;
    // True with the edited text on OK.
    virtual bool InputQuery(const String& Caption, const String& Prompt, String& Value) = 0;
    // True with the chosen folder; Directory holds the starting folder on entry.
    virtual bool SelectDirectory(const String& Caption, const String& Root, String& Directory) = 0;
    // True with the chosen file.
    virtual bool OpenFile(
        const String& Title, const String& InitialDir, const String& Filter, String& FileName)
        = 0;
    // A modal progress dialog, on screen until it is freed (by default the native one).
    virtual std::unique_ptr<TProgressDialog> ShowProgress(const TProgressRequest& Request);
};

MINIATURAS_PLATFORM_EXPORT TDialogService* DialogService();
// Installs a service (nil: the native dialogs) and returns the one it replaces.
MINIATURAS_PLATFORM_EXPORT std::unique_ptr<TDialogService> SetDialogService(
    std::unique_ptr<TDialogService> Service);

MINIATURAS_PLATFORM_EXPORT int MessageDlg(
    const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
// The edited text on OK, the default on Cancel.
MINIATURAS_PLATFORM_EXPORT String InputBox(
    const String& ACaption, const String& APrompt, const String& ADefault);
MINIATURAS_PLATFORM_EXPORT bool SelectDirectory(const String& Caption, const String& Root, String& Directory);

class MINIATURAS_PLATFORM_EXPORT TOpenDialog : public TComponent {
public:
    using TComponent::TComponent;
    const String& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const String& Value) { FInitialDir = Value; }
    const String& FileName() const { return FFileName; }
    void SetFileName(const String& Value) { FFileName = Value; }
    const String& Title() const { return FTitle; }
    void SetTitle(const String& Value) { FTitle = Value; }
    const String& Filter() const { return FFilter; }
    void SetFilter(const String& Value) { FFilter = Value; }
    // Runs the dialog; true when the user chose a file.
    virtual bool Execute();
    bool ReadProperty(const String& Name, TReader& Reader) override;

protected:
    virtual String EffectiveFilter() const { return FFilter; }

private:
    String FInitialDir, FFileName, FTitle, FFilter;
};

// Offers the registered picture formats unless a filter is set.
class MINIATURAS_PLATFORM_EXPORT TOpenPictureDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    String EffectiveFilter() const override;
};

} // namespace platform
